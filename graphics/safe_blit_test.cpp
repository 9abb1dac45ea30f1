// SAFEBLT: clipping, clip regions (boxes and shapes), the hooks for sprites,
// redraw and refresh, the display buffers and the mirroring into selected
// planes; the primitives' null-destination lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/blit.h"
#include "graphics/output.h"
#include "graphics/plane_ops.h"

namespace gfx {
namespace {

// Source pixels encode their own position: 0x00YYXX.
std::unique_ptr<Bitmap> numbered(int32_t w, int32_t h) {
    auto b = AllocBitmap(w, h, PF_ARGB32);
    // Row and column take one byte each, which is unambiguous up to 256 pixels a side. Column 10
    // of row 0 is 0x000A.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) storePixel(b->row(y) + x * 4, 4, static_cast<uint32_t>(y << 8 | x));
    return b;
}
// Four bytes per pixel: valid for the PF_ARGB32 bitmaps used in these tests.
uint32_t at(const Bitmap& b, int32_t x, int32_t y) { return loadPixel(b.row(y) + x * 4, 4); }
// Uses a third byte that numbered() never sets, so a drawn pixel cannot be mistaken for an
// untouched one.
constexpr uint32_t kBlank = 0xEEEEEE;

// Gives each test a blank 50 × 40 brush as the current output. Output, draw state and hooks are
// global, so SetUp and TearDown put them into a known state around every test.
class SafeBltTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = AllocBitmap(50, 40, PF_ARGB32);
        RECTFILL(target.get(), 0, 0, 50, 40, kBlank);
        output.kind = OUTPUT_BRUSH;
        output.bitmap = target.get();
        output.width = 50;
        output.height = 40;
        setCurrentOutput(&output);
        drawState() = DrawState{};
    }
    void TearDown() override {
        // The output is a member of the fixture and is about to be destroyed; the global pointer
        // must go first.
        setCurrentOutput(nullptr);
        setBlitHooks({});
        drawState() = DrawState{};
    }
    // Columns/rows of the target that changed.
    int changed() const {
        // Counts by comparison with the blank colour, so drawing twice on a pixel counts once.
        int n = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 50; ++x) n += at(*target, x, y) != kBlank;
        return n;
    }

    std::unique_ptr<Bitmap> target;
    OutputDevice output;
};

TEST_F(SafeBltTest, ClippingCases) {
    struct Case {
        const char* name;
        int32_t sx, sy, dx, dy, w, h;
        int32_t firstX, firstY;      // where the first drawn pixel lands
        uint32_t firstPixel;         // and which source pixel it is
        int pixels;                  // how many pixels change
    };
    // The counts follow from the cuts. For y = -3 with 5 rows, 2 rows remain and start at source
    // (2, 3), which is 0x0302. From column 28 of a 30-wide source 2 columns remain. At (45, 38)
    // the 50 × 40 target leaves 5 × 2 = 10 pixels.
    const Case cases[] = {
        {"inside", 0, 0, 5, 6, 3, 2, 5, 6, 0x0000, 6},
        {"destination x of -10, width 30: 20 columns from column 10", 0, 0, -10, 0, 30, 1, 0, 0, 0x000A, 20},
        {"negative destination y", 2, 0, 0, -3, 1, 5, 0, 0, 0x0302, 2},
        {"cut to the source", 28, 0, 0, 0, 10, 1, 0, 0, 0x001C, 2},
        {"cut to the destination", 0, 0, 45, 38, 10, 10, 45, 38, 0x0000, 10},
        {"negative source x draws nothing", -1, 0, 0, 0, 5, 5, 0, 0, 0, 0},
        {"negative source y draws nothing", 0, -1, 0, 0, 5, 5, 0, 0, 0, 0},
        {"wholly outside", 0, 0, 50, 0, 5, 5, 0, 0, 0, 0},
        {"zero width", 0, 0, 0, 0, 0, 5, 0, 0, 0, 0},
    };
    auto src = numbered(30, 20);
    for (const Case& c : cases) {
        // Blanked again before every case, so that changed() counts this blit alone.
        RECTFILL(target.get(), 0, 0, 50, 40, kBlank);
        SAFEBLT({.src = src.get(), .sx = c.sx, .sy = c.sy, .dx = c.dx, .dy = c.dy, .width = c.w, .height = c.h});
        EXPECT_EQ(changed(), c.pixels) << c.name;
        // Cases that draw nothing have no first pixel to compare.
        if (c.pixels) {
            EXPECT_EQ(at(*target, c.firstX, c.firstY), c.firstPixel) << c.name;
        }
    }
}

TEST_F(SafeBltTest, BoxRegionLimitsTheBlitUnlessNoClip) {
    ClipRegion region;
    ASSERT_EQ(makeBoxRegion(region, 10, 10, 5, 4), 0);
    activateClipRegion(output, &region);
    auto src = numbered(30, 20);
    SAFEBLT({.src = src.get(), .dx = 8, .dy = 9, .width = 30, .height = 20});
    // The region is 5 × 4, so 20 pixels change. Starting at (8, 9) loses two columns and one row,
    // which is why (10, 10) shows source pixel (2, 1).
    EXPECT_EQ(changed(), 20);
    EXPECT_EQ(at(*target, 10, 10), 0x0102u) << "cut at the left and top edge shifts the source start";
    // Column 15 is the first one right of the region, which covers 10 to 14.
    EXPECT_EQ(at(*target, 15, 10), kBlank);
    SAFEBLT({.src = src.get(), .dx = 0, .dy = 0, .width = 30, .height = 20, .flags = SB_NOCLIP});
    // 30 × 20 = 600. The new area covers the 20 pixels drawn before, so they add nothing.
    EXPECT_EQ(changed(), 600);
    // The region is a local and is taken off the output while both still exist.
    activateClipRegion(output, nullptr);
}

TEST_F(SafeBltTest, ShapedRegionKeepsPixelsOutsideTheShape) {
    auto shape = AllocMask(4, 1, true);
    shape->setBit(1, 0, true);
    shape->setBit(3, 0, true);
    ClipRegion region;
    // The shape's column 0 sits at output column 2, so its set bits 1 and 3 open output columns 3
    // and 5.
    ASSERT_EQ(makeShapeRegion(region, *shape, 2, 0), 0);
    activateClipRegion(output, &region);
    auto src = numbered(10, 1);
    SAFEBLT({.src = src.get(), .width = 10, .height = 1});
    EXPECT_EQ(at(*target, 2, 0), kBlank);
    // Clipping starts the source at column 2 as well, so the pixel number equals the output
    // column.
    EXPECT_EQ(at(*target, 3, 0), 3u);
    EXPECT_EQ(at(*target, 4, 0), kBlank);
    EXPECT_EQ(at(*target, 5, 0), 5u);
    // Column 6 lies past the region's end (2 + 4), so it is the box and not the shape that blocks
    // it.
    EXPECT_EQ(at(*target, 6, 0), kBlank);
    activateClipRegion(output, nullptr);
}

TEST_F(SafeBltTest, FreedRegionLeavesTheOutput) {
    // Held by pointer so that the region can be destroyed while the output is still there.
    auto region = std::make_unique<ClipRegion>();
    ASSERT_EQ(makeBoxRegion(*region, 0, 0, 5, 5), 0);
    activateClipRegion(output, region.get());
    // The right text margin follows the region: its last column, 0 + 5 - 1.
    EXPECT_EQ(output.textMarginRight, 4);
    region.reset();
    // The region's destructor has to take it off the output, or the next blit would read freed
    // memory.
    EXPECT_EQ(output.clip, nullptr);
}

TEST_F(SafeBltTest, OutputGoneBeforeItsRegion) {
    ClipRegion region;
    ASSERT_EQ(makeBoxRegion(region, 0, 0, 5, 5), 0);
    {
        OutputDevice other;
        other.width = 10;
        activateClipRegion(other, &region);
        // One region may be active on two outputs at once, and it keeps a list of them.
        activateClipRegion(output, &region);
        EXPECT_EQ(region.activeOn.size(), 2u);
    }
    // The inner output left the list when it was destroyed at the end of the block; the other
    // entry is untouched.
    EXPECT_EQ(region.activeOn, std::vector<OutputDevice*>{&output});
    activateClipRegion(output, nullptr);
}

TEST_F(SafeBltTest, RegionsAreCutAtTheOrigin) {
    ClipRegion box;
    // The part left of or above the origin is cut away: -10 + 11 = 1 column and -2 + 3 = 1 row
    // remain.
    EXPECT_EQ(makeBoxRegion(box, -10, -2, 11, 3), 0);
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.width, 1);
    EXPECT_EQ(box.height, 1);
    // -10 + 10 = 0 leaves no column, so the maker refuses the region instead of storing an empty
    // one.
    EXPECT_NE(makeBoxRegion(box, -10, 0, 10, 3), 0) << "x + width < 1";
    EXPECT_NE(makeBoxRegion(box, 0, -3, 10, 3), 0) << "y + height < 1";
    auto shape = AllocMask(6, 2, true);
    shape->setBit(4, 1, true);
    ClipRegion shaped;
    // Three columns and one row of the 6 × 2 shape fall off, leaving 3 × 1. The bits move along:
    // (4, 1) becomes (1, 0).
    ASSERT_EQ(makeShapeRegion(shaped, *shape, -3, -1), 0);
    EXPECT_EQ(shaped.width, 3);
    EXPECT_EQ(shaped.height, 1);
    EXPECT_TRUE(shaped.shape->bit(1, 0));
    EXPECT_FALSE(shaped.shape->bit(0, 0));
}

// Selected planes follow every blit; the mode depends on the source.
TEST_F(SafeBltTest, MirroringIntoSelectedMask) {
    auto mask = AllocMask(50, 40, true);
    output.selectedMask = mask.get();
    auto src = numbered(4, 1);
    // A source without a mask counts as fully visible, so AND leaves the covered bits as they
    // were: bit 1 stays set and bit 0 stays clear.
    drawState().maskMode = MASKAND;
    mask->setBit(1, 0, true);
    SAFEBLT({.src = src.get(), .width = 4, .height = 1});
    EXPECT_TRUE(mask->bit(1, 0)) << "MASKAND with an unmasked source leaves the mask";
    EXPECT_FALSE(mask->bit(0, 0));
    drawState().maskMode = MASKVISIBLE;
    SAFEBLT({.src = src.get(), .width = 4, .height = 1});
    // Bits 0 to 3 are covered and set; bit 4 is the first one outside the blit.
    EXPECT_TRUE(mask->bit(0, 0) && mask->bit(3, 0) && !mask->bit(4, 0));
    auto srcMask = AllocMask(4, 1, true);
    srcMask->setBit(2, 0, true);
    // Clears the selected mask where the source mask is visible. Only source bit 2 is set, so bit
    // 2 goes and bit 3 keeps its value from the blit before.
    drawState().maskMode = MASKINVISIBLE;
    SAFEBLT({.src = src.get(), .width = 4, .height = 1, .mask = srcMask.get()});
    EXPECT_FALSE(mask->bit(2, 0));
    EXPECT_TRUE(mask->bit(3, 0));
    SAFEBLT({.src = src.get(), .width = 4, .height = 1, .flags = SB_COLORONLY, .mask = srcMask.get()});
    EXPECT_FALSE(mask->bit(2, 0)) << "colour-only leaves the planes";
    // The mask is local to the test while the output belongs to the fixture, so the pointer is
    // dropped here.
    output.selectedMask = nullptr;
}

TEST_F(SafeBltTest, MirroringIntoSelectedAlphaUsesTheIntensity) {
    auto alpha = AllocAlphaChannel(50, 40, true);
    output.selectedAlpha = alpha.get();
    auto src = numbered(2, 1);
    SAFEBLT({.src = src.get(), .width = 2, .height = 1});
    // A source without alpha fills the covered area with the intensity from the draw state.
    EXPECT_EQ(alpha->row(0)[0], 128) << "initial intensity";
    drawState().alphaIntensity = kVanillaCopy;
    auto srcAlpha = AllocAlphaChannel(2, 1, true);
    srcAlpha->row(0)[1] = 90;
    SAFEBLT({.src = src.get(), .width = 2, .height = 1, .alpha = srcAlpha.get()});
    // The 128 from the first blit is replaced, even by a source value of 0.
    EXPECT_EQ(alpha->row(0)[0], 0) << "vanilla copy: mode 0";
    EXPECT_EQ(alpha->row(0)[1], 90);
    drawState().alphaIntensity = 30;
    SAFEBLT({.src = src.get(), .width = 2, .height = 1, .alpha = srcAlpha.get()});
    EXPECT_EQ(alpha->row(0)[0], 0) << "mode 6 keeps where the source is 0";
    // The source value is 90, but with an intensity set only the question of zero or not matters;
    // the intensity itself is written.
    EXPECT_EQ(alpha->row(0)[1], 30);
    output.selectedAlpha = nullptr;
}

TEST_F(SafeBltTest, MaskOutputChangesOnlyItsPlane) {
    auto mask = AllocMask(50, 40, true);
    output.kind = OUTPUT_MASK;
    // A mask output has no colour plane. A primitive called with this null target would print its
    // diagnostic, so the empty error stream below shows that none was called.
    output.bitmap = nullptr;
    output.selectedMask = mask.get();
    auto src = numbered(3, 3);
    ::testing::internal::CaptureStderr();
    SAFEBLT({.src = src.get(), .width = 3, .height = 3});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(mask->bit(2, 2));
    // The fixture's bitmap is no longer attached to the output and must stay blank.
    EXPECT_EQ(changed(), 0);
}

// The hooks record the calls of the sprite, redraw and refresh steps.
std::vector<std::string> gCalls;
// The answer the sprite hook gives; tests set it before they blit.
bool gSprite = false;
// The hooks capture nothing and write to gCalls, so the order of entries is the order in which
// SAFEBLT called them.
BlitHooks recordingHooks() {
    BlitHooks h;
    h.spriteOverlaps = [](OutputDevice&, const Bitmap*, const EdgeRect& r) {
        // Edges are inclusive and already clipped: a 4 × 4 blit at (1, 2) is recorded as 1,2-4,5.
        gCalls.push_back("sprites? " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" +
                         std::to_string(r.right) + "," + std::to_string(r.bottom));
        return gSprite;
    };
    h.redraw = [](OutputDevice&, const EdgeRect&, RedrawPart part) {
        gCalls.push_back(part == RedrawPart::All ? "redraw all" : part == RedrawPart::WithoutSprites ? "redraw no sprites"
                                                                                                    : "redraw sprites");
    };
    h.refresh = [](OutputDevice& out, Bitmap& from, const EdgeRect&) {
        // Buffers are told apart by address, which works because the display fixture allocates
        // them separately.
        gCalls.push_back(&from == out.frontBuffer ? "refresh from front" : &from == out.backgroundBuffer ? "refresh from background" : "refresh from ?");
    };
    return h;
}

// Turns the brush output of the base fixture into a display with separate front and background
// buffers. The base target is then attached to nothing, so a change in it means that a blit went
// to the wrong place.
class DisplayBltTest : public SafeBltTest {
protected:
    void SetUp() override {
        // Must run first: it fills in the output whose kind and bitmap are replaced below.
        SafeBltTest::SetUp();
        background = AllocBitmap(50, 40, PF_ARGB32);
        front = AllocBitmap(50, 40, PF_ARGB32);
        output.kind = OUTPUT_DISPLAY;
        output.backgroundBuffer = background.get();
        output.frontBuffer = front.get();
        output.bitmap = front.get();  // a display's window copy is its front buffer
        setBlitHooks(recordingHooks());
        // The record and the sprite answer are globals and would otherwise carry over from the
        // test before.
        gCalls.clear();
        gSprite = false;
    }
    std::unique_ptr<Bitmap> background, front;
    std::unique_ptr<Bitmap> src = numbered(4, 4);
};

TEST_F(DisplayBltTest, WhereTheHooksAreCalled) {
    struct Case {
        const char* name;
        bool sprite, layers;
        uint32_t flags;
        std::vector<std::string> calls;
    };
    // Each list is the complete expected sequence, so an extra call or a different order fails as
    // well. A missing sprite entry means that the check was skipped, not that it found nothing.
    const Case cases[] = {
        {"straight to the window", false, false, 0, {"sprites? 1,2-4,5", "refresh from front"}},
        {"straight, without refresh", false, false, SB_NOREFRESH, {"sprites? 1,2-4,5"}},
        {"background flag, layers off", false, false, SB_BACKGROUND, {"sprites? 1,2-4,5", "refresh from background"}},
        {"background without refresh", false, false, SB_BACKGROUND | SB_NOREFRESH, {"sprites? 1,2-4,5"}},
        {"layers on, compose", false, true, SB_LAYERCOMPOSE,
         {"sprites? 1,2-4,5", "redraw all", "refresh from front"}},
        {"forced background with layers", false, true, SB_FORCEDBACKGROUND,
         {"sprites? 1,2-4,5", "refresh from background"}},
        {"sprite hit", true, false, 0,
         {"sprites? 1,2-4,5", "redraw no sprites", "redraw sprites", "refresh from front"}},
        {"sprite hit, background flag", true, false, SB_BACKGROUND,
         {"sprites? 1,2-4,5", "redraw all", "refresh from front"}},
        {"no sprite check", true, false, SB_NOSPRITECHECK, {"refresh from front"}},
    };
    for (const Case& c : cases) {
        gCalls.clear();
        gSprite = c.sprite;
        // Set for every case, because the output is shared by all of them.
        output.layersOn = c.layers;
        SAFEBLT({.src = src.get(), .dx = 1, .dy = 2, .width = 4, .height = 4, .flags = c.flags});
        EXPECT_EQ(gCalls, c.calls) << c.name;
    }
}

TEST_F(DisplayBltTest, BuffersChosenByFlags) {
    // Source pixel (0, 0) is 0, and it has to arrive in column 1 of the background buffer.
    SAFEBLT({.src = src.get(), .dx = 1, .width = 1, .height = 1, .flags = SB_BACKGROUND});
    EXPECT_EQ(at(*background, 1, 0), 0u);
    EXPECT_EQ(at(*target, 1, 0), kBlank);
    gSprite = true;
    // Starts at source column 1, so the value 1 is expected at destination column 2.
    SAFEBLT({.src = src.get(), .sx = 1, .dx = 2, .width = 1, .height = 1});
    EXPECT_EQ(at(*front, 2, 0), 1u) << "under a sprite the blit goes into the front buffer";
    EXPECT_EQ(at(*target, 2, 0), kBlank);
}

TEST(SafeBltNoOutput, DiagnosticOrFallback) {
    // Written without the fixture, because its SetUp would make an output current.
    setCurrentOutput(nullptr);
    auto src = numbered(2, 2);
    auto dst = AllocBitmap(2, 2, PF_ARGB32);
    ::testing::internal::CaptureStderr();
    // A valid destination does not help here: without colour-only the call prints its line and
    // returns before drawing.
    SAFEBLT({.src = src.get(), .dst = dst.get(), .width = 2, .height = 2});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR! SAFEBLT() CALLED WITH DISPLAY=NULL!\n");
    SAFEBLT({.src = src.get(), .dst = dst.get(), .width = 2, .height = 2, .flags = SB_COLORONLY});
    // The last of the 2 × 2 pixels, row 1 and column 1, proves that the whole rectangle was
    // copied.
    EXPECT_EQ(at(*dst, 1, 1), 0x0101u) << "colour-only runs on the fallback output";
}

TEST(PrimitivesWithoutDestination, PrintTheirLine) {
    auto src = numbered(2, 2);
    auto mask = AllocMask(2, 2, false);
    auto alpha = AllocAlphaChannel(2, 2, false);
    ::testing::internal::CaptureStderr();
    BLTBITMAP(src.get(), 0, 0, nullptr, 0, 0, 1, 1);
    BLTMASK(src.get(), 0, 0, mask.get(), nullptr, 0, 0, 1, 1);
    BLTALPHABITMAP(src.get(), 0, 0, alpha.get(), nullptr, 0, 0, 1, 1);
    // The blit description is left at its defaults, so the missing destination has to be noticed
    // before its planes are needed.
    BLTALPHACHANNEL({}, nullptr, 0, 0, 1, 1);
    BLTTEMPLATE(mask.get(), 0, 0, 0, nullptr, 0, 0, 1, 1);
    RECTFILL(nullptr, 0, 0, 1, 1, 0);
    // One capture spans all six calls, so the order of the lines is checked along with their text.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR! BLTBITMAP() CALLED WITH DST=NULL!\n"
              "ERROR! BLTMASK() CALLED WITH DST=NULL!\n"
              "ERROR! BLTALPHABITMAP() CALLED WITH DST=NULL!\n"
              "ERROR! BLTALPHACHANNEL() CALLED WITH DST=NULL!\n"
              "ERROR! BLTTEMPLATE() CALLED WITH DST=NULL!\n"
              "ERROR! RECTFILL() CALLED WITH DST=NULL!\n");
}

}  // namespace
}  // namespace gfx
