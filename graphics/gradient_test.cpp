// The gradient renderer: the two-colour linear path against the formula
// evaluated pixel by pixel in 64 bits, its pinned numbers, the general path's
// geometry and the description checks.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/error_codes.h"
#include "graphics/gradient.h"

namespace gfx {
namespace {

uint32_t colorAt(const Bitmap& b, int32_t x, int32_t y) {
    return PixelToColor(b.format, loadPixel(b.row(y) + static_cast<size_t>(x) * b.bytesPerPixel, b.bytesPerPixel));
}

// The two-colour linear gradient as written down: every pixel divided on
// its own, nothing incremental. Pixel (i, j) of a w × h rectangle.
uint32_t referenceLinear(const Gradient& g, int64_t w, int64_t h, int64_t i, int64_t j) {
    int32_t a = static_cast<int32_t>(g.angle);
    a = a < 0 ? (360 - (-a % 360)) % 360 : a % 360;
    float r = static_cast<float>(a) * (std::numbers::pi_v<float> / 180.0f);
    int64_t S = static_cast<int32_t>(255.0f * std::sin(r)), K = static_cast<int32_t>(-255.0f * std::cos(r));
    int64_t H = (a <= 90 || (a >= 181 && a <= 270)) ? h : -h, X0 = H == h ? 0 : h, Y0 = 0, sign = 1;
    if (a >= 91 && a <= 270) sign = -1, X0 = h - X0, Y0 = h;
    int64_t D = S * w - K * H;
    int64_t V = X0 * S * w - K * H * Y0 + i * sign * S * H - j * sign * K * H;
    int64_t t = V / D;
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        int64_t s = (g.startColor >> shift) & 255, e = (g.endColor >> shift) & 255;
        out |= static_cast<uint32_t>(s + (e - s) * t / h) << shift;
    }
    return out;
}

TEST(GradientTest, HeightFourAtAngleZeroGivesQuarterSteps) {
    auto b = AllocBitmap(3, 4, PF_ARGB32);
    Gradient g;
    g.startColor = 0x000000;
    g.endColor = 0xFFFFFF;
    ASSERT_EQ(drawGradient(*b, 0, 0, 3, 4, g), ERR_NONE);
    const uint32_t rows[4] = {0x000000, 0x3F3F3F, 0x7F7F7F, 0xBFBFBF};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(colorAt(*b, x, y), rows[y]) << x << "," << y;
}

TEST(GradientTest, TwoColorPathMatchesTheFormulaAtEveryAngle) {
    Gradient g;
    g.startColor = 0x10E020;
    g.endColor = 0xF0107F;
    for (int angle : {0, 1, 30, 45, 89, 90, 91, 135, 180, 181, 225, 269, 270, 271, 315, 359, 360, -45, 725}) {
        g.angle = angle;
        for (auto [w, h] : {std::pair{17, 9}, std::pair{5, 23}, std::pair{1, 1}}) {
            auto b = AllocBitmap(w, h, PF_ARGB32);
            ASSERT_EQ(drawGradient(*b, 0, 0, w, h, g), ERR_NONE);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    ASSERT_EQ(colorAt(*b, x, y), referenceLinear(g, w, h, x, y)) << angle << " " << w << "x" << h << " at " << x << "," << y;
        }
    }
}

// width × height × 255 passes 2^31 at about 2900² pixels; only the corner
// that lands in the small bitmap is drawn.
TEST(GradientTest, LargeRectanglesStayExactPastThirtyTwoBits) {
    Gradient g;
    g.startColor = 0x000000;
    g.endColor = 0xFFFFFF;
    const int64_t side = 40000;
    for (int angle : {30, 135, 250, 300}) {
        g.angle = angle;
        auto b = AllocBitmap(32, 32, PF_ARGB32);
        int32_t at = static_cast<int32_t>(-(side - 32));
        ASSERT_EQ(drawGradient(*b, at, at, side, side, g), ERR_NONE);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                ASSERT_EQ(colorAt(*b, x, y), referenceLinear(g, side, side, x + side - 32, y + side - 32)) << angle;
    }
}

TEST(GradientTest, StopsInterpolateInSixteenBitChannels) {
    Gradient g;
    g.stops = {{0xFF0000, 0.0}, {0x00FF00, 0.5}, {0x0000FF, 1.0}};
    EXPECT_EQ(gradientColorAt(g, 0), 0xFF0000u);
    EXPECT_EQ(gradientColorAt(g, 32768), 0x00FF00u);
    EXPECT_EQ(gradientColorAt(g, 65536), 0x0000FFu);
    EXPECT_EQ(gradientColorAt(g, 16384), 0x807F00u);
    // Unsorted stops are taken in position order.
    Gradient reversed;
    reversed.stops = {{0x0000FF, 1.0}, {0xFF0000, 0.0}};
    EXPECT_EQ(gradientColorAt(reversed, 0), 0xFF0000u);
    // Conical without stops: end, start at the balance, end.
    Gradient cone;
    cone.style = GRADIENT_CONICAL;
    cone.startColor = 0xFFFFFF;
    cone.balance = 0.25;
    EXPECT_EQ(gradientColorAt(cone, 0), 0x000000u);
    EXPECT_EQ(gradientColorAt(cone, 16384), 0xFFFFFFu);
    EXPECT_EQ(gradientColorAt(cone, 65536), 0x000000u);
}

TEST(GradientTest, GeneralPathGeometry) {
    auto b = AllocBitmap(41, 41, PF_ARGB32);
    Gradient g;
    g.startColor = 0xFFFFFF;
    g.endColor = 0x000000;
    g.style = GRADIENT_RADIAL;
    ASSERT_EQ(drawGradient(*b, 0, 0, 41, 41, g), ERR_NONE);
    EXPECT_GE(colorAt(*b, 20, 20) & 255, 0xFCu);  // the centre is the start colour
    // The corner pixel's centre is 0.5·√2 short of the corner, where the end is reached.
    EXPECT_LE(colorAt(*b, 0, 0) & 255, 8u);
    EXPECT_EQ(colorAt(*b, 20, 0), colorAt(*b, 0, 20));  // round

    g.style = GRADIENT_CONICAL;
    ASSERT_EQ(drawGradient(*b, 0, 0, 41, 41, g), ERR_NONE);
    // The turn starts (end colour) straight up and passes the start colour half-way.
    EXPECT_LE(colorAt(*b, 20, 0) & 255, 8u);
    EXPECT_GE(colorAt(*b, 20, 40) & 255, 0xF0u);
    // Symmetric about the vertical, up to the rounding of a rising against a falling ramp.
    EXPECT_NEAR(double(colorAt(*b, 0, 20) & 255), double(colorAt(*b, 40, 20) & 255), 1.0);

    // LINEAR with stops at angle 0: row j sits at j / h.
    Gradient lin;
    lin.stops = {{0x000000, 0.0}, {0xFFFFFF, 1.0}};
    auto c = AllocBitmap(2, 4, PF_ARGB32);
    ASSERT_EQ(drawGradient(*c, 0, 0, 2, 4, lin), ERR_NONE);
    EXPECT_EQ(colorAt(*c, 1, 0), 0x000000u);
    EXPECT_EQ(colorAt(*c, 1, 2), 0x7F7F7Fu);
}

TEST(GradientTest, DescriptionsScriptsCanGetWrong) {
    struct Case {
        const char* what;
        std::vector<GradientStop> stops;
        int32_t style;
        int32_t code;
    };
    std::vector<GradientStop> many(65, {0, 0.5});
    const Case cases[] = {
        {"no stops", {}, GRADIENT_LINEAR, ERR_NONE},
        {"one stop", {{0, 0.5}}, GRADIENT_LINEAR, ERR_WRONGUSAGE},
        {"position past 1", {{0, 0.0}, {0, 1.5}}, GRADIENT_RADIAL, ERR_WRONGUSAGE},
        {"65 stops", many, GRADIENT_LINEAR, ERR_INTERNAL},
        {"64 stops", std::vector<GradientStop>(64, {0, 0.5}), GRADIENT_CONICAL, ERR_NONE},
        {"style 7", {}, 7, ERR_WRONGUSAGE},
    };
    auto b = AllocBitmap(4, 4, PF_ARGB32);
    for (const Case& c : cases) {
        Gradient g;
        g.style = c.style;
        g.stops = c.stops;
        EXPECT_EQ(drawGradient(*b, 0, 0, 4, 4, g), c.code) << c.what;
    }
    EXPECT_EQ(drawGradient(*b, 0, 0, 0, 4, Gradient()), ERR_WRONGUSAGE);
}

TEST(GradientTest, SixteenBitTargets) {
    auto b = AllocBitmap(1, 4, PF_RGB16);
    Gradient g;
    g.endColor = 0xFFFFFF;
    ASSERT_EQ(drawGradient(*b, 0, 0, 1, 4, g), ERR_NONE);
    EXPECT_EQ(loadPixel(b->row(3), 2), ColorToPixel(PF_RGB16, 0xBFBFBF));
}

}  // namespace
}  // namespace gfx
