// Rotation, transformation, flips, crop and trim: exact pixel mappings for
// the quarter turns and mirrors, the scale-only path, and refusals.
#include <gtest/gtest.h>

#include "graphics/rotate.h"
#include "graphics/scale.h"
#include "graphics/transform.h"
#include "graphics/transform_test_util.h"

namespace gfx {
namespace {

using testing::makePicture;
using testing::rgbAt;

// Runs small position-coded pictures through rotation, general transformation, flipping, cropping
// and trimming, and checks the planes and error codes that come back. Expected pixels come from a
// source coordinate: a test works out which source pixel belongs at a destination and compares the
// two, through rgbAt or against the code itself. The code holds x + 1, y + 1 and a constant 7 in
// separate bytes, so (9, 5) gives 0x0A0607 and a swapped axis shows up as a different colour.
// Results land in a ResultPlanes that a test may pass to several calls in a row.
uint32_t coded(int32_t x, int32_t y) { return static_cast<uint32_t>(0x010000 * (x + 1) + 0x000100 * (y + 1) + 7); }

TEST(Rotate, MatrixOfTheTurn) {
    Matrix2 m = rotationMatrix(0, 2, 1);
    // The zero turn is compared exactly, because the scale-only path is taken for b = c = 0 and a
    // tiny rounding residue there would miss it.
    EXPECT_EQ(m.a, 2);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
    EXPECT_EQ(m.d, 1);
    m = rotationMatrix(450, 1, 1);  // 90 after the reduction: θ = 270°
    // Sine and cosine of 270° are not exact in floating point, hence the tolerance. With (0, -1,
    // 1, 0) the source point (1, 0) lands at (0, -1), which is upwards on screen.
    EXPECT_NEAR(m.a, 0, 1e-12);
    EXPECT_NEAR(m.b, -1, 1e-12);
    EXPECT_NEAR(m.c, 1, 1e-12);
    EXPECT_NEAR(m.d, 0, 1e-12);
}

TEST(Rotate, ZeroAngleWithFactorsOnlyScales) {
    auto src = makePicture(5, 3, coded);
    ResultPlanes turned, scaled;
    ASSERT_EQ(transformPlanes({src.get()}, rotationMatrix(0, 2, 1), false, turned), ERR_NONE);
    ASSERT_EQ(scalePlanes({src.get()}, 10, 3, false, scaled), ERR_NONE);
    ASSERT_EQ(turned.bitmap->width, 10);
    ASSERT_EQ(turned.bitmap->height, 3);
    // With no turn, no destination pixel is left without a source pixel, so no mask is made.
    EXPECT_FALSE(turned.mask);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(rgbAt(*turned.bitmap, x, y), rgbAt(*scaled.bitmap, x, y));
}

TEST(Rotate, QuarterAndHalfTurnsMoveEveryPixelExactly) {
    struct Case {
        double angle;
        int32_t w, h;
        // destination (X, Y) ← source
        std::function<std::pair<int32_t, int32_t>(int32_t, int32_t)> from;
    };
    // Unequal sides make an exchange of width and height visible: a quarter turn of 3 × 2 must
    // give 2 × 3.
    const int32_t W = 3, H = 2;
    const Case cases[] = {
        {90, H, W, [&](int32_t X, int32_t Y) { return std::pair{W - 1 - Y, X}; }},  // counter-clockwise
        {-90, H, W, [&](int32_t X, int32_t Y) { return std::pair{Y, H - 1 - X}; }},
        {180, W, H, [&](int32_t X, int32_t Y) { return std::pair{W - 1 - X, H - 1 - Y}; }},
    };
    // Smooth sampling has to give the same result as nearest here, since the pixel centres of a
    // quarter or half turn fall exactly on source pixel centres and nothing may be blended.
    for (PixelFormat f : {PF_RGB16, PF_RGB24, PF_ARGB32})
        for (bool smooth : {false, true})
            for (const Case& c : cases) {
                auto src = makePicture(W, H, coded, f);
                auto alpha = AllocAlphaChannel(W, H, true);
                // x * 10 + y differs for each of the six pixels, so the alpha comparison alone
                // fixes where a pixel came from.
                for (int32_t y = 0; y < H; ++y)
                    for (int32_t x = 0; x < W; ++x) alpha->row(y)[x] = static_cast<uint8_t>(x * 10 + y);
                ResultPlanes out;
                ASSERT_EQ(transformPlanes({src.get(), nullptr, alpha.get()}, rotationMatrix(c.angle, 1, 1), smooth, out), ERR_NONE);
                ASSERT_EQ(out.bitmap->width, c.w);
                ASSERT_EQ(out.bitmap->height, c.h);
                for (int32_t Y = 0; Y < c.h; ++Y)
                    for (int32_t X = 0; X < c.w; ++X) {
                        // For 90° the destination (0, 0) reads source (2, 0): the top right corner
                        // moves to the top left.
                        auto [sx, sy] = c.from(X, Y);
                        EXPECT_EQ(rgbAt(*out.bitmap, X, Y), rgbAt(*src, sx, sy)) << c.angle << " smooth " << smooth << " at " << X << "," << Y;
                        EXPECT_EQ(out.alpha->row(Y)[X], alpha->row(sy)[sx]);
                    }
            }
}

TEST(Rotate, CornersOfAnOddTurnBecomeInvisible) {
    auto src = makePicture(20, 20, coded);
    ResultPlanes out;
    ASSERT_EQ(transformPlanes({src.get()}, rotationMatrix(45, 1, 1), true, out), ERR_NONE);
    EXPECT_EQ(out.bitmap->width, 29);  // 20√2 = 28.3
    // The source brought neither mask nor alpha, so this mask was made by the transformation for
    // the uncovered corners.
    ASSERT_TRUE(out.mask);
    EXPECT_FALSE(out.mask->bit(0, 0));
    // (14, 14) is the middle of the 29 × 29 box and stays covered at any turn.
    EXPECT_TRUE(out.mask->bit(14, 14));
}

TEST(Rotate, HostileMatricesAreRefused) {
    auto src = makePicture(8, 8, coded);
    ResultPlanes out;
    EXPECT_EQ(transformPlanes({src.get()}, {1, 1, 1, 1}, false, out), ERR_WRONGUSAGE);
    // The determinant is 1 × (1 + 1e-12) - 0.5 × 2, about 1e-12: not zero, yet too close to it to
    // invert.
    EXPECT_EQ(transformPlanes({src.get()}, {1, 0.5, 2, 1 + 1e-12}, false, out), ERR_WRONGUSAGE);
    EXPECT_EQ(transformPlanes({src.get()}, {std::nan(""), 0, 0, 1}, false, out), ERR_WRONGUSAGE);
    EXPECT_EQ(transformPlanes({src.get()}, {1e9, 0.5, 0.5, 1e9}, false, out), ERR_MEM);
    // No turn here, so the size limit must hold on the scale-only path as well as on the general
    // one above.
    EXPECT_EQ(transformPlanes({src.get()}, {1e9, 0, 0, 1}, false, out), ERR_MEM);
    EXPECT_EQ(transformPlanes({src.get()}, rotationMatrix(30, 1e300, 1), false, out), ERR_MEM);
    // None of the refused calls may leave a bitmap behind in the shared result.
    EXPECT_FALSE(out.bitmap);
}

TEST(Flip, MirrorsMoveMaskAndAlphaWithThePixels) {
    for (bool horizontal : {true, false})
        for (PixelFormat f : {PF_RGB15, PF_BGR24, PF_ARGB32}) {
            // Odd sides give a middle column and row that stay in place, and 19 is no multiple of
            // 8, so a mirrored mask row does not line up with whole bytes.
            const int32_t W = 19, H = 5;
            auto b = makePicture(W, H, coded, f);
            auto ref = makePicture(W, H, coded, f);
            auto mask = AllocMask(W, H, true);
            auto alpha = AllocAlphaChannel(W, H, true);
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    mask->setBit(x, y, (x * 3 + y) % 4 == 0);
                    alpha->row(y)[x] = static_cast<uint8_t>(x + 20 * y);
                }
            // The flip works in place, so the mask is copied beforehand; ref does the same for the
            // colours.
            auto maskRef = copyMask(*mask);
            ASSERT_EQ(flipPlanes(*b, mask.get(), alpha.get(), horizontal), ERR_NONE);
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    int32_t sx = horizontal ? W - 1 - x : x, sy = horizontal ? y : H - 1 - y;
                    EXPECT_EQ(rgbAt(*b, x, y), rgbAt(*ref, sx, sy));
                    EXPECT_EQ(mask->bit(x, y), maskRef->bit(sx, sy));
                    // x + 20 * y is unique for x below 19 and peaks at 98, so it fits a byte and
                    // the expected value can be computed directly.
                    EXPECT_EQ(alpha->row(y)[x], sx + 20 * sy);
                }
        }
}

TEST(Crop, KeepsTheRectangleAndRefusesOthers) {
    auto src = makePicture(10, 6, coded);
    ResultPlanes out;
    // 2 + 8 = 10 and 1 + 5 = 6 touch the right and bottom edges exactly, which is still allowed.
    ASSERT_EQ(cropPlanes({src.get()}, 2, 1, 8, 5, out), ERR_NONE);
    EXPECT_EQ(rgbAt(*out.bitmap, 0, 0), coded(2, 1));
    EXPECT_EQ(rgbAt(*out.bitmap, 7, 4), coded(9, 5));
    EXPECT_EQ(cropPlanes({src.get()}, -1, 0, 2, 2, out), ERR_NEGCOORDS);
    EXPECT_EQ(cropPlanes({src.get()}, 0, -5, 2, 2, out), ERR_NEGCOORDS);
    EXPECT_EQ(cropPlanes({src.get()}, 3, 0, 8, 2, out), ERR_COORDSRANGE);
    EXPECT_EQ(cropPlanes({src.get()}, 0, 0, 0, 2, out), ERR_COORDSRANGE);
    // x + width is 4294966000 here, beyond int32, so a 32-bit sum would wrap and could pass the
    // range check.
    EXPECT_EQ(cropPlanes({src.get()}, 2147483000, 0, 2147483000, 2, out), ERR_COORDSRANGE);
}

TEST(Trim, VisibleBoxByMaskOrAlpha) {
    auto src = makePicture(10, 8, coded);
    auto alpha = AllocAlphaChannel(10, 8, true);
    TrimBox box{};
    EXPECT_EQ(visibleBox({src.get(), nullptr, alpha.get()}, box), ERR_TRANSBRUSH);
    // An alpha of 1 already counts as visible. The two pixels span columns 3 to 7 and rows 2 to 6,
    // both ends included, hence 5 × 5.
    alpha->row(2)[3] = 1;
    alpha->row(6)[7] = 200;
    ASSERT_EQ(visibleBox({src.get(), nullptr, alpha.get()}, box), ERR_NONE);
    EXPECT_EQ(box.x, 3);
    EXPECT_EQ(box.y, 2);
    EXPECT_EQ(box.width, 5);
    EXPECT_EQ(box.height, 5);
    auto mask = AllocMask(10, 8, true);
    mask->setBit(9, 0, true);
    ASSERT_EQ(visibleBox({src.get(), mask.get(), nullptr}, box), ERR_NONE);
    EXPECT_EQ(box.x, 9);
    EXPECT_EQ(box.width, 1);
    // Without mask or alpha the whole picture is visible, so the box is the full width.
    ASSERT_EQ(visibleBox({src.get()}, box), ERR_NONE);
    EXPECT_EQ(box.width, 10);
}

}  // namespace
}  // namespace gfx
