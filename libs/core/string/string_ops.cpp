// Text operations of the string library.
#include "libs/core/string/string_ops.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace core {
namespace {

// Implements extraction, folding, search, replacement and splitting on byte strings. Functions
// that only select bytes return views into the caller's text, valid no longer than that text,
// while those that assemble new text return or fill a std::string. Folding goes through two
// 256-entry tables computed at compile time. Signed counts pass through clip, which keeps them
// within the text, and countText and replaceText both advance by repeated findText calls.
struct FoldTables {
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> upper{};
    constexpr FoldTables() {
        for (int c = 0; c < 256; ++c) {
            bool up = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDD && c != 0xD7);
            bool low = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
            lower[c] = static_cast<unsigned char>(up ? c + 0x20 : c);
            upper[c] = static_cast<unsigned char>(low ? c - 0x20 : c);
        }
    }
};
constexpr FoldTables kFold;

bool sameFolded(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (kFold.lower[static_cast<unsigned char>(a[i])] != kFold.lower[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

// With size 5, the counts -3, 2 and 9 become 0, 2 and 5. The comparison is made in 64 bits, so a
// huge count is not shortened before it is clipped.
size_t clip(int64_t n, size_t size) {
    if (n <= 0) return 0;
    return static_cast<uint64_t>(n) < size ? static_cast<size_t>(n) : size;
}

}  // namespace

unsigned char foldLower(unsigned char c) { return kFold.lower[c]; }
unsigned char foldUpper(unsigned char c) { return kFold.upper[c]; }

std::string lowerText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(kFold.lower[static_cast<unsigned char>(c)]);
    return out;
}

std::string upperText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(kFold.upper[static_cast<unsigned char>(c)]);
    return out;
}

std::string_view leftText(std::string_view s, int64_t n) { return s.substr(0, clip(n, s.size())); }

std::string_view rightText(std::string_view s, int64_t n) { return s.substr(s.size() - clip(n, s.size())); }

std::string_view midText(std::string_view s, int64_t pos, int64_t n) {
    // The position is checked first because substr throws when it starts beyond the end. For
    // "hello", position 3 and count 10 give "lo".
    if (n < 1 || pos < 0 || static_cast<uint64_t>(pos) >= s.size()) return {};
    std::string_view rest = s.substr(static_cast<size_t>(pos));
    return rest.substr(0, clip(n, rest.size()));
}

// The name tells which side stays: "hello" with 2 gives "hel" here and "llo" from unrightText.
std::string_view unleftText(std::string_view s, int64_t n) { return s.substr(0, s.size() - clip(n, s.size())); }

std::string_view unrightText(std::string_view s, int64_t n) { return s.substr(clip(n, s.size())); }

std::string unmidText(std::string_view s, int64_t pos, int64_t n) {
    size_t start = clip(pos, s.size());
    // The count is clipped to what follows start, so start + count cannot pass the end. "hello"
    // with 1 and 2 gives "hlo".
    size_t count = clip(n, s.size() - start);
    std::string out(s.substr(0, start));
    out.append(s.substr(start + count));
    return out;
}

std::string insertText(std::string_view s, std::string_view ins, int64_t pos, bool overwrite) {
    size_t at = clip(pos, s.size());
    std::string out;
    out.reserve(s.size() + ins.size());
    out.append(s.substr(0, at));
    out.append(ins);
    // Overwriting may run past the end and lengthen the text: "XYZ" at 2 in "abcd" gives "abXYZ",
    // and without overwrite "abXYZcd".
    size_t resume = overwrite ? std::min(s.size(), at + ins.size()) : at;
    out.append(s.substr(resume));
    return out;
}

std::string_view trimText(std::string_view s, char c, bool fromRight) {
    if (fromRight) {
        size_t end = s.size();
        while (end > 0 && s[end - 1] == c) --end;
        return s.substr(0, end);
    }
    size_t begin = 0;
    while (begin < s.size() && s[begin] == c) ++begin;
    return s.substr(begin);
}

size_t findText(std::string_view s, std::string_view sub, bool caseSensitive, size_t start) {
    // start is compared with the size before the subtraction, which would otherwise wrap around.
    // Passing this test also guarantees that start <= last below.
    if (s.empty() || sub.empty() || start >= s.size() || sub.size() > s.size() - start) return std::string_view::npos;
    if (caseSensitive) return s.find(sub, start);
    const size_t last = s.size() - sub.size();
    const unsigned char first = kFold.lower[static_cast<unsigned char>(sub[0])];
    // Stopping at last keeps sub.size() bytes readable from i, as sameFolded does no bounds check
    // of its own.
    for (size_t i = start; i <= last; ++i)
        if (kFold.lower[static_cast<unsigned char>(s[i])] == first && sameFolded(s.data() + i, sub.data(), sub.size()))
            return i;
    return std::string_view::npos;
}

size_t countText(std::string_view s, std::string_view sub, bool caseSensitive, size_t start) {
    size_t count = 0;
    // Stepping by the length of sub keeps matches from overlapping, so "aaaa" holds "aa" twice,
    // not three times. An empty sub would never advance, but findText gives npos for it at once.
    for (size_t at = findText(s, sub, caseSensitive, start); at != std::string_view::npos;
         at = findText(s, sub, caseSensitive, at + sub.size()))
        ++count;
    return count;
}

bool replaceText(std::string_view s, std::string_view search, std::string_view replace, bool caseSensitive,
                 size_t start, size_t limit, std::string& out) {
    // out is cleared before the inputs are read, so none of the views may point into it.
    out.clear();
    out.reserve(s.size());
    // Marks the end of the source bytes already dealt with. It begins at 0 rather than start, so
    // the text before start is kept unchanged.
    size_t copied = 0;
    for (size_t at = findText(s, search, caseSensitive, start); at != std::string_view::npos;
         at = findText(s, search, caseSensitive, at + search.size())) {
        out.append(s.substr(copied, at - copied));
        // Tested before the append: with ten matches, 101-byte replacements and a limit of 1000,
        // out holds 909 bytes at the tenth match, and 1010 is refused. After false, out holds only
        // a partial result.
        if (out.size() + replace.size() > limit) return false;
        out.append(replace);
        copied = at + search.size();
    }
    if (out.size() + (s.size() - copied) > limit) return false;
    out.append(s.substr(copied));
    return true;
}

std::vector<std::string_view> splitText(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    for (;;) {
        size_t at = s.find(separator, begin);
        if (at == std::string_view::npos) break;
        parts.push_back(s.substr(begin, at - begin));
        begin = at + 1;
    }
    // Runs even when begin equals the size, so there is at least one part: "a,,b" gives "a", ""
    // and "b", and an empty text gives one empty part.
    parts.push_back(s.substr(begin));
    return parts;
}

}  // namespace core
