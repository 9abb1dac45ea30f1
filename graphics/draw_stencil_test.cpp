// The solid-colour stencil against what a strip of the colour blitted
// through the same mask with SAFEBLT gives, and the outputs it leaves to
// SAFEBLT.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/blit_kernels.h"
#include "graphics/draw_stencil.h"
#include "graphics/output.h"

namespace gfx {
namespace {

// Draws the same generated mask into two equal brush targets, once with stencilSolidMask and once
// as a colour strip through SAFEBLT, and demands identical pixels. A second test holds single rows
// against the reference kernel, and a third checks that refused cases return false and leave the
// target as it was. The current output is process-wide and stencilSolidMask refuses any other, so
// the tests select a target before drawing and deselect it before it is destroyed.
constexpr uint32_t kInk = 0x3060A0, kPaper = 0x102030;

// Long set runs, clear stretches and ragged bytes, as filled shapes give.
std::unique_ptr<Mask> shapeLikeMask(int32_t w, int32_t h, uint32_t seed) {
    auto mask = AllocMask(w, h, true);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y) {
        if (y % 37 > 30) continue;  // whole bands without coverage
        int32_t a = static_cast<int32_t>(rng() % w), b = static_cast<int32_t>(rng() % w);
        // Pixel x is bit 0x80 >> (x & 7) of byte x >> 3, most significant bit first: x = 10 sets
        // 0x20 in byte 1.
        for (int32_t x = std::min(a, b); x <= std::max(a, b); ++x) mask->row(y)[x >> 3] |= 0x80 >> (x & 7);
        for (int k = 0; k < 3; ++k) {
            int32_t x = static_cast<int32_t>(rng() % w);
            // XOR punches a hole inside the run or sets a speck outside it, which gives bytes that
            // are neither 0 nor 0xFF. The same x drawn twice cancels out.
            mask->row(y)[x >> 3] ^= 0x80 >> (x & 7);
        }
    }
    return mask;
}

// The output only borrows the bitmap that the Target owns, so it must not stay the current output
// after the Target is gone.
struct Target {
    std::unique_ptr<Bitmap> bitmap;
    OutputDevice output;
    explicit Target(PixelFormat format) {
        bitmap = AllocBitmap(120, 90, format);
        RECTFILL(bitmap.get(), 0, 0, 120, 90, kPaper);
        // For a brush the stencil writes straight into output.bitmap; an unlayered display would
        // need a background buffer.
        output.kind = OUTPUT_BRUSH;
        output.bitmap = bitmap.get();
        output.width = 120, output.height = 90;
    }
};

// What the shape renderer did before: a strip of the colour, one SAFEBLT per band.
void stripThroughSafeBlt(const Mask& mask, int32_t x, int32_t y, PixelFormat format, int32_t bandRows) {
    // One band high is enough: the strip is a single colour, so it is reused for every band.
    auto strip = AllocBitmap(mask.width, bandRows, format);
    RECTFILL(strip.get(), 0, 0, strip->width, strip->height, kInk);
    for (int32_t top = 0; top < mask.height; top += bandRows) {
        // The last band may be shorter: 70 rows in bands of 32 give 32, 32 and 6.
        int32_t rows = std::min(bandRows, mask.height - top);
        auto view = borrowMask(const_cast<uint8_t*>(mask.row(top)), mask.width, rows, mask.bytesPerRow);
        SafeBltArgs a;
        a.src = strip.get();
        a.dx = x, a.dy = y + top, a.width = mask.width, a.height = rows;
        a.flags = SB_BACKGROUND;
        a.mask = view.get();
        SAFEBLT(a);
    }
}

// Expects equal sizes and formats, as only those of a are used. Bytes past the last pixel of a row
// are not compared.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    for (int32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<size_t>(a.width) * a.bytesPerPixel) != 0) return false;
    return true;
}

TEST(DrawStencil, EqualsTheStripThroughSafeBlt) {
    struct Case {
        const char* what;
        int32_t x, y, w, h;
        bool clipRegion;
        PixelFormat format;
    } cases[] = {
        {"inside", 10, 7, 77, 64, false, PF_ARGB32},
        {"over the left and top edges", -13, -21, 90, 70, false, PF_ARGB32},
        {"over the right and bottom edges", 60, 50, 101, 65, false, PF_ARGB32},
        {"cut by a clip region at odd columns", 3, 2, 110, 80, true, PF_ARGB32},
        {"two-byte pixels", 5, 5, 99, 70, true, PF_RGB16},
        {"three-byte pixels", -3, 9, 64, 60, false, PF_RGB24},
    };
    for (const Case& c : cases) {
        // The seed comes from the size, so a failing case gets the same mask on the next run.
        auto mask = shapeLikeMask(c.w, c.h, static_cast<uint32_t>(c.w * 31 + c.h));
        ClipRegion region;
        // Covers columns 11 to 103 and rows 5 to 75. A mask placed at x = 5 loses 6 columns on the
        // left, so its rows start in the middle of a mask byte; at x = 3 it loses 8 and they start
        // on a byte boundary.
        region.x = 11, region.y = 5, region.width = 93, region.height = 71;
        Target ours(c.format), theirs(c.format);
        for (Target* t : {&ours, &theirs}) {
            if (c.clipRegion) t->output.clip = &region;
        }
        setCurrentOutput(&ours.output);
        ASSERT_TRUE(stencilSolidMask(ours.output, *mask, c.x, c.y, kInk, 32)) << c.what;
        // SafeBltArgs is given no output, so the strip goes to whichever output is current.
        setCurrentOutput(&theirs.output);
        stripThroughSafeBlt(*mask, c.x, c.y, c.format, 32);
        EXPECT_TRUE(samePixels(*ours.bitmap, *theirs.bitmap)) << c.what;
        // Two untouched targets would also be equal; this shows that something was drawn.
        EXPECT_FALSE(samePixels(*ours.bitmap, *Target(c.format).bitmap)) << c.what << ": nothing drawn";
        ours.output.clip = theirs.output.clip = nullptr;
        setCurrentOutput(nullptr);
    }
}

TEST(DrawStencil, RowRunsEqualTheStencilKernelAtEveryBitOffset) {
    std::mt19937 rng(3);
    // 40 bytes hold 320 bits, enough for the furthest read: offset 15 plus width 300 ends at bit
    // 315.
    std::vector<uint8_t> row(40);
    for (uint8_t& b : row) {
        // About a quarter of the bytes are clear, a quarter are full and the rest random, so the
        // clear, full and ragged paths all get work.
        uint32_t r = rng() % 4;
        b = r == 0 ? 0 : r == 1 ? 0xFF : static_cast<uint8_t>(rng());
    }
    // Offsets 8 to 15 repeat the positions within a byte, but with a whole byte to skip first.
    for (int32_t bit0 = 0; bit0 < 16; ++bit0)
        for (int32_t width : {1, 7, 8, 9, 63, 200, 300}) {
            // Both start from the same value, which is not the ink, so a pixel written by one side
            // alone shows up.
            std::vector<uint32_t> a(width, 7), b(width, 7);
            stencilRowRuns(PF_ARGB32, row.data(), bit0, kInk, reinterpret_cast<uint8_t*>(a.data()), width);
            referenceKernels().stencil(PF_ARGB32, row.data(), bit0, kInk, reinterpret_cast<uint8_t*>(b.data()), width);
            EXPECT_EQ(a, b) << "bit0 " << bit0 << " width " << width;
        }
}

TEST(DrawStencil, LeavesToSafeBltWhatNeedsMoreThanAColour) {
    auto mask = shapeLikeMask(40, 40, 1);
    Target t(PF_ARGB32);
    auto selected = AllocMask(120, 90, true);
    ClipRegion shaped;
    shaped.x = 0, shaped.y = 0, shaped.width = 120, shaped.height = 90;
    // The shape's mere presence must cause the refusal: the rectangle around it covers the whole
    // target.
    shaped.shape = AllocMask(120, 90, true);
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the mask and the region
        // are passed in.
        void (*prepare)(OutputDevice&, Mask*, ClipRegion*);
    } cases[] = {
        {"not the current output", [](OutputDevice&, Mask*, ClipRegion*) { setCurrentOutput(nullptr); }},
        {"a selected mask", [](OutputDevice& o, Mask* m, ClipRegion*) { o.selectedMask = m; }},
        {"a shaped clip region", [](OutputDevice& o, Mask*, ClipRegion* r) { o.clip = r; }},
        {"a mask output", [](OutputDevice& o, Mask*, ClipRegion*) { o.kind = OUTPUT_MASK; }},
    };
    for (const Case& c : cases) {
        // A new target for each case, so that one case's setting cannot cause the next one's
        // refusal.
        Target fresh(PF_ARGB32);
        setCurrentOutput(&fresh.output);
        c.prepare(fresh.output, selected.get(), &shaped);
        EXPECT_FALSE(stencilSolidMask(fresh.output, *mask, 0, 0, kInk, 32)) << c.what;
        Target untouched(PF_ARGB32);
        EXPECT_TRUE(samePixels(*fresh.bitmap, *untouched.bitmap)) << c.what;
        fresh.output.clip = nullptr;
        setCurrentOutput(nullptr);
    }
}

}  // namespace
}  // namespace gfx
