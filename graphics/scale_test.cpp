// The scalers: the pinned samples of plain and smooth scaling, every pixel
// size against a direct evaluation of the formula, planes that follow, and
// refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "graphics/pixel_alloc.h"
#include "graphics/scale.h"
#include "graphics/scale_kernels.h"
#include "graphics/transform_test_util.h"

namespace gfx {
namespace {

using testing::makePicture;
using testing::rgbAt;

// Pins the scalers to exact pixel values, with no tolerance. Sources come from a coordinate
// function or a seeded generator and are scaled into freshly allocated planes. The results are
// then compared with fixed samples, with bilinearAt as a second implementation of the arithmetic,
// or byte by byte with the generic path. Reading through rgbAt turns stored pixels back into
// 24-bit colour, so one expectation can serve several formats. The last test temporarily changes
// the pixel byte cap, which it must put back.
const PixelFormat kFormats[] = {PF_RGB16, PF_BGR15_SWAPPED, PF_RGB24, PF_BGR24, PF_ARGB32, PF_RGBA32};

TEST(ScaleNearest, ThreeToSixSamplesEachColumnTwice) {
    for (PixelFormat f : kFormats) {
        auto src = makePicture(3, 3, [](int32_t x, int32_t y) { return static_cast<uint32_t>(0x102030 * (x + 1) + 0x40 * y); }, f);
        auto dst = AllocBitmap(6, 6, f);
        ASSERT_TRUE(scaleNearestInto(*src, *dst));
        // Entry i is the source column, and equally the source row, behind output i: output 5
        // reads source 2. Comparing with the stored source pixel rather than the generating
        // formula keeps the 15- and 16-bit formats exact, since they have already dropped low
        // bits.
        const int32_t expected[6] = {0, 0, 1, 1, 2, 2};
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(rgbAt(*dst, x, y), rgbAt(*src, expected[x], expected[y])) << "format " << f << " at " << x << "," << y;
    }
}

TEST(ScaleNearest, StepIsTruncatedSinglePrecisionRatio) {
    // 7 → 3: (float)(7/3) × 65536 = 152917.33 → 152917; columns 0, 2, 4.
    // 10 → 4 rows: the accumulator 0, 2.5, 5, 7.5 → rows 0, 2, 5, 7.
    auto src = makePicture(7, 10, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x << 8 | y); });
    auto dst = AllocBitmap(3, 4);
    ASSERT_TRUE(scaleNearestInto(*src, *dst));
    const int32_t cols[3] = {0, 2, 4}, rows[4] = {0, 2, 5, 7};
    // The source holds x in the green byte and y in the blue one, so a pixel names the place it
    // was sampled from: output (1, 3) must read 0x0207, column 2 of row 7.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(rgbAt(*dst, x, y), static_cast<uint32_t>(cols[x] << 8 | rows[y]));
}

TEST(ScaleBilinear, TwoPixelsToFourGiveQuarterSteps) {
    for (PixelFormat f : {PF_RGB24, PF_BGR24, PF_ARGB32, PF_ABGR32}) {
        auto src = makePicture(2, 1, [](int32_t x, int32_t) { return x ? 0xFFFFFFu : 0u; }, f);
        auto dst = AllocBitmap(4, 1, f);
        ASSERT_TRUE(scaleBilinearInto(*src, *dst));
        // The step is (2 - 1) * 65536 / 4 = 16384, a quarter pixel. 255 * 16384 >> 16 is 63
        // (0x3F), then 127 and 191; the last output stops short of white because the step divides
        // by the output width.
        const uint32_t expected[4] = {0x000000, 0x3F3F3F, 0x7F7F7F, 0xBFBFBF};
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(rgbAt(*dst, x, 0), expected[x]) << "format " << f;
    }
    // Byte 0 is not written here, so the expected 63 and 191 rely on the plane being allocated
    // cleared.
    auto alpha = AllocAlphaChannel(2, 1, true);
    alpha->row(0)[1] = 255;
    auto scaled = AllocAlphaChannel(4, 1, true);
    scaleAlphaBilinearInto(*alpha, *scaled);
    EXPECT_EQ(scaled->row(0)[1], 63);
    EXPECT_EQ(scaled->row(0)[3], 191);
}

// Direct evaluation of the bilinear formula, pixel by pixel.
uint32_t bilinearAt(const Bitmap& s, int32_t dw, int32_t dh, int32_t i, int32_t r) {
    // Steps are 16.16 fixed point, truncated once and then multiplied by the index. From 11 to 23
    // columns the step is 655360 / 23 = 28493, so output 22 lies at 626846: column 9, fraction
    // 37022.
    int64_t sx = (int64_t{s.width} - 1) * 65536 / dw, sy = (int64_t{s.height} - 1) * 65536 / dh;
    int64_t px = sx * i, py = sy * r;
    int32_t x = static_cast<int32_t>(px >> 16), y = static_cast<int32_t>(py >> 16);
    int32_t fx = static_cast<int32_t>(px & 0xFFFF), fy = static_cast<int32_t>(py & 0xFFFF);
    // A position stays below the last pixel when the side is longer than 1, so the clamp only
    // matters for a side of one pixel, whose neighbour is itself.
    int32_t x1 = std::min(x + 1, s.width - 1), y1 = std::min(y + 1, s.height - 1);
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        auto c = [&](int32_t xx, int32_t yy) { return static_cast<int32_t>((rgbAt(s, xx, yy) >> sh) & 0xFF); };
        // The shift rounds negative products down, not towards zero: from 10 to 5 at fraction
        // 16384 the change is -1.25, which becomes -2 and gives 8. Both rows are truncated to
        // whole values before the vertical blend, so blending in the other order could give
        // different pixels.
        int32_t t = c(x, y) + (((c(x1, y) - c(x, y)) * fx) >> 16);
        int32_t u = c(x, y1) + (((c(x1, y1) - c(x, y1)) * fx) >> 16);
        out |= static_cast<uint32_t>(t + (((u - t) * fy) >> 16)) << sh;
    }
    return out;
}

TEST(ScaleBilinear, EveryPixelSizeFollowsTheFormula) {
    // From 11x9 these enlarge both sides, shrink only the width, shrink only the height, and
    // reduce the picture to one pixel.
    const int32_t sizes[][2] = {{23, 17}, {5, 40}, {64, 3}, {1, 1}};
    for (PixelFormat f : {PF_RGB24, PF_ARGB32, PF_BGRA32}) {
        auto src = makePicture(11, 9, [](int32_t x, int32_t y) { return static_cast<uint32_t>((x * 37 + y * 91) * 2654435761u); }, f);
        for (auto& sz : sizes) {
            auto dst = AllocBitmap(sz[0], sz[1], f);
            ASSERT_TRUE(scaleBilinearInto(*src, *dst));
            for (int32_t r = 0; r < sz[1]; ++r)
                for (int32_t i = 0; i < sz[0]; ++i)
                    ASSERT_EQ(rgbAt(*dst, i, r), bilinearAt(*src, sz[0], sz[1], i, r)) << f << " " << sz[0] << "x" << sz[1];
        }
    }
}

// The vector paths of 4-byte pixels against the generic per-channel one,
// every byte of every row (the A byte is interpolated too): random sizes
// enlarging and shrinking (two or more source rows per output row take the
// fused path), right edges where the neighbour is the pixel itself, and
// the display's 640x480 <-> 1920x1080.
TEST(ScaleBilinear, VectorPathsEqualTheGenericPath) {
    // The fixed seed repeats the same sizes and bytes on each run, so a failure can be reproduced.
    std::mt19937 rng(99);
    struct Size {
        int32_t sw, sh, dw, dh;
    };
    std::vector<Size> sizes = {{640, 480, 1920, 1080}, {1920, 1080, 640, 480}, {1, 1, 9, 3}, {2, 9, 1, 1}, {7, 3, 64, 64}};
    for (int i = 0; i < 60; ++i) {
        // Gives 1 to `most`, never an empty side. Sources up to 90 rows against outputs of at most
        // 60 bring in both directions of vertical scaling.
        auto side = [&](int32_t most) { return 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(most)); };
        sizes.push_back({side(90), side(90), side(200), side(60)});
    }
    for (const Size& sz : sizes) {
        auto src = AllocBitmap(sz.sw, sz.sh, PF_ARGB32);
        for (int32_t y = 0; y < sz.sh; ++y)
            for (uint8_t *p = src->row(y), *end = p + sz.sw * 4; p < end; ++p) *p = static_cast<uint8_t>(rng());
        auto expected = AllocBitmap(sz.dw, sz.dh, PF_ARGB32);
        ASSERT_TRUE(scaleBilinearIntoUsing(*src, *expected, ScalePath::Generic));
        for (ScalePath path : {ScalePath::Sse2, ScalePath::Avx2}) {
            // A path this machine cannot run is skipped, so a pass there says nothing about it.
            if (!scalePathSupported(path)) continue;
            auto dst = AllocBitmap(sz.dw, sz.dh, PF_ARGB32);
            ASSERT_TRUE(scaleBilinearIntoUsing(*src, *dst, path));
            // Only the dw * 4 pixel bytes count; anything a row holds beyond them is ignored.
            for (int32_t y = 0; y < sz.dh; ++y)
                ASSERT_EQ(std::memcmp(dst->row(y), expected->row(y), static_cast<size_t>(sz.dw) * 4), 0)
                    << (path == ScalePath::Avx2 ? "AVX2" : "SSE2") << " " << sz.sw << "x" << sz.sh << " -> " << sz.dw
                    << "x" << sz.dh << " row " << y;
        }
    }
}

TEST(ScalePlanes, MaskAndAlphaFollowAndSizesAreChecked) {
    auto src = makePicture(4, 2, [](int32_t x, int32_t) { return static_cast<uint32_t>(x * 60); });
    auto mask = AllocMask(4, 2, true);
    mask->setBit(1, 0, true);
    mask->setBit(3, 1, true);
    ResultPlanes out;
    ASSERT_EQ(scalePlanes({src.get(), mask.get(), nullptr}, 8, 4, false, out), ERR_NONE);
    ASSERT_TRUE(out.mask);
    EXPECT_FALSE(out.alpha);
    // Doubling both sides turns each mask bit into a 2x2 block: bit (3, 1) must cover columns 6
    // and 7 of rows 2 and 3.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(out.mask->bit(x, y), mask->bit(x / 2, y / 2)) << x << "," << y;

    EXPECT_EQ(scalePlanes({src.get(), nullptr, nullptr}, 0, 4, false, out), ERR_BADDIMENSIONS);
    // 65537 is one past the accepted side; 65536 passes the size check, as the ERR_MEM below
    // shows.
    EXPECT_EQ(scalePlanes({src.get(), nullptr, nullptr}, 4, 65537, true, out), ERR_BADDIMENSIONS);
    uint64_t cap = pixelByteCap();
    // Leaves room for 1000000 more bytes, while 65536 x 65536 pixels of 4 bytes need 16 GiB, so
    // the refusal comes from the cap and not from the machine's memory.
    setPixelByteCap(pixelBytesInUse() + 1000000);
    EXPECT_EQ(scalePlanes({src.get(), nullptr, nullptr}, 65536, 65536, true, out), ERR_MEM);
    setPixelByteCap(cap);
    ASSERT_TRUE(out.mask) << "a refused scale leaves the output alone";
}

}  // namespace
}  // namespace gfx
