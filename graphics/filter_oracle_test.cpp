// Transforms and filters beside ImageMagick on the same picture: a PSNR
// floor per operation catches a wrong kernel, a transposed axis or a
// shifted sample, not a rounding difference. Skipped without ImageMagick.
#include <gtest/gtest.h>

#include "graphics/distort.h"
#include "graphics/filter.h"
#include "graphics/filter_color.h"
#include "graphics/filter_displace.h"
#include "graphics/scale.h"
#include "graphics/transform_test_util.h"

namespace gfx {
namespace {

using namespace gfx::testing;

constexpr int32_t kW = 64, kH = 48;

struct OracleCase {
    const char* tag;
    std::string ops;
    std::function<int32_t(Bitmap&)> ours;
    double floorDb;
    bool smooth = false;  // displacement filters: a picture without hard edges, where nearest and interpolated samples agree
};

TEST(Oracle, FiltersMatchImageMagick) {
    if (imageMagick().empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // Widths given by radius, so both sides use the same kernel width.
    const OracleCase cases[] = {
        {"blur", "-blur 4x1.5", [](Bitmap& b) { return blurBitmap(b, 4, 1.5); }, 40},
        {"sharpen", "-sharpen 2x1", [](Bitmap& b) { return sharpenBitmap(b, 2, 1); }, 35},
        {"edge", "-edge 1", [](Bitmap& b) { return edgeBitmap(b, 1); }, 35},
        {"charcoal", "-intensity Rec601Luma -charcoal 1x0.7", [](Bitmap& b) { return charcoalBitmap(b, 1, 0.7); }, 22},
        {"paint", "-intensity Rec601Luma -paint 2", [](Bitmap& b) { return oilPaintBitmap(b, 2); }, 20},  // the other rounds its luminance: some ties at the checker edges fall the other way
        {"swirl", "-swirl 90", [](Bitmap& b) { return swirlPlanes(b, nullptr, nullptr, 90); }, 30, true},
        {"modulate", "-modulate 120,70,150", [](Bitmap& b) { return modulateBitmap(b, 120, 70, 150); }, 40},
        {"sepia", "-intensity Rec601Luma -sepia-tone 80%", [](Bitmap& b) { return sepiaBitmap(b, 204); }, 26},  // its normalise and contrast work in 16 bits
        {"gray", "-fx 'int(0.114*b*255+0.587*g*255+0.299*r*255+1e-6)/255'", grayscaleBitmap, 45},
    };
    for (const OracleCase& c : cases) {
        auto pattern = c.smooth ? smoothPattern : testPattern;
        auto ours = makePicture(kW, kH, pattern);
        auto src = makePicture(kW, kH, pattern);
        ASSERT_EQ(c.ours(*ours), ERR_NONE) << c.tag;
        auto theirs = runImageMagick(*src, c.ops, c.tag);
        ASSERT_TRUE(theirs) << c.tag;
        double db = psnr(*ours, *theirs);
        RecordProperty(c.tag, std::to_string(db));
        if (db < c.floorDb) {
            ADD_FAILURE() << c.tag << ": " << db << " dB, floor " << c.floorDb;
            keepPictures(*ours, *theirs, c.tag);
        }
    }
}

TEST(Oracle, PlainScalingSamplesAsImageMagick) {
    if (imageMagick().empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    auto src = makePicture(kW, kH, testPattern);
    // Power-of-two factors: the single-precision step is exact, so both
    // sample the same pixels. (With a factor of 3 the truncated step of
    // 1/3 × 65536 drifts a column to the left now and then, as intended.)
    auto ours = AllocBitmap(kW * 2, kH * 4);
    ASSERT_TRUE(scaleNearestInto(*src, *ours));
    auto theirs = runImageMagick(*src, "-sample 128x192!", "sample");
    ASSERT_TRUE(theirs);
    EXPECT_EQ(psnr(*ours, *theirs), 99);
}

TEST(Oracle, DistortionsMatchImageMagick) {
    if (imageMagick().empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    struct Case {
        const char* tag;
        DistortMethod method;
        std::vector<double> args;
        std::string imArgs;
    };
    const Case cases[] = {
        {"barrel", DistortMethod::Barrel, {0.2, 0.0, 0.0}, "Barrel '0.2 0.0 0.0'"},
        {"barrel6", DistortMethod::Barrel, {0.1, -0.05, 0.0, 0.95, 30, 20}, "Barrel '0.1 -0.05 0.0 0.95 30 20'"},
        {"polar", DistortMethod::Polar, {30}, "Polar '30'"},
        {"polar6", DistortMethod::Polar, {40, 5, 32, 24, -90, 180}, "Polar '40 5 32 24 -90 180'"},
        {"arc", DistortMethod::Arc, {120}, "Arc '120'"},
        {"arc4", DistortMethod::Arc, {200, 30, 60, 20}, "Arc '200 30 60 20'"},
        {"perspective", DistortMethod::Perspective, {5, 3, 60, 0, 64, 48, 0, 40},
         "Perspective '0,0,5,3 64,0,60,0 64,48,64,48 0,48,0,40'"},
    };
    for (const Case& c : cases) {
        auto src = makePicture(kW, kH, testPattern);
        ResultPlanes out;
        ASSERT_EQ(distortPlanes({src.get()}, c.method, c.args.data(), static_cast<int32_t>(c.args.size()), false, out), ERR_NONE)
            << c.tag;
        auto theirs = runImageMagick(*src, "-virtual-pixel edge -filter point -interpolate bilinear +distort " + c.imArgs, c.tag);
        ASSERT_TRUE(theirs) << c.tag;
        // Compare inside the distorted picture, away from its border; the
        // other program widens its box by up to a pixel on each side.
        const Mask& m = *out.mask;
        auto interior = [&](int32_t x, int32_t y) {
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= m.width || ny >= m.height || !m.bit(nx, ny)) return false;
                }
            return true;
        };
        double best = 0;
        for (int32_t oy = 0; oy <= 1; ++oy)
            for (int32_t ox = 0; ox <= 1; ++ox) best = std::max(best, psnr(*out.bitmap, *theirs, ox, oy, interior));
        RecordProperty(c.tag, std::to_string(best));
        if (best < 30) {
            ADD_FAILURE() << c.tag << ": " << best << " dB; sizes " << out.bitmap->width << "x" << out.bitmap->height << " vs "
                          << theirs->width << "x" << theirs->height;
            keepPictures(*out.bitmap, *theirs, c.tag);
        }
    }
}

}  // namespace
}  // namespace gfx
