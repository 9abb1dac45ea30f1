// The four distortions: identities keep the picture, argument counts and
// unusable values are refused, the output planes follow the rules.
#include <gtest/gtest.h>

#include "graphics/distort.h"
#include "graphics/transform_test_util.h"

namespace gfx {
namespace {

using testing::makePicture;
using testing::rgbAt;

// Checks distortPlanes and perspectiveCoefficients on small generated pictures: mappings that
// change nothing, a moved quadrilateral, refused arguments and the choice between mask and alpha.
// The tables of cases drive one call each, with a fresh ResultPlanes every time so that no result
// carries over. This pattern gives each column its own red and each row its own green, so a shift
// by a single pixel shows up as a different colour.
uint32_t pattern(int32_t x, int32_t y) { return static_cast<uint32_t>(x * 11) << 16 | static_cast<uint32_t>(y * 13) << 8 | 77; }

TEST(Distort, IdentitiesKeepSizeAndPixels) {
    const int32_t W = 17, H = 9;
    // The new corners are the picture's own, so the solved mapping is the identity.
    const double perspective[8] = {0, 0, W, 0, W, H, 0, H};
    // With three zeros the missing fourth coefficient becomes 1 - 0 - 0 - 0 = 1, which scales
    // every radius by 1.
    const double barrel[3] = {0, 0, 0};
    struct Case { DistortMethod m; const double* args; int32_t n; };
    const Case cases[] = {{DistortMethod::Perspective, perspective, 8}, {DistortMethod::Barrel, barrel, 3}};
    // PF_RGB16 goes through the unpacking branch of samplePixel, the other two through the branch
    // that blends bytes.
    for (PixelFormat f : {PF_RGB16, PF_BGR24, PF_ARGB32})
        for (const Case& c : cases) {
            auto src = makePicture(W, H, pattern, f);
            ResultPlanes out;
            ASSERT_EQ(distortPlanes({src.get()}, c.m, c.args, c.n, false, out), ERR_NONE);
            ASSERT_EQ(out.bitmap->width, W);
            ASSERT_EQ(out.bitmap->height, H);
            ASSERT_TRUE(out.mask);
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    // Compares with the source bitmap and not with pattern, so precision lost when
                    // the picture was stored in 16 bits does not matter.
                    EXPECT_EQ(rgbAt(*out.bitmap, x, y), rgbAt(*src, x, y)) << x << "," << y;
                    EXPECT_TRUE(out.mask->bit(x, y));
                }
        }
}

TEST(Distort, PerspectiveMovesTheCorners) {
    // The target is an irregular quadrilateral, so the divisor w really varies from corner to
    // corner.
    const double from[8] = {0, 0, 10, 0, 10, 10, 0, 10}, to[8] = {2, 1, 9, 0, 12, 11, -1, 8};
    double c[8];
    ASSERT_TRUE(perspectiveCoefficients(from, to, c));
    for (int i = 0; i < 4; ++i) {
        double x = from[2 * i], y = from[2 * i + 1], w = c[6] * x + c[7] * y + 1;
        EXPECT_NEAR((c[0] * x + c[1] * y + c[2]) / w, to[2 * i], 1e-9);
        EXPECT_NEAR((c[3] * x + c[4] * y + c[5]) / w, to[2 * i + 1], 1e-9);
    }
    // Halving the picture into the top-left quarter: box 5 × 5.
    auto src = makePicture(10, 10, pattern);
    const double half[8] = {0, 0, 5, 0, 5, 5, 0, 5};
    ResultPlanes out;
    ASSERT_EQ(distortPlanes({src.get()}, DistortMethod::Perspective, half, 8, false, out), ERR_NONE);
    EXPECT_EQ(out.bitmap->width, 5);
    EXPECT_EQ(out.bitmap->height, 5);
}

TEST(Distort, RefusedArguments) {
    auto src = makePicture(10, 8, pattern);
    // All values are finite, so the cases that use this array are refused for their count alone.
    const double many[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Four equal corners make the equations singular, so perspectiveCoefficients returns false.
    const double point[8] = {3, 3, 3, 3, 3, 3, 3, 3};
    // These corners can be solved, but the box would be 1e9 wide, so the size limit answers with
    // ERR_MEM instead of ERR_WRONGUSAGE.
    const double huge[8] = {0, 0, 1e9, 0, 1e9, 1e9, 0, 1e9};
    const double inf[3] = {0, std::numeric_limits<double>::infinity(), 0};
    const double polarBad[2] = {5, 9};    // Rmin above Rmax
    const double arcBad[1] = {0};         // no angle
    // The angle is usable; the third value, the top radius, is negative.
    const double arcRadius[3] = {60, 0, -4};
    struct Case { DistortMethod m; const double* a; int32_t n; int32_t err; };
    const Case cases[] = {
        {DistortMethod::Barrel, many, 2, ERR_WRONGUSAGE}, {DistortMethod::Barrel, many, 7, ERR_WRONGUSAGE},
        {DistortMethod::Barrel, many, 11, ERR_WRONGUSAGE}, {DistortMethod::Barrel, inf, 3, ERR_WRONGUSAGE},
        {DistortMethod::Polar, many, 3, ERR_WRONGUSAGE}, {DistortMethod::Polar, many, 7, ERR_WRONGUSAGE},
        {DistortMethod::Polar, polarBad, 2, ERR_WRONGUSAGE}, {DistortMethod::Arc, many, 0, ERR_WRONGUSAGE},
        {DistortMethod::Arc, many, 5, ERR_WRONGUSAGE}, {DistortMethod::Arc, arcBad, 1, ERR_WRONGUSAGE},
        {DistortMethod::Arc, arcRadius, 3, ERR_WRONGUSAGE}, {DistortMethod::Perspective, many, 7, ERR_WRONGUSAGE},
        {DistortMethod::Perspective, point, 8, ERR_WRONGUSAGE}, {DistortMethod::Perspective, huge, 8, ERR_MEM},
    };
    for (const Case& c : cases) {
        ResultPlanes out;
        EXPECT_EQ(distortPlanes({src.get()}, c.m, c.a, c.n, false, out), c.err) << static_cast<int>(c.m) << " n " << c.n;
        // A refused call must not leave a bitmap behind in the result.
        EXPECT_FALSE(out.bitmap);
    }
}

TEST(Distort, OutputPlanes) {
    auto src = makePicture(10, 8, pattern);
    // The contents of both planes do not matter: the test looks only at which planes exist and at
    // a corner that no source pixel reaches.
    auto mask = AllocMask(10, 8, false);
    auto alpha = AllocAlphaChannel(10, 8, false);
    const double arc[1] = {90};
    struct Case { const Mask* m; const AlphaChannel* a; bool flag; bool wantMask, wantAlpha; };
    // The third case sets the flag while the source has a mask, and the mask still decides.
    const Case cases[] = {{nullptr, nullptr, false, true, false}, {nullptr, nullptr, true, false, true},
                          {mask.get(), nullptr, true, true, false}, {nullptr, alpha.get(), false, false, true}};
    for (const Case& c : cases) {
        ResultPlanes out;
        ASSERT_EQ(distortPlanes({src.get(), c.m, c.a}, DistortMethod::Arc, arc, 1, c.flag, out), ERR_NONE);
        EXPECT_EQ(static_cast<bool>(out.mask), c.wantMask);
        EXPECT_EQ(static_cast<bool>(out.alpha), c.wantAlpha);
        // An arc leaves the corners of its box empty.
        if (out.mask) {
            // For 90 degrees the arc runs from -135 to -45 degrees, and the bottom left pixel of
            // the box lies outside that wedge.
            EXPECT_FALSE(out.mask->bit(0, out.bitmap->height - 1));
        } else {
            EXPECT_EQ(out.alpha->row(out.bitmap->height - 1)[0], 0);
        }
    }
}

}  // namespace
}  // namespace gfx
