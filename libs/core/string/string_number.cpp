// Number and text conversions of the string library.
#include "libs/core/string/string_number.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/error_codes.h"

namespace core {
namespace {

// Converts between numbers and text without touching the VM: one parser takes a number from the
// start of a text and reports the bytes used, another accepts a whole text in a given base, and
// the rest format numbers. Both parsers rely on digitValue, whose 99 for a non-digit lets one
// comparison with the base reject foreign characters and digits too large for it. On failure both
// leave their output arguments untouched.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int32_t parseNumberPrefix(std::string_view text, double& value, size_t& used) {
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    double result = 0;
    // Advances the shared i and result, and returns false if it took no digit. For "$ff" result
    // goes from 15 to 15 * 16 + 15 = 255.
    auto digits = [&](int base) {
        size_t start = i;
        for (; i < text.size() && digitValue(text[i]) < base; ++i) result = result * base + digitValue(text[i]);
        return i > start;
    };
    if (i < text.size() && text[i] == '$') {
        ++i;
        if (!digits(16)) return ERR_SYNTAXERROR;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        if (!digits(16)) return ERR_SYNTAXERROR;
    } else if (i < text.size() && text[i] == '%') {
        ++i;
        if (!digits(2)) return ERR_SYNTAXERROR;
    } else {
        // Decimal: the digits are accumulated exactly by the C library.
        size_t start = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        // The point is taken only with a digit behind it, so "3." uses one byte and leaves the
        // point to the caller.
        if (i < text.size() && text[i] == '.' && i + 1 < text.size() && isDigit(text[i + 1])) {
            i += 2;
            while (i < text.size() && isDigit(text[i])) ++i;
        }
        if (i == start) return ERR_VALUEEXPECTED;
        // strtod needs a terminated string, which a view does not promise. The copy also holds
        // only digits and a point, so "1e5" yields 1.
        std::string digitsText(text.substr(start, i - start));
        result = std::strtod(digitsText.c_str(), nullptr);
    }
    value = negative ? -result : result;
    used = i;
    return ERR_NONE;
}

std::string numberToDecimals(double x, int32_t decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14g", x);
    std::string text = buffer;
    size_t point = text.find('.');
    if (point == std::string::npos) return text;
    size_t fractionEnd = point + 1;
    while (fractionEnd < text.size() && isDigit(text[fractionEnd])) ++fractionEnd;
    size_t keepEnd;
    if (decimals == 0) keepEnd = point;
    else if (decimals < 0) keepEnd = point + 1;
    else keepEnd = point + 1 + std::min<size_t>(static_cast<size_t>(decimals), fractionEnd - point - 1);
    // Digits are cut, not rounded: 1.2345e+20 with 2 decimals keeps "1.23" and then appends "e+20"
    // from fractionEnd on.
    return text.substr(0, keepEnd) + text.substr(fractionEnd);
}

std::string hexText(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "$%X", static_cast<unsigned>(value));
    return buffer;
}

// bits must be within 0..32, since 1u cannot be shifted by its full width. Value 5 in 4 bits gives
// "0101", with bit 0 in the last character.
std::string binaryText(uint32_t value, int bits) {
    std::string out(static_cast<size_t>(bits), '0');
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i)) out[static_cast<size_t>(bits - 1 - i)] = '1';
    return out;
}

std::string paddedNumber(int64_t n, size_t digits) {
    std::string number = std::to_string(n);
    if (number.size() >= digits) return number;
    return std::string(digits - number.size(), '0') + number;
}

bool parseUnsignedInBase(std::string_view s, int base, double& value) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The prefix is skipped only if a hexadecimal digit follows. A bare "0x" is read as the digit
    // 0, and the remaining x makes the call fail.
    if (base == 16 && i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
        digitValue(s[i + 2]) < 16)
        i += 2;
    uint64_t result = 0;
    bool overflow = false;
    size_t start = i;
    for (; i < s.size() && digitValue(s[i]) < base; ++i) {
        result = result * static_cast<unsigned>(base) + static_cast<unsigned>(digitValue(s[i]));
        // Masking keeps result below 2^32, so the next multiplication by at most 36 fits in 64
        // bits; the flag remembers the overflow.
        if (result > 0xFFFFFFFFull) overflow = true, result &= 0xFFFFFFFFull;
    }
    // Rewinding makes empty or blank text count as 0, while a lone sign is left over and fails.
    if (i == start) i = 0;  // no digits: the conversion took nothing
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i != s.size()) return false;
    uint32_t r = overflow ? 0xFFFFFFFFu : static_cast<uint32_t>(result);
    // A negative value wraps, so "-1" becomes 4294967295; an overflowed one stays saturated
    // whatever its sign.
    if (negative && !overflow) r = 0u - r;
    value = static_cast<double>(r);
    return true;
}

}  // namespace core
