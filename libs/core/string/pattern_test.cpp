// Tests of the pattern engine: matching, captures, replacements and the
// limits that keep hostile patterns harmless.
#include "libs/core/string/pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error_codes.h"

namespace {

using core::CaptureValue;
using core::PatternMatcher;

// The first match from `init` as "start-end" followed by "|value" per value
// (positions as "@n"), "none", or "error N".
std::string findText(std::string_view subject, std::string_view pattern, size_t init = 0) {
    PatternMatcher m(subject, pattern);
    size_t start = 0, end = 0;
    int32_t r = m.find(init, start, end);
    if (r == 0) return "none";
    if (r != 1) return "error " + std::to_string(r);
    // A pattern without captures still yields one value, the whole match, so "o w" on "hello
    // world" reads "4-7|o w", while "()ll()" yields only its two positions, "2-4|@3|@5".
    std::string out = std::to_string(start) + "-" + std::to_string(end);
    for (int i = 0; i < m.valueCount(); ++i) {
        CaptureValue v;
        // An error from value is printed like one from find, so an expected "error N" does not
        // tell which of the two calls failed.
        if (int32_t err = m.value(i, start, end, v)) return "error " + std::to_string(err);
        // Positions are doubles, and std::to_string would print 3.000000 for one; the cast to int
        // gives the short "@3" form used in the tables.
        out += v.isPosition ? "|@" + std::to_string(static_cast<int>(v.position)) : "|" + std::string(v.text);
    }
    return out;
}

// The rows hold C strings, which end at the first zero byte. Subjects, patterns or results that
// contain zero bytes therefore cannot be rows and are checked after the loop with explicit
// lengths.
TEST(Pattern, FindsMatchesAndCaptures) {
    struct Case {
        const char* subject;
        const char* pattern;
        const char* expected;
    } cases[] = {
        // Plain bytes, "." and classes.
        {"hello world", "o w", "4-7|o w"},
        {"hello", "l+", "2-4|ll"},
        {"abc", "", "0-0|"},
        {"", "", "0-0|"},
        {"", "a", "none"},
        {"abc", ".", "0-1|a"},
        {"x = 42;", "%d+", "4-6|42"},
        {"x = 42;", "%D+", "0-4|x = "},
        {"tab\there", "%s", "3-4|\t"},
        {"Hello", "%u%l+", "0-5|Hello"},
        {"a,b", "%p", "1-2|,"},
        {"a\x01z", "%c", "1-2|\x01"},
        {"zz0aF9g", "%x+", "2-6|0aF9"},
        {"ab_9", "%w+", "0-2|ab"},
        {"a.b", "%.", "1-2|."},
        {"50%", "%%", "2-3|%"},
        {"%k", "%k", "1-2|k"},  // other letters stand for themselves
        // Sets.
        {"hello", "[aeiou]+", "1-2|e"},
        {"hello", "[^hel]", "4-5|o"},
        {"b-a", "[a-]+", "1-3|-a"},
        {"x]y", "[]]", "1-2|]"},
        {"A1b", "[%d%l]+", "1-3|1b"},
        {"M", "[a-z]", "none"},
        {"\xe9t\xe9", "[\xe0-\xff]+", "0-1|\xe9"},
        // Quantifiers.
        {"aaa", "a*", "0-3|aaa"},
        {"bbb", "a*", "0-0|"},
        {"<a><b>", "<.->", "0-3|<a>"},
        {"<a><b>", "<.*>", "0-6|<a><b>"},
        {"color colour", "colou?r", "0-5|color"},
        {"colour", "colou?r", "0-6|colour"},
        {"aaab", "a-b", "0-4|aaab"},
        // Anchors.
        {"abc", "^b", "none"},
        {"abc", "^a", "0-1|a"},
        {"abc", "c$", "2-3|c"},
        {"abc", "b$", "none"},
        {"a$b", "$b", "1-3|$b"},  // "$" elsewhere is a byte
        {"a^b", "a^", "0-2|a^"},
        // Captures.
        {"key = value", "(%w+) = (%w+)", "0-11|key|value"},
        {"hello", "()ll()", "2-4|@3|@5"},
        {"abcabc", "(abc)%1", "0-6|abc"},
        {"abab", "((a)b)", "0-2|ab|a"},
        {"xyyx", "(y+)", "1-3|yy"},
        {"one two", "(%a+)", "0-3|one"},
        // Balanced texts and frontiers.
        {"f(a(b)c) d", "%b()", "1-8|(a(b)c)"},
        {"f(a(b c", "%b()", "none"},
        {"THE (quick) fox", "%f[%a]%a+", "0-3|THE"},
        {"hello world", "%f[%w]w%a*", "6-11|world"},
        {"foo", "%f[%z]", "3-3|"},
        {"aXb", "%f[%u]", "1-1|"},
    };
    for (const Case& c : cases) EXPECT_EQ(findText(c.subject, c.pattern), c.expected) << c.subject << " ~ " << c.pattern;
    // Zero bytes are ordinary bytes of subject and pattern.
    EXPECT_EQ(findText(std::string_view("a\0b", 3), "%z"), std::string("1-2|\0", 5));
    // Each length counts the zero byte: "\0b" has 2 bytes, and the expected "1-3|" plus those two
    // makes 6. Without the length, std::string would stop at the zero and compare against "1-3|"
    // alone.
    EXPECT_EQ(findText(std::string_view("a\0b", 3), std::string_view("\0b", 2)), std::string("1-3|\0b", 6));
    EXPECT_EQ(findText(std::string_view("a\0b", 3), "%Z+"), "0-1|a");
}

// A defect is reported only when the matcher reaches it, so each subject must let the matching get
// that far. With "a%" the "a" first matches the start of "abc" and only then is the lone "%" read;
// on a subject without an "a" the result would be "none".
TEST(Pattern, MalformedPatternsReportTheirDefect) {
    struct Case {
        const char* subject;
        const char* pattern;
        int32_t error;
    } cases[] = {
        {"abc", "a%", ERR_MALFORMPAT1},
        {"abc", "[a", ERR_MALFORMPAT2},
        {"abc", "[a%", ERR_MALFORMPAT2},
        {"abc", "[^", ERR_MALFORMPAT2},
        {"abc", "[]", ERR_MALFORMPAT2},
        {"abc", "a)", ERR_INVPATCAP},
        {"abc", "(a", ERR_UNFINISHEDCAPTURE},
        {"abc", "%1", ERR_INVCAPIDX},
        {"abc", "(a%1)", ERR_INVCAPIDX},  // capture 1 is still open
        {"abc", "(a)%2", ERR_INVCAPIDX},
        {"abc", "%0", ERR_INVCAPIDX},
        {"abc", "%b", ERR_UNBALANCEDPAT},
        {"abc", "%b(", ERR_UNBALANCEDPAT},
        {"abc", "%fa", ERR_MISSINGOPBRACK},
        {"abc", "%f", ERR_MISSINGOPBRACK},
        {"abc", "%f[a", ERR_MALFORMPAT2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findText(c.subject, c.pattern), "error " + std::to_string(c.error)) << c.pattern;
}

// The subject has 33 bytes, one for each group of the longer pattern, so its failure comes from
// the capture limit and not from running out of text.
TEST(Pattern, ThirtyTwoCapturesAndNoMore) {
    std::string subject(33, 'a');
    std::string pattern;
    for (int i = 0; i < 32; ++i) pattern += "(a)";
    PatternMatcher ok(subject, pattern);
    size_t start = 0, end = 0;
    ASSERT_EQ(ok.find(0, start, end), 1);
    EXPECT_EQ(ok.valueCount(), 32);
    EXPECT_EQ(findText(subject, pattern + "(a)"), "error " + std::to_string(ERR_TOOMANYCAPTURES));
}

// The init position may equal the subject size, where an empty pattern still matches ("3-3|"), but
// one byte further nothing does. A "^" ties the match to init rather than to byte 0: "^b" on
// "abcabc" matches from 1 and finds nothing from 2, where a "c" stands.
TEST(Pattern, FindStartsAtInitAndAnchorsThere) {
    EXPECT_EQ(findText("abcabc", "b", 2), "4-5|b");
    EXPECT_EQ(findText("abc", "", 3), "3-3|");
    EXPECT_EQ(findText("abc", "a", 4), "none");
    EXPECT_EQ(findText("abcabc", "^b", 1), "1-2|b");
    EXPECT_EQ(findText("abcabc", "^b", 2), "none");
}

TEST(Pattern, ReplacementTexts) {
    struct Case {
        const char* subject;
        const char* pattern;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"key=val", "(%w+)=(%w+)", "%2=%1", "val=key"},
        {"abc", "b", "[%0]", "[b]"},
        {"abc", "b", "%1%1", "bb"},  // without captures %1 is the whole match
        {"abc", "b", "100%%", "100%"},
        {"abc", "b", "%x", "x"},
        {"abc", "b", "50%", "50%"},  // a trailing "%" stands for itself
        {"abc", "()b", "%1", "2"},
    };
    // The matcher keeps the captures but not the bounds of the whole match, so start and end of
    // find are handed on to appendReplacement. Only the replacement itself is appended, without
    // the text around the match: "[%0]" gives "[b]" and not "a[b]c". In the last row "()" lies
    // before byte 1, so its position is written as "2".
    for (const Case& c : cases) {
        PatternMatcher m(c.subject, c.pattern);
        size_t start = 0, end = 0;
        ASSERT_EQ(m.find(0, start, end), 1) << c.pattern;
        std::string out;
        EXPECT_EQ(m.appendReplacement(c.replacement, start, end, out), ERR_NONE);
        EXPECT_EQ(out, c.expected) << c.replacement;
    }
    // With one capture present "%2" has nothing to refer to and is an error; the fallback to the
    // whole match applies to "%1" in a pattern without captures.
    PatternMatcher m("abc", "(b)");
    size_t start = 0, end = 0;
    ASSERT_EQ(m.find(0, start, end), 1);
    std::string out;
    EXPECT_EQ(m.appendReplacement("%2", start, end, out), ERR_INVCAPIDX);
}

TEST(Pattern, DeepPatternsFailWithAnErrorInsteadOfExhaustingTheStack) {
    // Every "a?" item branches: one level of recursion each.
    std::string subject(5000, 'a');
    std::string pattern;
    for (int i = 0; i < 5000; ++i) pattern += "a?";
    EXPECT_EQ(findText(subject, pattern), "error " + std::to_string(ERR_COMPLEXEXPR));
    // Within the limit the same kind of pattern matches.
    std::string shortPattern;
    // 190 items on 190 bytes stay ten levels below the limit, and each item takes one byte, hence
    // the match 0-190. That number is written out in the expected text, so it has to follow a
    // change of kMaxPatternDepth.
    for (int i = 0; i < core::kMaxPatternDepth - 10; ++i) shortPattern += "a?";
    std::string shortSubject(core::kMaxPatternDepth - 10, 'a');
    EXPECT_EQ(findText(shortSubject, shortPattern), "0-190|" + shortSubject);
}

TEST(Pattern, LongSubjectsNeedNoRecursion) {
    // 1048576 bytes "x" and the three of "end" make 1048579. A matcher that recursed once per
    // repeated byte would pass the depth limit here, so the greedy "*" and the lazy "-" must both
    // expand in a loop.
    std::string subject(1 << 20, 'x');
    subject += "end";
    EXPECT_EQ(findText(subject, "x*end"), "0-" + std::to_string(subject.size()) + "|" + subject);
    // The first ten characters are exactly "0-1048579|"; the captured text of about a megabyte
    // after them is left out of the comparison.
    EXPECT_EQ(findText(subject, "(x-)end").substr(0, 10), "0-1048579|");
    // One "x", then the lazy run over the other 1048575, then the "e" end the match at 1048577.
    EXPECT_EQ(findText(subject, "^xx-e"), "0-1048577|" + subject.substr(0, 1048577));
}

TEST(Pattern, ExponentialBacktrackingRunsOutOfBudget) {
    // (a?)^n a^n on a^n tries 2^n ways before it fails on the "b".
    std::string pattern, subject(30, 'a');
    // Thirty branching items stay far below kMaxPatternDepth. This matters because the depth limit
    // gives the same ERR_COMPLEXEXPR, and the test is about the budget.
    for (int i = 0; i < 30; ++i) pattern += "a?";
    pattern += subject + "b";
    // 2^30 is about a billion ways, so a budget of a million steps is used up long before the
    // search could finish, and the test stays quick.
    PatternMatcher m(subject, pattern, 1'000'000);
    size_t start = 0, end = 0;
    EXPECT_EQ(m.find(0, start, end), ERR_COMPLEXEXPR);
    // The budget is spent once: a later attempt fails at once too.
    EXPECT_EQ(m.matchAt(0, end), ERR_COMPLEXEXPR);
}

TEST(Pattern, EmptyMatchesAtEveryPosition) {
    // The caller steps over empty matches; find itself must report them.
    PatternMatcher m("ab", "x*");
    // Neither 9 is a possible result for a subject of two bytes, so the checks notice if find
    // leaves start or end unwritten. The loop includes position 2, the end of the subject, and
    // uses one matcher throughout, so a call must not depend on what the previous one left behind.
    size_t start = 9, end = 9;
    for (size_t pos = 0; pos <= 2; ++pos) {
        ASSERT_EQ(m.find(pos, start, end), 1);
        EXPECT_EQ(start, pos);
        EXPECT_EQ(end, pos);
    }
}

}  // namespace
