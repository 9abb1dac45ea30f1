// Pixelate, swirl and ripple: neutral settings, the clamped angle, the
// tables, planes that travel with the pixels, and the corner centre.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/filter_displace.h"
#include "graphics/transform_test_util.h"

namespace gfx {
namespace {

using testing::makePicture;
using testing::rgbAt;

// These tests compare the filters with values worked out by hand, and with untouched pictures
// built from the same pattern. Neutral settings must change nothing, extreme ones must still
// return without an error, and single swirl and ripple pixels are traced back to the source pixel
// the formula names. The pattern varies in both directions, so that a displaced pixel usually
// shows a different colour.
uint32_t pattern(int32_t x, int32_t y) { return static_cast<uint32_t>(x * 9) << 16 | static_cast<uint32_t>(y * 7) << 8 | static_cast<uint32_t>((x ^ y) * 5); }

// Walks the size of a, so b must be at least as large. Colours alone are compared, not masks or
// alpha.
bool samePictures(const Bitmap& a, const Bitmap& b) {
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (rgbAt(a, x, y) != rgbAt(b, x, y)) return false;
    return true;
}

TEST(Trig, TablesHoldTheFunctionAtThousandths) {
    EXPECT_EQ(sineTable()[0], 0.0);
    EXPECT_EQ(sineTable()[1570], std::sin(1.570));
    // Entry 6299 is the last one in the table.
    EXPECT_EQ(cosineTable()[6299], std::cos(6.299));
}

TEST(Pixelate, CellsTakeTheirAverage) {
    auto b = makePicture(5, 3, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x + 10 * y); });
    ASSERT_EQ(pixelateBitmap(*b, 2), ERR_NONE);
    EXPECT_EQ(rgbAt(*b, 0, 0), 5u);   // 0, 1, 10, 11 → 5 (truncated)
    EXPECT_EQ(rgbAt(*b, 1, 1), 5u);
    EXPECT_EQ(rgbAt(*b, 4, 0), 9u);   // the cut column: 4, 14
    EXPECT_EQ(rgbAt(*b, 2, 2), 22u);  // the cut row: 22, 23 → 22.5
    auto same = makePicture(5, 3, pattern);
    // Size 1 returns before any pixel is read or written.
    ASSERT_EQ(pixelateBitmap(*same, 1), ERR_NONE);
    EXPECT_TRUE(samePictures(*same, *makePicture(5, 3, pattern)));
    ASSERT_EQ(pixelateBitmap(*same, 2000000000), ERR_NONE);  // one cell: the whole picture
    // Opposite corners agree because the cell is capped at the longer side, 5, and so spans the
    // picture.
    EXPECT_EQ(rgbAt(*same, 0, 0), rgbAt(*same, 4, 2));
}

TEST(Swirl, NeutralAndClampedAngles) {
    for (PixelFormat f : {PF_RGB16, PF_RGB24, PF_ARGB32}) {
        auto ref = makePicture(21, 13, pattern, f);
        auto b = makePicture(21, 13, pattern, f);
        ASSERT_EQ(swirlPlanes(*b, nullptr, nullptr, 0.7), ERR_NONE);  // truncates to 0
        EXPECT_TRUE(samePictures(*b, *ref));
        auto a = makePicture(21, 13, pattern, f);
        auto c = makePicture(21, 13, pattern, f);
        // 400 is clamped to 359 and 359.9 is truncated to 359, so both pictures must match.
        ASSERT_EQ(swirlPlanes(*a, nullptr, nullptr, 400), ERR_NONE);
        ASSERT_EQ(swirlPlanes(*c, nullptr, nullptr, 359.9), ERR_NONE);
        EXPECT_TRUE(samePictures(*a, *c));
        // Guards against the match above passing because neither call did anything.
        EXPECT_FALSE(samePictures(*a, *ref));
        // Outside the circle pixels keep their place: the corners.
        EXPECT_EQ(rgbAt(*a, 0, 0), rgbAt(*ref, 0, 0));
        // For (20, 12) the offsets are 9.5 and 5.5 × 21/13 = 8.88, a squared distance near 169
        // against R² = 110.25.
        EXPECT_EQ(rgbAt(*a, 20, 12), rgbAt(*ref, 20, 12));
    }
}

TEST(Swirl, PixelFollowsTheFormula) {
    // 8 × 8, 90°: pixel (5, 4): dx = 1, dy = 0, d = 1, R = 4,
    // a = π/2 × (3/4)² = 0.8836; table index 883.
    auto ref = makePicture(8, 8, pattern);
    auto b = makePicture(8, 8, pattern);
    auto alpha = AllocAlphaChannel(8, 8, true);
    // Gives every pixel its own alpha value, 0 to 63, so the value found later identifies the
    // source pixel.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) alpha->row(y)[x] = static_cast<uint8_t>(x * 8 + y);
    ASSERT_EQ(swirlPlanes(*b, nullptr, alpha.get(), 90), ERR_NONE);
    double s = std::sin(0.883), c = std::cos(0.883);
    // About 4.63 and 4.77, both truncated to 4: pixel (5, 4) shows (4, 4), whose alpha is 36.
    int32_t sx = static_cast<int32_t>(c * 1 - s * 0 + 4), sy = static_cast<int32_t>(c * 0 + s * 1 + 4);
    EXPECT_EQ(rgbAt(*b, 5, 4), rgbAt(*ref, sx, sy));
    EXPECT_EQ(alpha->row(4)[5], sx * 8 + sy);
}

TEST(Ripple, NeutralHostileAndCornerCentre) {
    auto ref = makePicture(30, 20, pattern);
    auto b = makePicture(30, 20, pattern);
    ASSERT_EQ(ripplePlanes(*b, nullptr, nullptr, {32, 0.9, 0, 0.5, 0.5}), ERR_NONE);  // amplitude truncates to 0
    EXPECT_TRUE(samePictures(*b, *ref));
    auto mask = AllocMask(30, 20, true);
    mask->setBit(0, 0, true);
    // The substitute radius is the distance to (29, 19): the root of 1202, truncated to 34.
    RippleParams corner{5, 3, 1e15, 0, 0};  // radius 0 and a huge phase
    ASSERT_EQ(ripplePlanes(*b, mask.get(), nullptr, corner), ERR_NONE);
    EXPECT_FALSE(samePictures(*b, *ref));
    // The wave length becomes 1, the NaN centre 0.5 and the 9 becomes 1, which puts the centre at
    // (15, 20), one row below the picture. Just the return code is checked.
    RippleParams wild{-4, 1e300, -1e300, std::nan(""), 9};
    EXPECT_EQ(ripplePlanes(*b, mask.get(), nullptr, wild), ERR_NONE);
    // Here the centre and the farthest corner coincide, so the radius falls back to 1.
    auto one = makePicture(1, 1, pattern);
    EXPECT_EQ(ripplePlanes(*one, nullptr, nullptr, {}), ERR_NONE);
}

TEST(Ripple, PixelFollowsTheFormula) {
    // 40 × 40, centre 20, 20, R = 20, L = 10, A = 2, P = 0. Pixel (25, 20):
    // d = 5, φ = π, k = (15/20) × 2 × sin(φ from the table) × (10 / 5).
    auto ref = makePicture(40, 40, pattern);
    auto b = makePicture(40, 40, pattern);
    ASSERT_EQ(ripplePlanes(*b, nullptr, nullptr, {10, 2, 0, 0.5, 0.5}), ERR_NONE);
    double k = (15.0 / 20.0) * 2 * sineTable()[static_cast<int32_t>(M_PI / 0.001)] * 2.0;
    // The table entry at 3141 is almost zero, so k is about 0.002 and the pixel samples itself.
    int32_t sx = static_cast<int32_t>(25 + 5 * k);
    EXPECT_EQ(rgbAt(*b, 25, 20), rgbAt(*ref, sx, 20));
    // d = 12: φ = 2.4π → 0.4π; k = (8/20) × 2 × sin × (10 / 12).
    double k2 = (8.0 / 20.0) * 2 * sineTable()[static_cast<int32_t>((2.4 * M_PI - 2 * M_PI) / 0.001)] * (10.0 / 12.0);
    // Entry 1256 is about 0.951, k2 about 0.634, and 32 + 7.6 truncates to 39, the last row.
    EXPECT_EQ(rgbAt(*b, 20, 32), rgbAt(*ref, 20, static_cast<int32_t>(32 + 12 * k2)));
}

}  // namespace
}  // namespace gfx
