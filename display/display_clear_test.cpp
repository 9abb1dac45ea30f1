// Cls on a display through the draw library's hook, on the headless
// backend: the picture comes back in the buffers and reaches the window
// at once, at the next Flip, or at the end of refresh batching.
#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "display/display.h"
#include "display/display_clear.h"
#include "display/display_hooks.h"
#include "display/double_buffer.h"
#include "graphics/blit.h"
#include "graphics/draw_state.h"
#include "graphics/output.h"
#include "platform/backend.h"
#include "platform/null/null_backend.h"

namespace disp {
namespace {

// Draws ink over a filled 32 x 24 display, calls the draw library's clear hook and checks that the
// fill is back in the buffers and in the window. The case runs three times: plain, in double
// buffering and in refresh mode. In the two deferring modes the window must keep the ink until the
// mode's end step runs. The fixture installs the blit hooks beside the clear hook because the ink
// itself reaches the window through them.
constexpr uint32_t kFill = 0x203040, kInk = 0xFF8000;

class DisplayClearTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::selectBackend("null");
        platform::nullWindows().reset();
        installBlitHooks();
        installClearHook();
    }
    void TearDown() override { freeAllDisplays(); }
    Display& openShown() {
        DisplaySettings s;
        s.width = 32, s.height = 24;
        s.fill.color = kFill;
        Display* d = nullptr;
        EXPECT_EQ(createDisplay({1, false}, s, d), ERR_NONE);
        EXPECT_EQ(openDisplay(*d, true), ERR_NONE);
        return *d;
    }
    // Pixels are stored row by row, so the index uses the window's own width, not the display's.
    uint32_t windowPixel(const Display& d, int x, int y) {
        const platform::NullWindowState& w = *platform::nullWindows().window(d.window);
        return w.pixels[static_cast<size_t>(y) * w.width + x];
    }
};

// Masks to the low 24 bits so that the result compares directly with kFill and kInk.
uint32_t pixelAt(const gfx::Bitmap& b, int32_t x, int32_t y) {
    return gfx::PixelToColor(b.format, gfx::loadPixel(b.row(y) + x * b.bytesPerPixel, b.bytesPerPixel)) & 0xFFFFFF;
}

// As the drawing commands do: into the background, then shown.
void drawInk() {
    // The block covers pixels 4 to 11 both ways, so the probe at 6,6 lies in the ink and the one
    // at 0,0 outside it.
    auto block = gfx::AllocBitmap(8, 8);
    gfx::RECTFILL(block.get(), 0, 0, 8, 8, kInk);
    gfx::SafeBltArgs a;
    a.src = block.get();
    a.dx = 4, a.dy = 4, a.width = 8, a.height = 8;
    a.flags = gfx::SB_BACKGROUND;
    gfx::SAFEBLT(a);
}

TEST_F(DisplayClearTest, ClsShowsThePictureAgainInEveryMode) {
    struct Case {
        const char* mode;
        int32_t (*begin)(Display&);
        void (*end)(Display&);  // what makes a deferred picture reach the window
    } cases[] = {
        {"plain", nullptr, nullptr},
        {"double buffering", [](Display& d) { return beginDoubleBuffer(d, false); },
         [](Display& d) { flip(d, false); endDoubleBuffer(d); }},
        {"refresh mode", [](Display& d) { return beginRefresh(d, true); }, [](Display& d) { endRefresh(d); }},
    };
    for (const Case& c : cases) {
        platform::nullWindows().reset();
        Display& d = openShown();
        // The mode is entered twice. The first round brings ink to the window and ends; the second
        // leaves the mode active when the clear runs, so a clear that showed too early would be
        // seen.
        if (c.begin) {
            ASSERT_EQ(c.begin(d), ERR_NONE) << c.mode;
        }
        drawInk();
        if (c.end) c.end(d);
        ASSERT_EQ(windowPixel(d, 6, 6), kInk) << c.mode;
        if (c.begin) {
            ASSERT_EQ(c.begin(d), ERR_NONE) << c.mode;
        }
        drawInk();

        ASSERT_NE(gfx::drawHooks().clearDisplay, nullptr);
        ASSERT_EQ(gfx::drawHooks().clearDisplay(d.output), ERR_NONE) << c.mode;
        // In double buffering the drawing buffer takes the picture; the front buffer is checked
        // only after the end step.
        const gfx::Bitmap& drawn = d.doubleBuffer ? *d.drawBuffer : *d.background;
        EXPECT_EQ(pixelAt(drawn, 6, 6), kFill) << c.mode;
        if (c.end) {
            EXPECT_EQ(windowPixel(d, 6, 6), kInk) << c.mode << ": shown before its time";
            c.end(d);
        }
        EXPECT_EQ(pixelAt(*d.front, 6, 6), kFill) << c.mode;
        EXPECT_EQ(windowPixel(d, 6, 6), kFill) << c.mode;
        EXPECT_EQ(windowPixel(d, 0, 0), kFill) << c.mode;
        // The current output may point into the display, so it is dropped before the displays are
        // freed.
        gfx::setCurrentOutput(nullptr);
        freeAllDisplays();
    }
}

}  // namespace
}  // namespace disp
