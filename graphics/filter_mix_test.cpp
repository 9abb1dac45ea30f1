// MixBrush's blend and the shadow and border planes.
#include <gtest/gtest.h>

#include "graphics/filter_mix.h"
#include "graphics/pixel_alloc.h"
#include "graphics/transform_test_util.h"

namespace gfx {
namespace {

using testing::makePicture;
using testing::rgbAt;

// These tests check the blend at levels inside and outside its range, then the shadow planes by
// looking at single alpha values around a known shape. A sigma of 0 switches the blur off, which
// makes placement and opacity checkable exactly. The refusals cover bad radii, the side limit and
// the allocator's cap, and the last test follows a brush colour into both of its planes.
TEST(Mix, LevelsAndTheMask) {
    auto src = makePicture(3, 2, [](int32_t x, int32_t) { return x == 0 ? 0xFFFFFFu : 0x000000u; });
    auto mask = AllocMask(3, 2, true);
    // Row 1 keeps its bits clear, so it must come through unchanged.
    for (int32_t x = 0; x < 3; ++x) mask->setBit(x, 0, true);
    // over0 is the result over the white column, over1 over black. At level 128 white gives 255 +
    // ((−127 × 127) >> 8) = 191 = 0xBF, and black gives (128 × 127) >> 8 = 63 = 0x3F.
    struct Case { int32_t level; uint32_t over0, over1; };
    // d = s + (((d − s) × (255 − level)) >> 8) with d = 0x808080.
    const Case cases[] = {{0, 0x808080, 0x7F7F7F}, {255, 0xFFFFFF, 0x000000}, {128, 0xBFBFBF, 0x3F3F3F}, {-7, 0x808080, 0x7F7F7F}, {9999, 0xFFFFFF, 0}};
    for (const Case& c : cases) {
        // One column wider than the source, to show that the extra column is left alone.
        auto dst = makePicture(4, 2, [](int32_t, int32_t) { return 0x808080u; });
        ASSERT_EQ(mixBitmaps(*dst, {src.get(), mask.get(), nullptr}, c.level), ERR_NONE);
        EXPECT_EQ(rgbAt(*dst, 0, 0), c.over0) << c.level;
        EXPECT_EQ(rgbAt(*dst, 1, 0), c.over1) << c.level;
        EXPECT_EQ(rgbAt(*dst, 0, 1), 0x808080u) << "mask bit clear";
        EXPECT_EQ(rgbAt(*dst, 3, 0), 0x808080u) << "outside the common width";
    }
}

TEST(Mix, AlphaSourceIsScaledByTheLevel) {
    auto src = makePicture(1, 1, [](int32_t, int32_t) { return 0xFFFFFFu; });
    auto alpha = AllocAlphaChannel(1, 1, false);
    auto dst = makePicture(1, 1, [](int32_t, int32_t) { return 0u; });
    ASSERT_EQ(mixBitmaps(*dst, {src.get(), nullptr, alpha.get()}, 255), ERR_NONE);
    EXPECT_EQ(rgbAt(*dst, 0, 0), 0xFFFFFFu);
    auto dark = makePicture(1, 1, [](int32_t, int32_t) { return 0u; });
    // Level 0 scales the alpha to 0, so the white source must leave no trace.
    ASSERT_EQ(mixBitmaps(*dark, {src.get(), nullptr, alpha.get()}, 0), ERR_NONE);
    EXPECT_EQ(rgbAt(*dark, 0, 0), 0u);
}

TEST(ShadowPlane, ShapeAtTheRadiusBlurredAndThresholded) {
    auto mask = AllocMask(4, 4, true);
    mask->setBit(1, 1, true);
    std::unique_ptr<AlphaChannel> plane;
    ShadowSpec spec;
    spec.radius = 2;
    spec.sigma = 0.0;  // no blur: the shape as placed
    spec.opacity = 200;
    ASSERT_EQ(shadowPlane(mask.get(), nullptr, 4, 4, spec, plane), ERR_NONE);
    ASSERT_EQ(plane->width, 8);
    ASSERT_EQ(plane->height, 8);
    // Mask bit (1, 1) moves by the radius of 2 to (3, 3).
    EXPECT_EQ(plane->row(3)[3], 200);
    EXPECT_EQ(plane->row(2)[2], 0);
    spec.sigma = 1;
    spec.threshold = true;
    ASSERT_EQ(shadowPlane(mask.get(), nullptr, 4, 4, spec, plane), ERR_NONE);
    EXPECT_EQ(plane->row(3)[3], 255);
    // The neighbour was outside the shape; the blur made it non-zero and the threshold lifted it
    // to 255.
    EXPECT_EQ(plane->row(3)[4], 255);
    // Three pixels from the shape on both axes, beyond the radius of 2.
    EXPECT_EQ(plane->row(0)[0], 0);
    // Without mask and alpha the whole rectangle is the shape.
    spec.threshold = false;
    spec.sigma = 0;
    ASSERT_EQ(shadowPlane(nullptr, nullptr, 4, 4, spec, plane), ERR_NONE);
    // Column 5 of row 2 is the rectangle's top right corner, (3, 0) before the shift; the row
    // above is margin.
    EXPECT_EQ(plane->row(2)[5], 200);
    EXPECT_EQ(plane->row(1)[5], 0);
}

TEST(ShadowPlane, RadiusRefusals) {
    std::unique_ptr<AlphaChannel> plane;
    ShadowSpec spec;
    // 0.99 would truncate to 0, and NaN fails every comparison.
    for (double r : {0.99, 0.0, -5.0, std::nan("")}) {
        spec.radius = r;
        EXPECT_EQ(shadowPlane(nullptr, nullptr, 4, 4, spec, plane), ERR_WRONGUSAGE) << r;
    }
    spec.radius = 1e9;
    EXPECT_EQ(shadowPlane(nullptr, nullptr, 4, 4, spec, plane), ERR_MEM);
    spec.radius = 30000;  // 60004 per side: fits the side limit, not the cap
    uint64_t cap = pixelByteCap();
    // Leaves room for 100 million more bytes, while the plane needs about 3.6 billion.
    setPixelByteCap(pixelBytesInUse() + 100000000);
    EXPECT_EQ(shadowPlane(nullptr, nullptr, 4, 4, spec, plane), ERR_MEM);
    // The cap outlives this test, so the old value is put back.
    setPixelByteCap(cap);
    // None of the refused calls may have stored a plane.
    EXPECT_FALSE(plane);
}

TEST(ShadowBrush, ColourPlaneAndOpacityFromTheAlphaByte) {
    auto src = makePicture(3, 3, [](int32_t, int32_t) { return 0u; });
    ResultPlanes out;
    ASSERT_EQ(shadowBrushPlanes({src.get()}, 0x40FF8000, 1, 0, false, out), ERR_NONE);
    ASSERT_TRUE(out.alpha);
    EXPECT_FALSE(out.mask);
    // 3 plus a margin of 1 on both sides.
    EXPECT_EQ(out.bitmap->width, 5);
    EXPECT_EQ(rgbAt(*out.bitmap, 0, 0), 0xFF8000u);
    // The source's middle pixel, (1, 1), shifted by the radius.
    EXPECT_EQ(out.alpha->row(2)[2], 255 - 0x40);
}

}  // namespace
}  // namespace gfx
