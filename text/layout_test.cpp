// Layout: wrapping, tab stops, trailing blanks, alignment, metrics and wide text.
#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "text/font_cache.h"
#include "text/layout.h"
#include "text/text_ops.h"

namespace text {
namespace {

// Layout is checked without drawing: lay parses a tagged string into a StyledText and passes it
// through layoutText, and the tests inspect the resulting runs. The fixture opens a monospaced
// font and keeps the advance of one character, so expected positions can be written as character
// counts times adv_. Metrics and the refusal of anti-aliasing are tested by calling measureChars
// and layoutText directly.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openFont(kMonoDefault, 20, FONTENGINE_INBUILT, true, mono_), ERR_NONE);
        adv_ = getGlyph(*mono_, 'a', STYLE_ANTIALIAS)->advance;
        ASSERT_GT(adv_, 0);
    }
    TextLayout lay(std::string_view s, LayoutRequest req = {}, uint32_t style = STYLE_ANTIALIAS) {
        TextAttributes a;
        a.font = mono_;
        a.style = style;
        StyledText t;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(parseTags({s.begin(), s.end()}, a, true, nullptr, t), ERR_NONE);
        TextLayout out;
        EXPECT_EQ(layoutText(t, req, out), ERR_NONE);
        return out;
    }
    FontHandle* mono_ = nullptr;
    int32_t adv_ = 0;
};

TEST_F(LayoutTest, WrappingAndLineBreaks) {
    struct Case {
        const char* text;
        int32_t wrapChars;  // wrap width in characters, 0 = none
        int32_t lines;
        int32_t endChars;  // pen x at the end, in characters
    } cases[] = {
        {"aaa bbb ccc", 7, 2, 3},
        {"aaa bbb ccc", 0, 1, 11},
        {"a verylongword b", 5, 3, 1},  // the long word stands alone
        {"ab\ncd\r\nef", 0, 3, 2},
        {"", 0, 1, 0},
        {"x\n", 0, 2, 0},
    };
    for (const Case& c : cases) {
        LayoutRequest req;
        req.wrap = c.wrapChars * adv_;
        TextLayout l = lay(c.text, req);
        EXPECT_EQ(l.lines, c.lines) << c.text;
        EXPECT_EQ(l.endX, c.endChars * adv_) << c.text;
    }
    LayoutRequest narrow;
    narrow.wrap = 5 * adv_;
    TextLayout l = lay("a verylongword b", narrow);
    // The blank after a word joins that word's run, as it is contiguous and has the same
    // attributes; each wrap starts a new run.
    ASSERT_EQ(l.runs.size(), 3u);
    EXPECT_EQ(l.runs[1].line, 1);
    EXPECT_EQ(l.runs[1].x, 0);
    EXPECT_EQ(l.runs[1].y, 20);
}

TEST_F(LayoutTest, TabStops) {
    LayoutRequest req;
    req.tabs = {100, 200};
    // A tab jumps to the first stop strictly right of the pen and places no run itself, so each
    // letter gets its own run.
    TextLayout l = lay("a\tb\tc\td", req);
    ASSERT_EQ(l.runs.size(), 4u);
    EXPECT_EQ(l.runs[1].x, 100);
    EXPECT_EQ(l.runs[2].x, 200);
    EXPECT_EQ(l.runs[3].line, 1);  // no stop left: next line
    EXPECT_EQ(l.runs[3].x, 0);
    req.wrap = 150;
    l = lay("a\tb\tc", req);
    EXPECT_EQ(l.runs[2].line, 1);  // the stop at 200 lies beyond the wrap width
}

TEST_F(LayoutTest, AlignmentAndTrailingBlanks) {
    LayoutRequest centre;
    centre.align = ALIGN_CENTER;
    TextLayout l = lay("ab ", centre);
    ASSERT_EQ(l.runs.size(), 1u);
    EXPECT_EQ(l.runs[0].length, 2u);  // the blank is dropped before centring
    EXPECT_EQ(l.width, l.runs[0].metrics.fullWidth);
    EXPECT_EQ(lay("ab ").runs[0].length, 3u);                       // left: kept
    EXPECT_EQ(lay("[u]ab [/u]").runs[0].length, 2u);                // underlined: dropped
    EXPECT_EQ(lay("ab [u] [/u]", centre).runs.size(), 1u);          // emptied run removed

    l = lay("a\nabc", centre);
    ASSERT_EQ(l.runs.size(), 2u);
    int32_t end0 = l.runs[0].metrics.fullWidth - 1, widest = l.width - 1;
    EXPECT_EQ(l.runs[0].x, (widest - end0) / 2);
    EXPECT_EQ(l.runs[1].x, 0);
    LayoutRequest right;
    right.align = ALIGN_RIGHT;
    l = lay("a\nabc", right);
    // The values from the centred layout still hold, because alignment moves only run.x and leaves
    // metrics and width alone.
    EXPECT_EQ(l.runs[0].x, widest - end0);
}

TEST_F(LayoutTest, MetricsOfStylesAndWideText) {
    TextLayout plain = lay("Hg");
    TextAttributes a;
    a.font = mono_;
    a.style = STYLE_ANTIALIAS | STYLE_EDGE | STYLE_SHADOW;
    a.edgeSize = 2;
    a.shadowSize = 3;
    // South-west moves the shadow by dx = -3 and dy = 3. With the edge of 2 that reaches 5 to the
    // left and below, while top and right keep the edge's 2.
    a.shadowDirection = SHDWSOUTHWEST;
    uint32_t hg[] = {'H', 'g'};
    TextMetrics m = measureChars(a, hg, 2);
    EXPECT_EQ(m.advance, 2 * adv_);
    EXPECT_EQ(m.extTop, -2);
    EXPECT_EQ(m.extRight, 2);
    EXPECT_EQ(m.extLeft, -5);  // edge plus the shadow's offset
    EXPECT_EQ(m.extBottom, 5);
    EXPECT_EQ(plain.runs[0].metrics.inkMinX, m.inkMinX);

    // Runs beyond 32767 pixels keep their positions.
    std::string wide;
    // Alternating colours stop neighbouring pieces from merging, giving 1600 runs of four
    // characters; the last starts after 1599 * 4 advances.
    for (int i = 0; i < 1600; ++i) wide += i % 2 ? "[color=1]aaaa[/color]" : "bbbb";
    TextLayout l = lay(wide);
    ASSERT_EQ(l.runs.size(), 1600u);
    EXPECT_EQ(l.runs.back().x, 1599 * 4 * adv_);
    EXPECT_GT(l.runs.back().x, 32767);
}

TEST_F(LayoutTest, AntialiasNeedsACapableFont) {
    FontHandle* topaz = nullptr;
    ASSERT_EQ(openFont(kBitmapDefault, 8, FONTENGINE_NATIVE, true, topaz), ERR_NONE);
    TextAttributes a;
    a.font = topaz;
    a.style = STYLE_ANTIALIAS;
    StyledText t;
    ASSERT_EQ(parseTags({'x'}, a, true, nullptr, t), ERR_NONE);
    TextLayout l;
    // The tags parse without error; the style is refused only at layout, before any run is built.
    EXPECT_EQ(layoutText(t, {}, l), ERR_ANTIALIAS);
}

}  // namespace
}  // namespace text
