// Text into a graphics output device: SAFEBLT with mask or alpha channel,
// the output's margins, special positions, and the outputs that refuse
// cursor text.
#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "graphics/bitmap.h"
#include "graphics/blit.h"
#include "graphics/output.h"
#include "graphics/position.h"
#include "text/font_cache.h"
#include "text/text_ops.h"

namespace text {
namespace {

// Draws text into a 200 by 60 bitmap filled with one colour, then reads the pixels back to see
// where ink landed and in what colours. The fixture links a bitmap, an output device and the
// global current output, and opens a 20 pixel font for the text settings. A test changes the style
// or the output's fields, calls a text operation and measures the result with changedBox or at.
// Text is white and this background is not, so a third colour can only come from blending.
constexpr uint32_t kBlank = 0x102030;

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = gfx::AllocBitmap(200, 60, gfx::PF_ARGB32);
        gfx::RECTFILL(target.get(), 0, 0, 200, 60, kBlank);
        output.kind = gfx::OUTPUT_LAYER;
        output.bitmap = target.get();
        output.width = 200;
        output.height = 60;
        gfx::setCurrentOutput(&output);
        // Draw state and text state are global, so both are put back to defaults here; otherwise
        // the margins, cursor or font of one test would carry over into the next.
        gfx::drawState() = gfx::DrawState{};
        resetTextState();
        FontHandle* f = nullptr;
        ASSERT_EQ(openFont(kSansDefault, 20, FONTENGINE_INBUILT, true, f), ERR_NONE);
        textSettings().attributes.font = f;
        textSettings().attributes.color = 0xFFFFFF;
    }
    // The current output was set to the address of a fixture member, so it is cleared before that
    // member is destroyed.
    void TearDown() override { gfx::setCurrentOutput(nullptr); }
    // The alpha byte is masked off because kBlank and the expected colours hold only red, green
    // and blue.
    uint32_t at(int32_t x, int32_t y) const { return gfx::loadPixel(target->row(y) + x * 4, 4) & 0xFFFFFF; }
    // Bounding box of the changed pixels.
    void changedBox(int32_t& l, int32_t& t, int32_t& r, int32_t& b) const {
        // With no changed pixel the box stays inverted, left at INT32_MAX and right at -1, so
        // lower bounds on l and t hold for an empty drawing too.
        l = t = INT32_MAX, r = b = -1;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 200; ++x)
                if (at(x, y) != kBlank) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
    }
    std::unique_ptr<gfx::Bitmap> target;
    gfx::OutputDevice output;
};

TEST_F(OutputTest, MonochromeTextGoesThroughItsMask) {
    textSettings().attributes.style = STYLE_NORMAL;
    TextRequest r;
    r.bytes = "Hi";
    ASSERT_EQ(textOutAt(10, 5, r, nullptr), ERR_NONE);
    int32_t l, t, rr, b, white = 0, other = 0;
    changedBox(l, t, rr, b);
    EXPECT_GE(l, 10);
    EXPECT_GE(t, 5);
    // Text starts at row 5 with a 20 pixel font, so its last row may be 24.
    EXPECT_LT(b, 25);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            if (at(x, y) == 0xFFFFFF) ++white;
            else if (at(x, y) != kBlank) ++other;
        }
    // Proves that something was drawn at all, which the box checks above would not notice.
    EXPECT_GT(white, 20);
    EXPECT_EQ(other, 0);  // a mask: nothing in between
}

TEST_F(OutputTest, AntialiasedTextBlendsThroughItsAlphaChannel) {
    textSettings().attributes.style = STYLE_ANTIALIAS;
    TextRequest r;
    r.bytes = "Hog";
    ASSERT_EQ(textOutAt(gfx::CENTER, gfx::CENTER, r, nullptr), ERR_NONE);
    int32_t l, t, rr, b, partial = 0;
    changedBox(l, t, rr, b);
    // Centred: the margins left and right differ by at most the ink's bearings.
    EXPECT_NEAR(l, 199 - rr, 4);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 200; ++x) partial += at(x, y) != kBlank && at(x, y) != 0xFFFFFF;
    EXPECT_GT(partial, 0);
}

TEST_F(OutputTest, CursorTextUsesTheOutputsMarginsAndRefusesPictures) {
    output.textMarginLeft = 40;
    output.textMarginRight = 150;
    ASSERT_EQ(locateCursor(0, 10), ERR_NONE);
    EXPECT_EQ(textCursor().x, 40);
    ASSERT_EQ(printText("x\n", true, nullptr), ERR_NONE);
    int32_t l, t, r, b;
    changedBox(l, t, r, b);
    EXPECT_GE(l, 40);
    EXPECT_EQ(textCursor().x, 40);
    // The newline moves the cursor from row 10 down by 20 and back to the left margin.
    EXPECT_EQ(textCursor().y, 30);
    // Margins outside the output are clamped to its columns, 0 to 199 for a width of 200.
    ASSERT_EQ(setMargins(-5, 1000), ERR_NONE);
    EXPECT_EQ(output.textMarginLeft, 0);
    EXPECT_EQ(output.textMarginRight, 199);
    struct Case {
        int32_t kind, err;
    } cases[] = {{gfx::OUTPUT_BRUSH, ERR_SELECTBRUSH}, {gfx::OUTPUT_ANIM, ERR_SELECTANIM},
                 {gfx::OUTPUT_BGPIC, ERR_SELECTBG},    {gfx::OUTPUT_MASK, ERR_SELECTMASK},
                 {gfx::OUTPUT_ALPHACHANNEL, ERR_SELECTALPHACHANNEL}};
    for (const Case& c : cases) {
        output.kind = c.kind;
        EXPECT_EQ(printText("x", true, nullptr), c.err) << c.kind;
    }
    // The loop leaves another kind behind, so the brush is selected again before the call that
    // must be accepted.
    output.kind = gfx::OUTPUT_BRUSH;
    TextRequest req;
    req.bytes = "TextOut draws into brushes";
    EXPECT_EQ(textOutAt(0, 0, req, nullptr), ERR_NONE);
}

}  // namespace
}  // namespace text
