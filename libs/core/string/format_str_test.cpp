// Tests of FormatStr: the conversions, the grammar that guards the C
// library, and long values.
#include "libs/core/string/format_str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/error_codes.h"

namespace {

// Values given as texts; numbers are parsed from them.
class ListArgs final : public core::FormatArgs {
public:
    explicit ListArgs(std::vector<std::string> values) : values_(std::move(values)) {}
    double number(int n) override { return std::stod(at(n)); }
    // Parsing as 64 bits and then narrowing lets "-1" become 4294967295, which "%x" prints as
    // ffffffff.
    uint32_t unsignedInt(int n) override { return static_cast<uint32_t>(std::stoll(at(n))); }
    // The view points into values_, so it lasts only as long as this object.
    std::string_view text(int n) override { return at(n); }
    // One more than the highest index requested, which shows how many values a format consumed.
    int used = 0;

private:
    const std::string& at(int n) {
        // Recorded before the lookup, since at() throws when a format asks for more values than
        // the test gave.
        used = std::max(used, n + 1);
        return values_.at(static_cast<size_t>(n));
    }
    std::vector<std::string> values_;
};

// Any error code yields the text "error" and drops partial output, so a table row that fails
// cannot match by accident.
std::string format(std::string_view fmt, std::vector<std::string> values, int32_t* error = nullptr) {
    ListArgs args(std::move(values));
    std::string out;
    int32_t err = core::formatString(fmt, args, out);
    if (error) *error = err;
    return err ? "error" : out;
}

TEST(FormatStr, Conversions) {
    // "%-6.1f|" of 2.25 gives 2.2 because 2.25 is exact in binary and the tie goes to the even
    // digit. 3000000000 under "%d" needs more than 32 bits.
    struct Case {
        const char* format;
        std::vector<std::string> values;
        const char* expected;
    } cases[] = {
        {"plain text", {}, "plain text"},
        {"100%%", {}, "100%"},
        {"%5.2f", {"3.14159"}, " 3.14"},
        {"%-6.1f|", {"2.25"}, "2.2   |"},
        {"%e", {"12345.678"}, "1.234568e+04"},
        {"%G", {"0.000001"}, "1E-06"},
        {"%d %i", {"42.9", "-42.9"}, "42 -42"},
        {"%d", {"3000000000"}, "3000000000"},
        {"%+05d", {"7"}, "+0007"},
        {"%c%c", {"65", "322"}, "AB"},  // the low byte
        {"%3c|", {"66"}, "  B|"},
        {"%x %X %o %u", {"255", "255", "8", "4294967295"}, "ff FF 10 4294967295"},
        {"%#x", {"255"}, "0xff"},
        {"%x", {"-1"}, "ffffffff"},
        {"[%s]", {"abc"}, "[abc]"},
        {"[%5s][%-5s]", {"ab", "cd"}, "[   ab][cd   ]"},
        {"[%.2s]", {"abcdef"}, "[ab]"},
        {"%q", {"say \"hi\"\\\n"}, "\"say \\\"hi\\\"\\\\\\\n\""},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.format, c.values), c.expected) << c.format;
    // One digit, the point and 99 decimals make 101 characters, so width 99 adds nothing.
    EXPECT_EQ(format("%99.99f", {"1"}).size(), 101u);
    // The 409 characters exceed the 128-byte stack buffer and so exercise the second pass of
    // appendPrintf.
    EXPECT_EQ(format("%.99f", {"1e308"}).size(), 309u + 1 + 99);
}

TEST(FormatStr, ZeroBytes) {
    // The explicit length is needed because construction from a plain literal would stop at the
    // zero byte.
    std::string withZero("a\0b", 3);
    EXPECT_EQ(format("%q", {withZero}), std::string("\"a\\000b\""));
    // The C string conversion ends at the zero byte...
    EXPECT_EQ(format("[%s]", {withZero}), "[a]");
    // ...unless the text is appended whole.
    std::string longText = std::string(120, 'x') + withZero;
    EXPECT_EQ(format("%s", {longText}), longText);
}

TEST(FormatStr, LongStringsWithoutPrecisionIgnoreTheWidth) {
    std::string hundred(100, 'y');
    EXPECT_EQ(format("%5s", {hundred}), hundred);
    EXPECT_EQ(format("%-99s|", {hundred}), hundred + "|");
    // A precision sends even a long text through the cutting path.
    EXPECT_EQ(format("%.3s", {hundred}), "yyy");
    // 99 bytes is the longest text that still goes through padding.
    std::string short99(99, 'y');
    EXPECT_EQ(format("%99s", {short99}), short99);
    EXPECT_EQ(format("%99s", {"z"}), std::string(98, ' ') + "z");
}

TEST(FormatStr, GrammarViolations) {
    for (const char* bad : {"%", "abc%", "%y", "%123d", "%1.123f", "%ld", "%lld", "%n", "%p", "%*d", "%.*f", "%hd",
                            "%-%", "%5%", "%+++++++++++++++++d", "%a", "%$d", "%1$d"}) {
        int32_t error = 0;
        // Three values are supplied, so a refusal comes from the grammar and not from a missing
        // value.
        format(bad, {"1", "2", "3"}, &error);
        EXPECT_EQ(error, ERR_WRONGUSAGE) << bad;
    }
    // 18 characters are allowed, 19 are not.
    int32_t error = -1;
    // The sign and three digits give "+005", and left alignment fills width 12 with 8 spaces.
    EXPECT_EQ(format("%-----------+12.3d", {"5"}, &error), "+005        ");
    EXPECT_EQ(error, ERR_NONE);
    format("%------------+12.3d", {"5"}, &error);
    EXPECT_EQ(error, ERR_WRONGUSAGE);
}

TEST(FormatStr, ValuesAreTakenInOrderAndOnlyWhenNeeded) {
    ListArgs args({"1", "two", "3"});
    std::string out;
    EXPECT_EQ(core::formatString("%d-%s-%d %%", args, out), ERR_NONE);
    EXPECT_EQ(out, "1-two-3 %");
    EXPECT_EQ(args.used, 3);
    // A bad conversion after good ones stops the whole format.
    ListArgs some({"1", "2"});
    // formatString appends, so the text of the first run must be removed.
    out.clear();
    EXPECT_EQ(core::formatString("%d %y %d", some, out), ERR_WRONGUSAGE);
    // "%y" is refused before a value is fetched for it, and the last "%d" is never reached.
    EXPECT_EQ(some.used, 1);
}

}  // namespace
