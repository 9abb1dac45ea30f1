// Displays on the headless backend: buffers reach the window, scale sizes,
// dirty rectangles, double buffering, pacing and the refusals.
#include <gtest/gtest.h>


#include <cstdlib>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "display/dirty_list.h"
#include "display/display.h"
#include "display/display_hooks.h"
#include "display/display_window.h"
#include "display/double_buffer.h"
#include "display/frame_pacer.h"
#include "display/display_test_fixture.h"
#include "display/scale_size.h"
#include "display/shown_bgpic.h"
#include "graphics/blit.h"
#include "graphics/brush.h"
#include "graphics/output.h"
#include "platform/backend.h"
#include "platform/null/null_backend.h"
#include "platform/os/clock.h"

namespace disp {
namespace {

// Drives displays on the null backend and judges them by what its fake window holds: the pixels
// and the count of presents. Most cases make a display, open it, draw in BGPic coordinates and
// probe single pixels at index y * width + x, or compare the whole picture with a golden one.
// Other tests call the helpers for scale sizes, dirty rectangles, regions, pacing and text
// directly. Displays and the current output are shared state, so loops over cases free the
// displays before the next round.
TEST_F(DisplayTest, DrawingReachesTheWindow) {
    Display& d = make(sized(64, 48, 0x203040));
    ASSERT_EQ(openDisplay(d, true), ERR_NONE);
    drawRect(8, 8, 20, 10, 0xFF8000);
    drawRect(40, 30, 30, 30, 0x00C0FF);  // runs off the right and bottom edge
    EXPECT_EQ(shown(d).width, 64);
    expectGolden(shown(d), "draw_64x48");
    // The front buffer and the window agree pixel for pixel.
    EXPECT_EQ(shown(d).pixels[9 * 64 + 9], 0xFF8000u);
    EXPECT_EQ(shown(d).pixels[0], 0x203040u);
}

// Without the background flag a blit goes straight to the window: the
// window is refreshed over the rectangle unless the no-refresh flag says not.
TEST_F(DisplayTest, BlitsWithoutTheBackgroundFlagReachTheWindow) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool autoscale;
        bool shows;
    } cases[] = {
        {"plain", 0, false, true},
        {"no refresh", gfx::SB_NOREFRESH, false, false},
        {"autoscaled", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplaySettings s = sized(32, 32);
        if (c.autoscale) {
            s.flags = DISP_AUTOSCALE;
            s.scaleWidth = s.scaleHeight = 64;
        }
        Display& d = make(s);
        ASSERT_EQ(openDisplay(d, true), ERR_NONE);
        int64_t before = shown(d).presentCount;
        drawRect(4, 4, 4, 4, 0xFFFFFF, c.flags);
        // The probe is picture pixel 5,5. Autoscaled from 32 to 64 it is window pixel 10,10, index
        // 10 * 64 + 10 = 650; otherwise it is index 5 * 32 + 5 = 165.
        int scaleBy = c.autoscale ? 2 : 1;
        size_t at = static_cast<size_t>(5 * scaleBy) * shown(d).width + 5 * scaleBy;
        // A blit that shows must cost exactly one present, and a suppressed one none.
        EXPECT_EQ(shown(d).presentCount - before, c.shows ? 1 : 0);
        EXPECT_EQ(shown(d).pixels[at], c.shows ? 0xFFFFFFu : 0u);
        // The background keeps no trace of it.
        EXPECT_EQ(gfx::PixelToColor(d.background->format, gfx::loadPixel(d.background->row(5) + 5 * 4, 4)), 0u);
        freeAllDisplays();
    }
}

// Under double buffering the same blits land in the drawing buffer and in
// the dirty list, so Flip shows them.
TEST_F(DisplayTest, DoubleBufferedBlitsWithoutTheBackgroundFlagAreDirty) {
    Display& d = make(sized(32, 32));
    ASSERT_EQ(openDisplay(d, true), ERR_NONE);
    ASSERT_EQ(beginDoubleBuffer(d, false), ERR_NONE);
    // The 0 leaves out the background flag, which is the point of this test.
    drawRect(4, 4, 4, 4, 0xFFFFFF, 0);
    EXPECT_EQ(d.dirty.count, 1);
    ASSERT_EQ(flip(d, false), ERR_NONE);
    EXPECT_EQ(shown(d).pixels[5 * 32 + 5], 0xFFFFFFu);
}

TEST_F(DisplayTest, AutoscaleLetterboxesIntoTheScreen) {
    platform::nullWindows().setScreen(160, 90, 60);
    DisplaySettings s = sized(64, 48, 0x103010);
    s.flags = DISP_AUTOSCALE | DISP_KEEPPROPORTIONS | DISP_FITSCALE;
    Display& d = make(s);
    // The height limits the scale: 90 * 64 / 48 = 120 wide, which leaves 40 of the 160 columns, 20
    // on each side.
    EXPECT_EQ(d.scale.width, 120);
    EXPECT_EQ(d.scale.height, 90);
    EXPECT_EQ(d.scale.marginLeft, 20);
    EXPECT_EQ(d.scale.marginRight, 20);
    ASSERT_EQ(openDisplay(d, true), ERR_NONE);
    // One rectangle in the top left corner and one ending exactly at 64,48, so the golden picture
    // shows both ends of the scaled area and the margins beside it.
    drawRect(0, 0, 16, 12, 0xFFFFFF);
    drawRect(48, 36, 16, 12, 0xFF0000);
    expectGolden(shown(d), "autoscale_64x48_in_160x90");
}

// A 20 x 10 display on a 40 x 30 full screen: the margins show the backfill.
TEST_F(DisplayTest, BackfillsFillTheMargins) {
    // Two pixels of different colours, so the tiling can be read from whether a column is even or
    // odd.
    auto texture = std::shared_ptr<gfx::Bitmap>(gfx::AllocBitmap(2, 1));
    gfx::RECTFILL(texture.get(), 0, 0, 1, 1, 0x112233);
    gfx::RECTFILL(texture.get(), 1, 0, 1, 1, 0x445566);
    auto picture = std::shared_ptr<gfx::Bitmap>(gfx::AllocBitmap(4, 4));
    gfx::RECTFILL(picture.get(), 0, 0, 4, 4, 0x00FF00);
    auto fill = [](int32_t kind, uint32_t start, std::shared_ptr<gfx::Bitmap> texture,
                   std::shared_ptr<gfx::Bitmap> picture, bool scalePicture) {
        Backfill b;
        b.kind = kind;
        b.startColor = start;
        b.texture = std::move(texture);
        b.picture = std::move(picture);
        // Places the picture at the top left of the screen, where the first two probes look.
        b.x = b.y = 0;
        b.scalePicture = scalePicture;
        return b;
    };
    // The probes are 0,0, then 1,0, then 39,29. With the texture, columns 1 and 39 are odd and
    // show its second colour. The 4 x 4 picture covers the first two probes but not the last,
    // which shows the start colour unless the picture is scaled.
    struct Case {
        const char* name;
        Backfill fill;
        uint32_t topLeft, secondPixel, bottomRight;
    } cases[] = {
        {"colour", fill(BACKFILL_COLOR, 0x800000, nullptr, nullptr, false), 0x800000, 0x800000, 0x800000},
        {"texture", fill(BACKFILL_TEXTURE, 0, texture, nullptr, false), 0x112233, 0x445566, 0x445566},
        {"picture", fill(BACKFILL_PICTURE, 0x000080, nullptr, picture, false), 0x00FF00, 0x00FF00, 0x000080},
        {"scaled picture", fill(BACKFILL_PICTURE, 0x000080, nullptr, picture, true), 0x00FF00, 0x00FF00, 0x00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Display& d = make(sized(20, 10, 0xFFFFFF));
        // Set before the mode change and the opening, so it is in place when the margins are first
        // drawn.
        d.backfill = c.fill;
        ASSERT_EQ(changeDisplayMode(d, 2, 40, 30), ERR_NONE);
        ASSERT_EQ(openDisplay(d, true), ERR_NONE);
        const std::vector<uint32_t>& px = shown(d).pixels;
        EXPECT_EQ(px[0], c.topLeft);
        EXPECT_EQ(px[1], c.secondPixel);
        EXPECT_EQ(px[40 * 30 - 1], c.bottomRight);
        // Pixel 20,15 is the middle of the 40 x 30 screen.
        EXPECT_EQ(px[15 * 40 + 20], 0xFFFFFFu);  // the display itself
        freeAllDisplays();
    }
    // A gradient runs from its start colour to its end colour.
    Display& d = make(sized(20, 10, 0xFFFFFF));
    d.backfill = fill(BACKFILL_GRADIENT, 0xFF0000, nullptr, nullptr, false);
    d.backfill.endColor = 0x0000FF;
    ASSERT_EQ(changeDisplayMode(d, 2, 40, 30), ERR_NONE);
    ASSERT_EQ(openDisplay(d, true), ERR_NONE);
    const std::vector<uint32_t>& px = shown(d).pixels;
    // Compares red (bits 16 to 23) with blue (the low byte) instead of exact values, so the test
    // doesn't depend on how the gradient rounds. The shift binds tighter than the mask.
    EXPECT_GT(px[0] >> 16 & 0xFF, px[0] & 0xFF);
    EXPECT_GT(px[40 * 30 - 1] & 0xFF, px[40 * 30 - 1] >> 16 & 0xFF);
}

// Both axes scale on their own: 64 / 32 = 2 and 48 / 16 = 3. The front buffer takes the scaled
// size while the output keeps the BGPic's, and layers are on although only the layer scale flag
// was given.
TEST_F(DisplayTest, LayerScaleRendersThePictureAtTheScaleSize) {
    DisplaySettings s = sized(32, 16, 0x336699);
    s.flags = DISP_LAYERSCALE;
    s.scaleWidth = 64;
    s.scaleHeight = 48;
    Display& d = make(s);
    EXPECT_TRUE(d.layersEnabled);
    EXPECT_DOUBLE_EQ(d.layerScaleX, 2.0);
    EXPECT_DOUBLE_EQ(d.layerScaleY, 3.0);
    EXPECT_EQ(d.front->width, 64);
    EXPECT_EQ(d.front->height, 48);
    EXPECT_EQ(d.output.width, 32);  // the script's coordinates stay the BGPic's
    ASSERT_EQ(openDisplay(d, true), ERR_NONE);
    EXPECT_EQ(shown(d).width, 64);
    // The last pixel of the window, 63,47, which is filled only if the picture covers the full
    // scaled size.
    EXPECT_EQ(shown(d).pixels[47 * 64 + 63], 0x336699u);
}

// A display that fills its own picture shows it as a BGPic record of its
// own, which follows a new fill and goes when the display goes.
TEST_F(DisplayTest, OwnBGPicFollowsTheFillAndGoesWithTheDisplay) {
    Display& d = make(sized(8, 8, 0x102030), 3);
    auto* own = static_cast<gfx::BGPic*>(d.bgpicRecord);
    ASSERT_NE(own, nullptr);
    // The record must be reachable by handle, since the lookups below use that.
    EXPECT_NE(own->header.handle, nullptr);  // not the start-up's display 1: a handle
    EXPECT_EQ(gfx::readPixelColor(*own->current.bitmap, 7, 7), 0x102030u);
    DisplaySettings next = d.settings;
    next.fill.color = 0x405060;
    // Set by hand because no option table is read here; it marks the fill as new.
    next.fillChanged = true;
    ASSERT_EQ(setDisplayAttributes(d, next), ERR_NONE);
    // The same record is filled again, not replaced, so pointers to it stay good across the
    // change.
    EXPECT_EQ(d.bgpicRecord, own);
    EXPECT_EQ(gfx::readPixelColor(*own->current.bitmap, 7, 7), 0x405060u);
    EXPECT_EQ(gfx::findBGPic({0, own->header.handle}), own);
    ASSERT_EQ(changeDisplaySize(d, 16, 4, false), ERR_NONE);
    // One size is read from the current picture and the other from the logical one, so both must
    // follow the resize.
    EXPECT_EQ(own->current.width, 16);
    EXPECT_EQ(own->logical.height, 4);
    // Saved beforehand, because own points to a freed record once the display is gone.
    void* handle = own->header.handle;
    ASSERT_EQ(freeDisplay(d), ERR_NONE);
    EXPECT_EQ(gfx::findBGPic({0, handle}), nullptr);

    // Shown elsewhere, freed by the script: the display leaves it alone.
    Display& e = make(sized(8, 8), 4);
    auto* mine = static_cast<gfx::BGPic*>(e.bgpicRecord);
    auto other = std::make_unique<gfx::BGPic>();
    other->source = other->logical = other->current = {gfx::AllocBitmap(4, 4), nullptr, nullptr, 4, 4};
    // Taken before the move, which leaves other empty.
    gfx::BGPic* shownNow = other.get();
    gfx::linkBGPic(nullptr, std::move(other), {9, false});
    ASSERT_EQ(displayBGPic(e, *shownNow), ERR_NONE);
    // The display's own record goes while BGPic 9 is shown, so freeing the display must neither
    // free it again nor take BGPic 9 with it.
    gfx::freeBGPic(nullptr, mine);
    ASSERT_EQ(freeDisplay(e), ERR_NONE);
    EXPECT_EQ(gfx::findBGPic({9, nullptr}), shownNow);
    // The test linked this BGPic itself, so it also removes it, leaving nothing for later tests.
    gfx::freeBGPic(nullptr, shownNow);
}

// Each row gives the available size, the picture's size and the expected result, with margins in
// the order left, top, right, bottom. In the first, 1080 * 640 / 480 = 1440 columns, and half of
// the remaining 480 goes to each side. In the third, 641 * 480 / 640 = 480.75 is cut to 480,
// leaving 260 rows above and below.
TEST(ScaleSize, KeepProportions) {
    struct Case {
        int32_t aw, ah, pw, ph;
        bool keep;
        ScaleResult want;
    } cases[] = {
        {1920, 1080, 640, 480, true, {1440, 1080, 240, 0, 240, 0}},
        {1920, 1080, 640, 480, false, {1920, 1080, 0, 0, 0, 0}},
        {641, 1000, 640, 480, true, {641, 480, 0, 260, 0, 260}},  // wider than tall: full width
        {1921, 1080, 640, 480, true, {1440, 1080, 240, 0, 241, 0}},  // odd remainder goes right
    };
    for (const Case& c : cases) {
        ScaleResult r = computeScaleSize(c.aw, c.ah, c.pw, c.ph, c.keep);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
        EXPECT_EQ(r.marginLeft, c.want.marginLeft);
        EXPECT_EQ(r.marginTop, c.want.marginTop);
        EXPECT_EQ(r.marginRight, c.want.marginRight);
        EXPECT_EQ(r.marginBottom, c.want.marginBottom);
    }
}

// Edges are inclusive. From 9 to 11 only column 10 lies between, so the rectangles become one from
// 0 to 20; from 9 to 12 two columns do, and both stay. A merged rectangle isn't erased from the
// vector but marked by its left edge, so code walking the list must skip such entries.
TEST(DirtyRects, MergeWithinOnePixel) {
    std::vector<gfx::EdgeRect> touching{{0, 0, 9, 9}, {11, 0, 20, 9}};
    mergeDirtyRects(touching);
    EXPECT_EQ(touching[0].left, 0);
    EXPECT_EQ(touching[0].right, 20);
    EXPECT_EQ(touching[1].left, DirtyList::kDeletedEdge);

    std::vector<gfx::EdgeRect> apart{{0, 0, 9, 9}, {12, 0, 20, 9}};
    mergeDirtyRects(apart);
    EXPECT_EQ(apart[0].right, 9);
    EXPECT_EQ(apart[1].left, 12);
}

// Empty lists get defaults: a drag strip 15 high over the full width, and a size corner 10 wide at
// 320 - 10 = 310 and 200 - 10 = 190. Given regions are clipped into the picture instead.
TEST(DisplayRegions, DefaultsAndClipping) {
    DisplaySettings s;
    prepareRegions(s, 320, 200);
    ASSERT_EQ(s.dragRegions.size(), 1u);
    EXPECT_EQ(s.dragRegions[0].width, 320);
    EXPECT_EQ(s.dragRegions[0].height, 15);
    ASSERT_EQ(s.sizeRegions.size(), 1u);
    EXPECT_EQ(s.sizeRegions[0].x, 310);
    EXPECT_EQ(s.sizeRegions[0].y, 190);
    EXPECT_EQ(s.sizeRegions[0].width, 10);

    DisplaySettings big;
    // Starts beyond the right edge and above the top. The x of 500 becomes 319, which leaves a
    // width of 1; the y of -5 becomes 0, and the height is cut to 200.
    big.dragRegions.push_back({0, 500, -5, 1000, 1000});
    prepareRegions(big, 320, 200);
    EXPECT_EQ(big.dragRegions[0].x, 319);
    EXPECT_EQ(big.dragRegions[0].y, 0);
    EXPECT_EQ(big.dragRegions[0].width, 1);
    EXPECT_EQ(big.dragRegions[0].height, 200);
}

TEST_F(DisplayTest, FlipCopiesDirtyRectanglesOrEverything) {
    Display& d = make(sized(64, 48));
    ASSERT_EQ(openDisplay(d, true), ERR_NONE);
    ASSERT_EQ(beginDoubleBuffer(d, false), ERR_NONE);
    // A second begin is refused and leaves the running double buffer usable, as the drawing below
    // shows.
    EXPECT_EQ(beginDoubleBuffer(d, false), ERR_ENDDOUBLEBUFFER);
    drawRect(0, 0, 4, 4, 0xFFFFFF);
    // Columns 5 to 8 lie one column away from the first rectangle's 0 to 3, near enough to merge.
    drawRect(5, 0, 4, 4, 0xFFFFFF);
    EXPECT_EQ(shown(d).pixels[0], 0u);  // nothing shows before Flip
    int64_t before = shown(d).presentCount;
    ASSERT_EQ(flip(d, false), ERR_NONE);
    EXPECT_EQ(shown(d).presentCount - before, 1);  // the two were merged into one
    EXPECT_EQ(shown(d).pixels[6], 0xFFFFFFu);

    // A full list copies the whole drawing buffer in one piece.
    for (int i = 0; i < DirtyList::kCapacity + 5; ++i) d.dirty.add({0, 0, 0, 0});
    EXPECT_TRUE(d.dirty.full());
    // Written straight into the buffer, past the dirty list, so it can show only if everything is
    // copied.
    gfx::RECTFILL(d.drawBuffer.get(), 60, 40, 4, 8, 0x00FF00);  // not in the list
    before = shown(d).presentCount;
    ASSERT_EQ(flip(d, false), ERR_NONE);
    EXPECT_EQ(shown(d).presentCount - before, 1);
    EXPECT_EQ(shown(d).pixels[47 * 64 + 63], 0x00FF00u);
    EXPECT_EQ(d.dirty.count, 0);

    ASSERT_EQ(endDoubleBuffer(d), ERR_NONE);
    EXPECT_EQ(endDoubleBuffer(d), ERR_NODOUBLEBUFFER);
    // Ending double buffering leaves the last picture in the background, so later drawing goes on
    // from it.
    EXPECT_EQ(gfx::PixelToColor(d.background->format, gfx::loadPixel(d.background->row(47) + 63 * 4, 4)), 0x00FF00u);
}

// Each obstacle is set directly in the display's fields and taken away before the next, so every
// refusal is seen on its own.
TEST_F(DisplayTest, DoubleBufferRefusals) {
    Display& d = make(sized(32, 32));
    selectDisplay(d, false);
    d.sprites = 1;
    EXPECT_EQ(beginDoubleBuffer(d, false), ERR_NOSPRITES);
    d.sprites = 0;
    d.layersEnabled = true;
    EXPECT_EQ(beginDoubleBuffer(d, false), ERR_LAYERSOFF);
    d.layersEnabled = false;
    d.refreshMode = true;
    EXPECT_EQ(beginDoubleBuffer(d, false), ERR_BEGINREFRESH);
    d.refreshMode = false;
    gfx::OutputDevice brush;
    brush.kind = gfx::OUTPUT_BRUSH;
    gfx::setCurrentOutput(&brush);
    EXPECT_EQ(beginDoubleBuffer(d, false), ERR_SELECTBRUSH);
    EXPECT_EQ(beginRefresh(d, true), ERR_SELECTBRUSH);
    // Also takes the local brush output out of use before it goes out of scope.
    gfx::setCurrentOutput(&d.output);
    EXPECT_EQ(beginRefresh(d, false), ERR_NONE);  // no autoscale, no force: no effect
    EXPECT_FALSE(d.refreshMode);
    EXPECT_EQ(beginRefresh(d, true), ERR_NONE);
    // Refresh mode doesn't nest: a second begin is an error even when forced.
    EXPECT_EQ(beginRefresh(d, true), ERR_WRONGUSAGE);
}

// In refresh mode nothing reaches the window, neither drawing nor what
// refreshes the whole window (a redraw, a restored window, a new mode);
// EndRefresh shows everything once.
TEST_F(DisplayTest, RefreshBatchingShowsOnceAtTheEnd) {
    struct Case {
        const char* name;
        // What happens between drawing and EndRefresh; a plain function pointer is enough because
        // the lambdas capture nothing.
        void (*whole)(Display&);
    } cases[] = {
        {"drawing only", [](Display&) {}},
        {"full redraw", [](Display& d) { redrawDisplay(d); }},
        {"restored window", [](Display& d) {
             ASSERT_EQ(hideDisplay(d), ERR_NONE);
             ASSERT_EQ(showDisplay(d), ERR_NONE);
         }},
        {"window mode", [](Display& d) { ASSERT_EQ(changeDisplayMode(d, 1, 0, 0), ERR_NONE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplaySettings s = sized(32, 32);
        // Autoscaling is needed here: without it, the unforced beginRefresh below would have no
        // effect.
        s.flags = DISP_AUTOSCALE;
        s.scaleWidth = 64;
        s.scaleHeight = 64;
        Display& d = make(s);
        ASSERT_EQ(openDisplay(d, true), ERR_NONE);
        ASSERT_EQ(beginRefresh(d, false), ERR_NONE);
        int64_t before = shown(d).presentCount;
        // The last square covers pixels 4 and 5 both ways, so picture pixel 4,4 is white, and
        // doubled it is the window pixel 8,8 probed below.
        for (int i = 0; i < 5; ++i) drawRect(i, i, 2, 2, 0xFFFFFF);
        c.whole(d);
        EXPECT_EQ(shown(d).presentCount, before);
        EXPECT_EQ(shown(d).pixels[8 * 64 + 8], 0u);
        endRefresh(d);
        // Five drawings and the extra step together must make a single present.
        EXPECT_EQ(shown(d).presentCount, before + 1);
        EXPECT_EQ(shown(d).pixels[8 * 64 + 8], 0xFFFFFFu);  // pixel 4,4 scaled twice
        freeAllDisplays();
    }
}

// The limit starts at the screen's refresh rate, and 0 brings it back there. The fake clock makes
// the waits exact, so they can be compared in microseconds.
TEST_F(DisplayTest, FramePacing) {
    platform::nullWindows().setScreen(1920, 1080, 60);
    FramePacer p;
    p.init(platform::nullWindows());
    EXPECT_EQ(p.limit, 60);
    p.setLimit(25);
    EXPECT_EQ(p.limit, 25);
    p.setLimit(0);
    EXPECT_EQ(p.limit, 60);  // back to the refresh rate

    // A limit above the refresh rate: no blank wait, the rest of the period is slept.
    p.setLimit(100);
    // This first wait starts the period. At 100 frames a period lasts 1,000,000 / 100 = 10,000
    // microseconds; 4,000 pass, so the next wait sleeps the other 6,000.
    p.vwait(platform::nullWindows());
    clock.advanceMicros(4000);
    int64_t waits = platform::nullWindows().verticalBlankWaits();
    int64_t start = clock.monotonicMicros();
    p.vwait(platform::nullWindows());
    EXPECT_EQ(clock.monotonicMicros() - start, 6000);
    EXPECT_EQ(platform::nullWindows().verticalBlankWaits(), waits);

    // Without a limit VWait waits for the next blank only.
    p.setLimit(0);
    start = clock.monotonicMicros();
    p.vwait(platform::nullWindows());
    EXPECT_GT(clock.monotonicMicros(), start);
    // A blank is at most one refresh period away, 1,000,000 / 60 = 16,666 microseconds.
    EXPECT_LE(clock.monotonicMicros() - start, 1'000'000 / 60);
    EXPECT_EQ(platform::nullWindows().verticalBlankWaits(), waits + 1);
}

// Walks a display through its states, checking that each step is refused when repeated or out of
// order. A refused opening leaves the display closed, and an open display must be closed before it
// can be freed.
TEST_F(DisplayTest, OpeningAndFreeingRefusals) {
    platform::nullWindows().setScreen(800, 600, 60);
    Display& big = make(sized(1000, 500), 3);
    EXPECT_EQ(openDisplay(big, false), ERR_DISPLAYSIZE);
    EXPECT_EQ(big.state, DISPSTATE_CLOSED);
    Display& d = make(sized(100, 100), 2);
    ASSERT_EQ(openDisplay(d, true), ERR_NONE);
    EXPECT_EQ(openDisplay(d, true), ERR_WRONGUSAGE);
    // (800 - 100) / 2 = 350.
    EXPECT_EQ(shown(d).spec.x, 350);  // centred on the screen
    EXPECT_EQ(freeDisplay(d), ERR_FREEADISPLAY);
    EXPECT_EQ(hideDisplay(d), ERR_NONE);
    EXPECT_EQ(hideDisplay(d), ERR_WRONGUSAGE);
    EXPECT_EQ(showDisplay(d), ERR_NONE);
    EXPECT_EQ(closeDisplay(d), ERR_NONE);
    EXPECT_EQ(closeDisplay(d), ERR_WRONGUSAGE);
    // Even a closed display can't be freed while the count of async draw objects using it isn't 0.
    big.asyncDrawObjects = 1;
    EXPECT_EQ(freeDisplay(big), ERR_ADFFREEDISP);
    big.asyncDrawObjects = 0;
    EXPECT_EQ(freeDisplay(big), ERR_NONE);
}

// 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so the size must be computed wider for the
// refusal to work. The failed creation must also leave no display registered under number 5.
TEST_F(DisplayTest, HugeSizesAreRefusedByTheAllocator) {
    Display* d = nullptr;
    EXPECT_EQ(createDisplay({5, false}, sized(65536, 65536), d), ERR_MEM);
    EXPECT_EQ(findDisplayById(5), nullptr);
}

// The text is 254 + 4 = 258 bytes long. A cut that would fall inside the first two-byte character
// moves back to its start, which leaves 254 bytes; text within the limit comes back unchanged.
TEST(DisplayText, CutsWithoutSplittingCharacters) {
    std::string title(254, 'a');
    title += "\xC3\xA9\xC3\xA9";  // two two-byte characters across the limit
    EXPECT_EQ(cutText(title, kMaxTitle).size(), 254u);
    EXPECT_EQ(cutText("short", kMaxTitle), "short");
}

}  // namespace
}  // namespace disp
