// The blit primitives and SAFEBLT on whole bitmaps: pinned results, and the
// fast path against the reference in every format under random rectangles,
// clip regions, flags and selected planes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/blit_kernels.h"
#include "graphics/output.h"

namespace gfx {
namespace {

// Fills the whole allocation, including any padding and unused bytes, so the later byte comparison
// starts from known contents everywhere.
std::unique_ptr<Bitmap> randomBitmap(std::mt19937& rng, PixelFormat f, int32_t w, int32_t h) {
    auto b = AllocBitmap(w, h, f);
    for (uint64_t i = 0; i < b->byteSize; ++i) b->pixels[i] = static_cast<uint8_t>(rng());
    return b;
}

std::unique_ptr<AlphaChannel> randomAlpha(std::mt19937& rng, int32_t w, int32_t h) {
    auto a = AllocAlphaChannel(w, h, true);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t r = rng();
            // A quarter of the bytes are random. The rest are 255 or 0 in equal parts, so the two
            // shortcuts of the blend come up as often as real blending.
            a->row(y)[x] = (r & 3) == 0 ? static_cast<uint8_t>(r >> 8) : ((r & 4) ? 255 : 0);
        }
    return a;
}

// About a third of the bytes are 0xFF, which mixes solid runs of eight pixels with random
// patterns.
std::unique_ptr<Mask> randomMask(std::mt19937& rng, int32_t w, int32_t h) {
    auto m = AllocMask(w, h, true);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t i = 0; i < m->bytesPerRow; ++i) m->row(y)[i] = static_cast<uint8_t>(rng() % 3 ? rng() : 0xFF);
    return m;
}

std::vector<uint8_t> bytesOf(const Bitmap& b) { return {b.pixels, b.pixels + b.byteSize}; }

TEST(Primitives, CopyOntoItselfMovesRowsIntact) {
    auto b = AllocBitmap(8, 8, PF_RGB16);
    // Each pixel holds its own number, y × 8 + x, so a value found later tells where it came from.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) storePixel(b->row(y) + 2 * x, 2, static_cast<uint32_t>(y * 8 + x));
    // Rows have to be moved from the bottom up here. Going down from the top, row 5 would already
    // hold older rows when it is copied to row 7, and pixel (7, 7) would read 12 instead of 46.
    BLTBITMAP(b.get(), 0, 0, b.get(), 1, 2, 7, 6);  // down and right, overlapping
    EXPECT_EQ(loadPixel(b->row(7) + 2 * 7, 2), 5u * 8 + 6);
    EXPECT_EQ(loadPixel(b->row(2) + 2 * 1, 2), 0u);
    // The opposite shift needs the opposite row order: pixel (6, 5) gets its 46 back from (7, 7).
    BLTBITMAP(b.get(), 1, 2, b.get(), 0, 0, 7, 6);  // and back up
    EXPECT_EQ(loadPixel(b->row(0), 2), 0u);
    EXPECT_EQ(loadPixel(b->row(5) + 2 * 6, 2), 5u * 8 + 6);
}

TEST(Primitives, RefusedLocksSkipTheBlit) {
    auto src = AllocBitmap(2, 2, PF_ARGB32);
    RECTFILL(src.get(), 0, 0, 2, 2, 0x123456);
    // Refuses each request to lock but lets an unlock succeed.
    auto refuse = [](Bitmap&, bool lock) { return !lock; };
    for (bool lockSource : {true, false}) {
        auto dst = AllocBitmap(2, 2, PF_ARGB32);
        (lockSource ? src : dst)->platformLock = refuse;
        BLTBITMAP(src.get(), 0, 0, dst.get(), 0, 0, 2, 2);
        auto alpha = AllocAlphaChannel(2, 2, false);
        BLTALPHABITMAP(src.get(), 0, 0, alpha.get(), dst.get(), 0, 0, 2, 2);
        // src serves both rounds, so its refusal has to be lifted before the round that tests the
        // destination.
        src->platformLock = nullptr;
        // The source is 0x123456 throughout, so a 0 here means that neither blit wrote the pixel.
        EXPECT_EQ(loadPixel(dst->row(1) + 4, 4), 0u) << (lockSource ? "source refused" : "destination refused");
    }
}

TEST(Primitives, AlphaChannelModesOnOnePixel) {
    // Destination 0x000000, colour 0xFFFFFF, coverage c; the pixel and the
    // destination's alpha byte afterwards.
    struct Case {
        int mode, c, oldAlpha, k;
        uint32_t pixel;
        int alpha;
    };
    // The first rows show the scales: mode 0 takes any nonzero coverage as full, mode 1 runs to
    // 255 and mode 4 to 64, so 32 in mode 4 gives the same 0x7F7F7F as 128 in mode 1. The old
    // alpha of 7 must survive in these modes.
    const Case cases[] = {
        {0, 0, 7, 255, 0x000000, 7},      {0, 1, 7, 255, 0xFFFFFF, 7},
        {1, 128, 7, 255, 0x7F7F7F, 7},    {1, 255, 7, 255, 0xFFFFFF, 7},
        {4, 32, 7, 255, 0x7F7F7F, 7},     {4, 64, 7, 255, 0xFFFFFF, 7},
        {2, 128, 0, 200, 0x7F7F7F, 100},  // 128 × 200 / 255
        {2, 128, 64, 255, 0x7F7F7F, 96},  // ((128 − 64) × 128 >> 8) + 64
        {2, 0, 64, 128, 0x000000, 32},    // the plane follows even where the coverage is 0
    };
    for (const Case& c : cases) {
        for (bool reference : {true, false}) {
            // The pinned values hold for both kernel sets, so an error shared by the two is caught
            // here, where the differential test would see no difference.
            useReferenceKernels(reference);
            auto dst = AllocBitmap(1, 1, PF_ARGB32);
            auto dstAlpha = AllocAlphaChannel(1, 1, true);
            dstAlpha->row(0)[0] = static_cast<uint8_t>(c.oldAlpha);
            auto cov = AllocAlphaChannel(1, 1, true);
            cov->row(0)[0] = static_cast<uint8_t>(c.c);
            AlphaChannelBlit blit;
            blit.coverage = CoveragePlane(*cov);
            blit.color = 0xFFFFFF;
            blit.dstAlpha = dstAlpha.get();
            blit.mode = c.mode;
            blit.k = c.k;
            BLTALPHACHANNEL(blit, dst.get(), 0, 0, 1, 1);
            EXPECT_EQ(loadPixel(dst->row(0), 4), c.pixel) << "mode " << c.mode << " c " << c.c;
            EXPECT_EQ(dstAlpha->row(0)[0], c.alpha) << "mode " << c.mode << " c " << c.c;
        }
    }
    // The kernel choice is global and would carry over into the tests that follow.
    useReferenceKernels(false);
}

TEST(Primitives, TwentyFourBitColoursInMemoryOrder) {
    for (PixelFormat f : {PF_RGB24, PF_BGR24}) {
        auto b = AllocBitmap(3, 1, f);
        RECTFILL(b.get(), 1, 0, 1, 1, 0x123456);
        // Pixel 1 starts at byte 3. Bytes 0 and 6 belong to its neighbours and show that the fill
        // did not spill over.
        const uint8_t* p = b->row(0) + 3;
        if (f == PF_RGB24) EXPECT_TRUE(p[0] == 0x12 && p[1] == 0x34 && p[2] == 0x56);
        else EXPECT_TRUE(p[0] == 0x56 && p[1] == 0x34 && p[2] == 0x12);
        EXPECT_EQ(b->row(0)[0], 0);
        EXPECT_EQ(b->row(0)[6], 0);
    }
}

// Runs the same calls with the reference and with the fast kernels; every
// destination plane must come out the same.
class BlitDifferential : public ::testing::TestWithParam<int> {};

TEST_P(BlitDifferential, FastEqualsReferenceThroughPrimitivesAndSafeBlt) {
    // The parameter is the format's number, which relies on the formats being numbered from 0
    // without gaps.
    const PixelFormat f = static_cast<PixelFormat>(GetParam());
    // The fixed seed per format makes a failing round repeatable. Adding, removing or reordering
    // draws changes every round after that point.
    std::mt19937 rng(99u + static_cast<unsigned>(GetParam()));
    for (int round = 0; round < 60; ++round) {
        const int32_t sw = 1 + static_cast<int32_t>(rng() % 70), sh = 1 + static_cast<int32_t>(rng() % 20);
        const int32_t dw = 1 + static_cast<int32_t>(rng() % 70), dh = 1 + static_cast<int32_t>(rng() % 20);
        auto src = randomBitmap(rng, f, sw, sh);
        auto srcMask = randomMask(rng, sw, sh);
        auto srcAlpha = randomAlpha(rng, sw, sh);
        auto dstStart = randomBitmap(rng, f, dw, dh);
        auto shape = randomMask(rng, dw, dh);
        // Yields values from −span/2 to 2 × span − span/2: a span of 10 gives −5 to 15. Rectangles
        // therefore start before the bitmap, run past its end, or have a negative or zero size.
        auto r = [&](int32_t span) { return static_cast<int32_t>(rng() % (2 * span + 1)) - span / 2; };
        const int32_t sx = r(sw), sy = r(sh), dx = r(dw), dy = r(dh), w = r(2 * sw), h = r(2 * sh);
        const uint32_t color = rng() & 0xFFFFFF;
        // Picks one variant for the round: 0 gives the alpha channel blit a source bitmap, 1 gives
        // SAFEBLT a mask and 2 gives it an alpha channel.
        const int which = static_cast<int>(rng() % 3);
        const uint32_t flags = rng() & (SB_NOCLIP | SB_COLORONLY);
        const int32_t maskMode = static_cast<int32_t>(rng() % 6);
        // The range is −1 to 255, so the value below zero is tried along with every byte value.
        const int32_t intensity = static_cast<int32_t>(rng() % 257) - 1;
        const bool shaped = rng() % 2;
        const int32_t mode = static_cast<int32_t>(rng() % 5);
        SCOPED_TRACE(::testing::Message() << "round " << round << " src " << sw << "x" << sh << " dst " << dw << "x" << dh
                                          << " rect " << sx << "," << sy << " → " << dx << "," << dy << " " << w << "x" << h);

        std::vector<uint8_t> results[2], masks[2], alphas[2];
        // Pass 0 uses the reference and pass 1 the fast kernels. All random values are drawn
        // before this loop so that both passes make identical calls.
        for (int pass = 0; pass < 2; ++pass) {
            useReferenceKernels(pass == 0);
            auto dst = AllocBitmap(dw, dh, f);
            std::memcpy(dst->pixels, dstStart->pixels, dst->byteSize);
            BLTBITMAP(src.get(), sx, sy, dst.get(), dx, dy, w, h);
            // The swapped coordinates, here and in some calls below, make a different rectangle
            // out of the same random numbers. The calls build on each other's output, so an early
            // difference can also show up in the final bytes.
            BLTMASK(src.get(), sy, sx, srcMask.get(), dst.get(), dy, dx, w, h);
            BLTALPHABITMAP(src.get(), sx, sy, srcAlpha.get(), dst.get(), dx, dy, h, w);
            BLTTEMPLATE(srcMask.get(), sx, sy, color, dst.get(), dx, dy, w, h);
            RECTFILL(dst.get(), dx, dy, w / 3, h / 3, color);
            AlphaChannelBlit ac;
            ac.coverage = CoveragePlane(*srcAlpha);
            ac.cx = sx;
            ac.cy = sy;
            ac.color = color;
            ac.source = which == 0 ? src.get() : nullptr;
            ac.mode = mode == 3 ? 2 : mode;  // byte coverage here
            BLTALPHACHANNEL(ac, dst.get(), dy, dx, w, h);

            // SAFEBLT into an output with a selected mask and alpha plane.
            OutputDevice out;
            out.bitmap = dst.get();
            out.width = dw;
            out.height = dh;
            auto selMask = AllocMask(dw, dh, true);
            auto selAlpha = AllocAlphaChannel(dw, dh, true);
            out.selectedMask = selMask.get();
            out.selectedAlpha = selAlpha.get();
            ClipRegion region;
            if (shaped) ASSERT_EQ(makeShapeRegion(region, *shape, 0, 0), 0);
            else ASSERT_EQ(makeBoxRegion(region, dw / 4, dh / 4, dw / 2 + 1, dh / 2 + 1), 0);
            activateClipRegion(out, &region);
            setCurrentOutput(&out);
            drawState().maskMode = maskMode;
            drawState().alphaIntensity = intensity;
            // The source offset is made non-negative, while the destination offset may still lie
            // outside the output.
            SAFEBLT({.src = src.get(), .sx = std::abs(sx), .sy = std::abs(sy), .dx = dx, .dy = dy, .width = w, .height = h,
                     .flags = flags, .mask = which == 1 ? srcMask.get() : nullptr,
                     .alpha = which == 2 ? srcAlpha.get() : nullptr});
            // The output, its region and the selected planes are locals of this pass, so the
            // global pointer must be cleared before they go out of scope. The draw state is reset
            // for the same reason of not leaking into the next pass.
            setCurrentOutput(nullptr);
            drawState() = DrawState{};
            results[pass] = bytesOf(*dst);
            masks[pass].assign(selMask->rows, selMask->rows + selMask->bytesPerRow * dh);
            alphas[pass].assign(selAlpha->rows, selAlpha->rows + selAlpha->bytesPerRow * dh);
        }
        // Restored before the assertions, because a failing ASSERT leaves the test at once.
        useReferenceKernels(false);
        ASSERT_EQ(results[0], results[1]);
        ASSERT_EQ(masks[0], masks[1]);
        ASSERT_EQ(alphas[0], alphas[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, BlitDifferential, ::testing::Range(0, kPixelFormatCount));

}  // namespace
}  // namespace gfx
