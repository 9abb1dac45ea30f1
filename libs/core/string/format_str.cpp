// FormatStr: conversion parsing, validation and output.
#include "libs/core/string/format_str.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error_codes.h"

namespace core {
namespace {

// Expands a format text by copying literal runs and converting one validated "%" item at a time.
// formatString finds each percent sign, lets parseSpec check the item and fill a Spec, then asks
// FormatArgs for the next value and hands it to the helper for that letter. Numbers go to
// vsnprintf under a rebuilt format, while c, s and q are written by the helpers here. Output is
// appended as it is made, so after an error out still holds what came before the bad item.
constexpr size_t kMaxSpecLength = 18;
// A string at least this long without precision is appended whole.
constexpr size_t kWholeStringLength = 100;

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// head is a view into the format text and leaves out the letter, so that the caller can add its
// own length modifier. A precision of -1 means none was written, which differs from 0: "%.s"
// prints no characters.
struct Spec {
    std::string_view head;  // "%", flags, width, "." and precision as written
    bool leftAlign = false;
    int width = 0;
    int precision = -1;
    char letter = 0;
};

// Parses the conversion at format[pos] == '%'; `end` receives the index
// after its letter.
int32_t parseSpec(std::string_view format, size_t pos, Spec& spec, size_t& end) {
    size_t i = pos + 1;
    // "0" counts as a flag here, so "%05d" reads the flag 0 and then width 5.
    for (; i < format.size() && isFlag(format[i]); ++i)
        if (format[i] == '-') spec.leftAlign = true;
    // A third digit is not skipped but reaches the letter check below, which refuses "%123d" at
    // the "3".
    for (int n = 0; n < 2 && i < format.size() && isDigit(format[i]); ++n, ++i)
        spec.width = spec.width * 10 + (format[i] - '0');
    if (i < format.size() && format[i] == '.') {
        spec.precision = 0;
        ++i;
        for (int n = 0; n < 2 && i < format.size() && isDigit(format[i]); ++n, ++i)
            spec.precision = spec.precision * 10 + (format[i] - '0');
    }
    // The length counts both "%" and the letter. The first test also keeps format[i] below within
    // the text.
    if (i >= format.size() || i + 1 - pos > kMaxSpecLength) return ERR_WRONGUSAGE;
    spec.letter = format[i];
    // strchr also finds the terminating zero of its list, so a zero byte as the letter needs its
    // own test.
    if (!std::strchr("dicouxXeEfgGsq", spec.letter) || spec.letter == 0) return ERR_WRONGUSAGE;
    spec.head = format.substr(pos, i - pos);
    end = i + 1;
    return ERR_NONE;
}

// snprintf of one validated conversion.
void appendPrintf(std::string& out, const char* cformat, ...) {
    char small[128];
    va_list args;
    va_start(args, cformat);
    // The return value is the full length the text needs, even when the buffer is too small.
    int n = std::vsnprintf(small, sizeof small, cformat, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    size_t at = out.size();
    // The extra byte is for the terminating zero that vsnprintf writes; the last resize cuts it
    // off again.
    out.resize(at + static_cast<size_t>(n) + 1);
    // The first pass used up the argument list, so it must be started again.
    va_start(args, cformat);
    std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, cformat, args);
    va_end(args);
    out.resize(at + static_cast<size_t>(n));
}

void appendPadded(std::string& out, std::string_view text, const Spec& spec) {
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // longer than the width.
    size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > text.size() ? spec.width - text.size() : 0;
    if (!spec.leftAlign) out.append(pad, ' ');
    out.append(text);
    if (spec.leftAlign) out.append(pad, ' ');
}

// Casting NaN or a value outside the range is undefined in C++, so those cases are answered before
// the cast. The bounds lie just inside 2^63, about 9.223e18.
int64_t truncateToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(d);
}

void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\' || c == '\n') {
            out += '\\';
            out += c;
        } else if (c == '\0') {
            out.append("\\000");
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendString(std::string& out, std::string_view s, const Spec& spec) {
    // A width has at most two digits, so a text of 100 bytes or more could not be padded anyway;
    // this path also keeps its zero bytes.
    if (spec.precision < 0 && s.size() >= kWholeStringLength) {
        out.append(s);
        return;
    }
    // The C conversion: the text ends at its first zero byte.
    s = s.substr(0, std::min(s.find('\0'), s.size()));
    if (spec.precision >= 0) s = s.substr(0, static_cast<size_t>(spec.precision));
    appendPadded(out, s, spec);
}

}  // namespace

int32_t formatString(std::string_view format, FormatArgs& args, std::string& out) {
    int next = 0;
    size_t i = 0;
    while (i < format.size()) {
        size_t percent = format.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        if (percent + 1 < format.size() && format[percent + 1] == '%') {
            out += '%';
            i = percent + 2;
            continue;
        }
        Spec spec;
        // parseSpec moves i past the item only on success, and a bad item returns before its value
        // is requested.
        if (int32_t err = parseSpec(format, percent, spec, i)) return err;
        // head holds only validated characters: at most 18 with the letter.
        char cformat[kMaxSpecLength + 4];
        // head is at most 17 characters, so "lld" and its zero bring the text to 21 of the 22
        // bytes.
        size_t headLength = spec.head.size();
        std::memcpy(cformat, spec.head.data(), headLength);
        switch (spec.letter) {
        case 'd':
        case 'i':
            // The 4 bytes include the terminating zero. "ll" must match the long long passed
            // below.
            std::memcpy(cformat + headLength, "lld", 4);
            appendPrintf(out, cformat, static_cast<long long>(truncateToInt64(args.number(next++))));
            break;
        case 'c': {
            // Only the low byte is kept: 322 is 256 + 66 and prints "B".
            char c = static_cast<char>(static_cast<unsigned char>(truncateToInt64(args.number(next++))));
            appendPadded(out, std::string_view(&c, 1), spec);
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            cformat[headLength] = spec.letter;
            cformat[headLength + 1] = '\0';
            appendPrintf(out, cformat, static_cast<unsigned>(args.unsignedInt(next++)));
            break;
        case 's':
            appendString(out, args.text(next++), spec);
            break;
        case 'q':
            // Flags, width and precision are accepted for q but have no effect.
            appendQuoted(out, args.text(next++));
            break;
        default:  // e E f g G
            cformat[headLength] = spec.letter;
            cformat[headLength + 1] = '\0';
            appendPrintf(out, cformat, args.number(next++));
            break;
        }
    }
    return ERR_NONE;
}

}  // namespace core
