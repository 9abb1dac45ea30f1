// Wildcard matching without recursion: one backtracking point (the last
// "*") is enough, so the work stays proportional to text × pattern.
#include "libs/core/dos/dos_pattern.h"

#include <cstddef>

namespace core {

namespace {

using Byte = unsigned char;

// Whether byte c matches the element at pattern[p]; `next` receives the
// position after the element.
bool matchElement(std::string_view pattern, size_t p, Byte c, size_t& next) {
    Byte e = static_cast<Byte>(pattern[p]);
    if (e == '?') {
        next = p + 1;
        return true;
    }
    if (e == '#') {
        next = p + 1;
        return c >= '0' && c <= '9';
    }
    if (e == '[') {
        size_t close = pattern.find(']', p + 1);
        if (close != std::string_view::npos) {
            size_t i = p + 1;
            bool negate = i < close && pattern[i] == '!';
            if (negate) ++i;
            bool found = false;
            while (i < close) {
                Byte first = static_cast<Byte>(pattern[i]);
                if (i + 2 < close && pattern[i + 1] == '-' && static_cast<Byte>(pattern[i + 2]) > first) {
                    if (c >= first && c <= static_cast<Byte>(pattern[i + 2])) found = true;
                    i += 3;
                } else {
                    if (c == first) found = true;
                    ++i;
                }
            }
            next = close + 1;
            return found != negate;
        }
    }
    next = p + 1;
    return c == e;
}

}  // namespace

bool matchPattern(std::string_view text, std::string_view pattern) {
    size_t t = 0, p = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starT = t;
            continue;
        }
        size_t next;
        if (p < pattern.size() && matchElement(pattern, p, static_cast<Byte>(text[t]), next)) {
            p = next;
            ++t;
            continue;
        }
        if (starP == std::string_view::npos) return false;
        // Let the last "*" take one more byte and try again after it.
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool matchPatternList(std::string_view text, std::string_view patterns) {
    if (patterns.empty()) return false;
    size_t start = 0;
    while (true) {
        size_t end = patterns.find(';', start);
        std::string_view one = patterns.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (matchPattern(text, one)) return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

}  // namespace core
