// The pattern engine of PatternFindStr and PatternReplaceStr: a backtracking
// matcher over byte strings with classes, sets, the quantifiers * + - ?,
// anchors, captures (text and position), back-references, balanced texts
// (%b) and frontiers (%f).
//
// Hostile patterns stay harmless: the matcher recurses only where a pattern
// item branches, at most kMaxPatternDepth levels, and every matcher has a
// budget of steps shared by all its attempts; running out of either is
// ERR_COMPLEXEXPR. Malformed patterns are reported when the matcher reaches
// the malformed item, with the ERR_ code of the defect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

inline constexpr int kMaxPatternCaptures = 32;
inline constexpr int kMaxPatternDepth = 200;

// What a match yields for one capture: a part of the subject, or for "()"
// a position (the 0-based byte position plus 1).
struct CaptureValue {
    bool isPosition = false;
    double position = 0;
    std::string_view text;
};

class PatternMatcher {
public:
    // Steps allowed to all attempts of one matcher (a step is one item tried
    // at one position, about 15 ns): ample for linear and mildly quadratic
    // work; exponential backtracking runs out within a second or so instead
    // of hanging the player.
    static uint64_t defaultBudget(size_t subjectSize) { return 50'000'000 + 500 * uint64_t(subjectSize); }

    // Both texts must outlive the matcher.
    PatternMatcher(std::string_view subject, std::string_view pattern, uint64_t budget = 0);

    // Whether the pattern starts with "^".
    bool anchored() const { return anchored_; }

    // Tries a match starting exactly at pos (<= subject size): 1 and the end
    // of the match in `end`, 0 when there is none, or an error code (a match
    // that ends with a capture still open is ERR_UNFINISHEDCAPTURE).
    int32_t matchAt(size_t pos, size_t& end);
    // The first match at or after init (only at init when anchored).
    int32_t find(size_t init, size_t& start, size_t& end);

    // After a match [start, end): the number of values it yields (its
    // captures, or 1 for the whole match) and value i (0-based).
    int valueCount() const { return level_ == 0 ? 1 : level_; }
    int32_t value(int i, size_t start, size_t end, CaptureValue& out) const;
    // Appends the string replacement of a match: "%0" the whole match,
    // "%1".."%9" its captures, "%" and another byte that byte.
    int32_t appendReplacement(std::string_view replacement, size_t start, size_t end, std::string& out) const;

private:
    static constexpr size_t kFail = static_cast<size_t>(-1);
    static constexpr ptrdiff_t kCaptureOpen = -1;
    static constexpr ptrdiff_t kCapturePosition = -2;
    struct Capture {
        size_t start;
        ptrdiff_t length;
    };

    size_t match(size_t s, size_t p);
    size_t startCapture(size_t s, size_t p, ptrdiff_t what);
    size_t endCapture(size_t s, size_t p);
    size_t matchBalance(size_t s, size_t p);
    size_t matchBackReference(size_t s, char digit);
    size_t maxExpand(size_t s, size_t p, size_t ep);
    size_t minExpand(size_t s, size_t p, size_t ep);
    size_t classEnd(size_t p);
    bool singleMatch(unsigned char c, size_t p, size_t ep) const;
    bool matchSet(unsigned char c, size_t p, size_t ec) const;
    bool step(uint64_t cost);
    size_t fail(int32_t code);

    std::string_view subject_;
    std::string_view pattern_;
    size_t patternStart_ = 0;
    bool anchored_ = false;
    int level_ = 0;
    int depth_ = 0;
    int32_t error_ = 0;
    uint64_t budget_;
    Capture capture_[kMaxPatternCaptures];
};

}  // namespace core
