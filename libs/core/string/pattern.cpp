// The pattern engine: classes, sets, quantifiers, captures and the matcher.
#include "libs/core/string/pattern.h"

#include <cstdio>
#include <cstring>

#include "base/error_codes.h"

namespace core {
namespace {

// Matches byte patterns by recursive backtracking. find() tries matchAt() at successive starts;
// matchAt() clears the captures and calls match(), which walks the pattern and passes captures and
// repetitions to helpers that call match() again for the rest. kFail alone means "try something
// else", while kFail with error_ set ends the whole search. The captures, the depth and one step
// budget are shared by these calls, and the budget is not refilled between starts. value() and
// appendReplacement() read the captures that the last successful match left behind.
constexpr char kEscape = '%';

// Byte classes of the C locale, independent of the process locale.
bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isAlpha(unsigned char c) { return isUpper(c) || isLower(c); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAlnum(unsigned char c) { return isAlpha(c) || isDigit(c); }
bool isControl(unsigned char c) { return c < 32 || c == 127; }
// The range from tab to carriage return also covers newline, vertical tab and form feed.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isPunct(unsigned char c) { return c > 32 && c < 127 && !isAlnum(c); }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether c belongs to the class letter cl; other letters stand for themselves.
bool matchClass(unsigned char c, unsigned char cl) {
    bool result;
    // Setting bit 0x20 folds an upper case letter to lower case, so one case serves both "%d" and
    // "%D".
    switch (cl | 0x20) {
    case 'a': result = isAlpha(c); break;
    case 'c': result = isControl(c); break;
    case 'd': result = isDigit(c); break;
    case 'l': result = isLower(c); break;
    case 'p': result = isPunct(c); break;
    case 's': result = isSpace(c); break;
    case 'u': result = isUpper(c); break;
    case 'w': result = isAlnum(c); break;
    case 'x': result = isHex(c); break;
    case 'z': result = c == 0; break;
    // The unfolded byte is compared, so "%." matches only a dot.
    default: return cl == c;
    }
    // An upper case letter means the complement: "%D" accepts "x" and refuses "7".
    return isUpper(cl) ? !result : result;
}

// Restores the matcher's depth when a level of recursion ends.
struct DepthGuard {
    // A reference to the matcher's own counter, so each return path out of match() lowers it
    // again.
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

PatternMatcher::PatternMatcher(std::string_view subject, std::string_view pattern, uint64_t budget)
    : subject_(subject), pattern_(pattern), budget_(budget ? budget : defaultBudget(subject.size())) {
    // "^" anchors only as the first byte of the pattern; patternStart_ then skips it.
    anchored_ = !pattern.empty() && pattern[0] == '^';
    patternStart_ = anchored_ ? 1 : 0;
}

bool PatternMatcher::step(uint64_t cost) {
    // Comparing before subtracting keeps the unsigned budget from wrapping around.
    if (budget_ < cost) {
        error_ = ERR_COMPLEXEXPR;
        return false;
    }
    budget_ -= cost;
    return true;
}

size_t PatternMatcher::fail(int32_t code) {
    // The first error is kept, so later failures while unwinding do not hide the cause.
    if (!error_) error_ = code;
    return kFail;
}

// The index after the single-byte item at p: a byte, a "%" escape or a set.
size_t PatternMatcher::classEnd(size_t p) {
    // p must be inside the pattern, because the byte there is read without a test.
    const size_t n = pattern_.size();
    char c = pattern_[p++];
    if (c == kEscape) {
        if (p >= n) return fail(ERR_MALFORMPAT1);
        return p + 1;
    }
    if (c != '[') return p;
    if (p < n && pattern_[p] == '^') ++p;
    // The first byte of a set is never its end, so "[]]" holds "]".
    for (;;) {
        if (p >= n) return fail(ERR_MALFORMPAT2);
        // An escaped byte is skipped along with its "%", so it cannot close the set. In "[%]]" p
        // goes from 1 to 3, finds the real "]" there and returns 4.
        if (pattern_[p++] == kEscape && p < n) ++p;
        if (p >= n) return fail(ERR_MALFORMPAT2);
        if (pattern_[p] == ']') return p + 1;
    }
}

// The set pattern_[p] == '[' .. pattern_[ec] == ']'.
bool PatternMatcher::matchSet(unsigned char c, size_t p, size_t ec) const {
    // The answer given when an item of the set fits; "^" turns it around, and the final return
    // gives the opposite when nothing fits.
    bool inSet = true;
    if (pattern_[p + 1] == '^') {
        inSet = false;
        ++p;
    }
    while (++p < ec) {
        unsigned char item = static_cast<unsigned char>(pattern_[p]);
        if (item == kEscape) {
            ++p;
            if (matchClass(c, static_cast<unsigned char>(pattern_[p]))) return inSet;
        } else if (pattern_[p + 1] == '-' && p + 2 < ec) {
            // A range needs an upper bound before the closing bracket. In "[a-]" there is none, so
            // "a" and "-" are taken as two single bytes.
            p += 2;
            if (item <= c && c <= static_cast<unsigned char>(pattern_[p])) return inSet;
        } else if (item == c) {
            return inSet;
        }
    }
    return !inSet;
}

// ep is the index after the item, as returned by classEnd, so ep - 1 is the closing bracket of a
// set.
bool PatternMatcher::singleMatch(unsigned char c, size_t p, size_t ep) const {
    switch (pattern_[p]) {
    case '.': return true;
    case kEscape: return matchClass(c, static_cast<unsigned char>(pattern_[p + 1]));
    case '[': return matchSet(c, p, ep - 1);
    default: return static_cast<unsigned char>(pattern_[p]) == c;
    }
}

size_t PatternMatcher::match(size_t s, size_t p) {
    // Once an error is set, pending alternatives must not go on searching.
    if (error_) return kFail;
    // Bounds native stack use, since captures and quantifiers come back here recursively. Plain
    // items are handled by the loop and add no depth.
    if (depth_ >= kMaxPatternDepth) return fail(ERR_COMPLEXEXPR);
    DepthGuard guard(depth_);
    const size_t n = pattern_.size();
    for (;;) {
        if (!step(1)) return kFail;
        // The pattern is used up, so s is the end of the match.
        if (p == n) return s;
        switch (pattern_[p]) {
        case '(':
            // "()" stores the current position instead of a text.
            if (p + 1 < n && pattern_[p + 1] == ')') return startCapture(s, p + 2, kCapturePosition);
            return startCapture(s, p + 1, kCaptureOpen);
        case ')':
            return endCapture(s, p + 1);
        case '$':
            // Only a "$" at the very end of the pattern is an anchor; elsewhere it falls through
            // and matches itself.
            if (p + 1 == n) return s == subject_.size() ? s : kFail;
            break;
        case kEscape:
            if (p + 1 >= n) break;  // classEnd reports the lone "%"
            if (pattern_[p + 1] == 'b') {
                s = matchBalance(s, p + 2);
                if (s == kFail) return kFail;
                // Skips "%b" and its two delimiter bytes.
                p += 4;
                continue;
            }
            if (pattern_[p + 1] == 'f') {
                p += 2;
                if (p >= n || pattern_[p] != '[') return fail(ERR_MISSINGOPBRACK);
                size_t ep = classEnd(p);
                if (ep == kFail) return kFail;
                // Both edges of the subject count as a zero byte. For "%f[%a]" on "ab cd" the test
                // succeeds at 0 and 3, where a letter follows a byte that is not one. No subject
                // bytes are consumed.
                unsigned char previous = s == 0 ? 0 : static_cast<unsigned char>(subject_[s - 1]);
                unsigned char current = s < subject_.size() ? static_cast<unsigned char>(subject_[s]) : 0;
                if (matchSet(previous, p, ep - 1) || !matchSet(current, p, ep - 1)) return kFail;
                p = ep;
                continue;
            }
            if (isDigit(static_cast<unsigned char>(pattern_[p + 1]))) {
                s = matchBackReference(s, pattern_[p + 1]);
                if (s == kFail) return kFail;
                p += 2;
                continue;
            }
            break;
        default:
            break;
        }
        // A single-byte item with an optional quantifier.
        size_t ep = classEnd(p);
        if (ep == kFail) return kFail;
        // False at the end of the subject, yet the quantifiers below are still examined because
        // "?", "*" and "-" may match nothing.
        bool matched = s < subject_.size() && singleMatch(static_cast<unsigned char>(subject_[s]), p, ep);
        switch (ep < n ? pattern_[ep] : '\0') {
        case '?':
            if (matched) {
                // The item is tried as present first; if the rest then fails, the loop goes on
                // without it and needs no further recursion.
                size_t r = match(s + 1, ep + 1);
                if (r != kFail || error_) return r;
            }
            p = ep + 1;
            continue;
        case '*':
            return maxExpand(s, p, ep);
        case '+':
            // One required match, after which the rest behaves like "*".
            return matched ? maxExpand(s + 1, p, ep) : kFail;
        case '-':
            return minExpand(s, p, ep);
        default:
            if (!matched) return kFail;
            ++s;
            p = ep;
            continue;
        }
    }
}

size_t PatternMatcher::maxExpand(size_t s, size_t p, size_t ep) {
    size_t count = 0;
    while (s + count < subject_.size() && singleMatch(static_cast<unsigned char>(subject_[s + count]), p, ep)) ++count;
    // The scan above calls no step(), so its length is charged here in one sum.
    if (!step(count)) return kFail;
    // The longest repetition first, then shorter ones.
    for (;;) {
        // For "a*ab" on "aaab" count is 3 at first; "ab" fails at index 3, then fits at index 2
        // and gives end 4.
        size_t r = match(s + count, ep + 1);
        if (r != kFail || error_) return r;
        if (count == 0) return kFail;
        --count;
    }
}

size_t PatternMatcher::minExpand(size_t s, size_t p, size_t ep) {
    for (;;) {
        // The rest of the pattern is tried before one more byte is taken, which gives the shortest
        // repetition. Each round is charged to the budget inside match().
        size_t r = match(s, ep + 1);
        if (r != kFail || error_) return r;
        if (s < subject_.size() && singleMatch(static_cast<unsigned char>(subject_[s]), p, ep)) ++s;
        else return kFail;
    }
}

size_t PatternMatcher::startCapture(size_t s, size_t p, ptrdiff_t what) {
    if (level_ >= kMaxPatternCaptures) return fail(ERR_TOOMANYCAPTURES);
    // The slot is filled before the rest is matched, so that a later ")" or back reference can
    // find it.
    capture_[level_] = {s, what};
    ++level_;
    size_t r = match(s, p);
    // Gives the slot back on failure, so another alternative starts with the capture count it had
    // before.
    if (r == kFail) --level_;
    return r;
}

size_t PatternMatcher::endCapture(size_t s, size_t p) {
    // Searching from the newest slot makes ")" close the innermost capture that is still open.
    int open = level_ - 1;
    while (open >= 0 && capture_[open].length != kCaptureOpen) --open;
    if (open < 0) return fail(ERR_INVPATCAP);
    capture_[open].length = static_cast<ptrdiff_t>(s - capture_[open].start);
    size_t r = match(s, p);
    // Reopens the capture, because an earlier choice may reach this ")" again with another length.
    if (r == kFail) capture_[open].length = kCaptureOpen;
    return r;
}

// "%b" at p - 2: a text that starts with pattern_[p] and ends with the
// matching pattern_[p + 1].
size_t PatternMatcher::matchBalance(size_t s, size_t p) {
    // Both delimiters must be present in the pattern; a missing one is an error, not a mismatch.
    if (p + 1 >= pattern_.size()) return fail(ERR_UNBALANCEDPAT);
    if (s >= subject_.size() || subject_[s] != pattern_[p]) return kFail;
    const char open = pattern_[p], close = pattern_[p + 1];
    int nesting = 1;
    for (size_t i = s + 1; i < subject_.size(); ++i) {
        char c = subject_[i];
        // The closing byte is tested first, so when both delimiters are the same byte its next
        // occurrence ends the text. For "%b()" on "(a(b)c)d" nesting runs 1, 2, 1, 0 and the
        // result is 7.
        if (c == close) {
            if (--nesting == 0) return step(i - s) ? i + 1 : kFail;
        } else if (c == open) {
            ++nesting;
        }
    }
    // A scan that finds no end is charged too; if the budget runs out here, error_ is set and
    // kFail still fits.
    step(subject_.size() - s);
    return kFail;
}

size_t PatternMatcher::matchBackReference(size_t s, char digit) {
    int index = digit - '1';
    // "%0" gives index -1 and is refused, as is a capture that has not been closed yet.
    if (index < 0 || index >= level_ || capture_[index].length == kCaptureOpen) return fail(ERR_INVCAPIDX);
    if (capture_[index].length == kCapturePosition) return kFail;  // a position has no text to repeat
    size_t length = static_cast<size_t>(capture_[index].length);
    // s never exceeds the subject size, so the subtraction cannot wrap, and this test keeps memcmp
    // inside the subject.
    if (subject_.size() - s < length || !step(length)) return kFail;
    if (std::memcmp(subject_.data() + capture_[index].start, subject_.data() + s, length) != 0) return kFail;
    return s + length;
}

// Returns 1 for a match, 0 for none, otherwise an error code. An error from an earlier call
// persists and is returned again. end is written only on a match.
int32_t PatternMatcher::matchAt(size_t pos, size_t& end) {
    if (error_) return error_;
    level_ = 0;
    size_t r = match(pos, patternStart_);
    if (error_) return error_;
    if (r == kFail) return 0;
    // A pattern such as "(a" can reach its end with the capture still open, which is noticed only
    // here.
    for (int i = 0; i < level_; ++i)
        if (capture_[i].length == kCaptureOpen) return error_ = ERR_UNFINISHEDCAPTURE;
    end = r;
    return 1;
}

int32_t PatternMatcher::find(size_t init, size_t& start, size_t& end) {
    // The end position itself is tried, since an empty pattern or "$" can match there. An init
    // beyond the end gives 0.
    for (size_t s = init; s <= subject_.size(); ++s) {
        int32_t result = matchAt(s, end);
        if (result == 1) start = s;
        // An anchored pattern is tried only at init.
        if (result != 0 || anchored_) return result;
    }
    return 0;
}

int32_t PatternMatcher::value(int i, size_t start, size_t end, CaptureValue& out) const {
    // Without captures, index 0 stands for the whole match, so "%1" in a replacement then works
    // like "%0".
    if (i == 0 && level_ == 0) {
        out = {false, 0, subject_.substr(start, end - start)};
        return ERR_NONE;
    }
    if (i < 0 || i >= level_) return ERR_INVCAPIDX;
    const Capture& c = capture_[i];
    if (c.length == kCaptureOpen) return ERR_UNFINISHEDCAPTURE;
    // Positions are handed out counting from 1: a capture at index 0 gives 1.
    if (c.length == kCapturePosition) out = {true, static_cast<double>(c.start) + 1, {}};
    else out = {false, 0, subject_.substr(c.start, static_cast<size_t>(c.length))};
    return ERR_NONE;
}

int32_t PatternMatcher::appendReplacement(std::string_view replacement, size_t start, size_t end,
                                          std::string& out) const {
    for (size_t i = 0; i < replacement.size(); ++i) {
        char c = replacement[i];
        if (c != kEscape || i + 1 == replacement.size()) {  // a trailing "%" stands for itself
            out += c;
            continue;
        }
        c = replacement[++i];
        // "%" before anything but a digit yields that byte, so "%%" writes one "%".
        if (!isDigit(static_cast<unsigned char>(c))) {
            out += c;
        } else if (c == '0') {
            out.append(subject_.substr(start, end - start));
        } else {
            CaptureValue v;
            // An invalid index stops here, and the text appended so far stays in out.
            if (int32_t err = value(c - '1', start, end, v)) return err;
            if (!v.isPosition) {
                out.append(v.text);
            } else {
                char number[32];
                // Prints a whole position without a decimal point, up to 14 digits.
                std::snprintf(number, sizeof number, "%.14g", v.position);
                out.append(number);
            }
        }
    }
    return ERR_NONE;
}

}  // namespace core
