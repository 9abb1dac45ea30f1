// The colour filters against their arithmetic: pinned values per filter and
// pixel size, the neutral settings, and bounded work for huge counts.
#include <gtest/gtest.h>

#include "graphics/filter_color.h"
#include "graphics/filter_mix.h"
#include "graphics/transform_test_util.h"

namespace gfx {
namespace {

using testing::makePicture;
using testing::rgbAt;

// Builds a picture one pixel high and as wide as the list, so pixel x holds the x-th colour.
std::unique_ptr<Bitmap> row(std::initializer_list<uint32_t> colors, PixelFormat f = PF_ARGB32) {
    std::vector<uint32_t> v(colors);
    return makePicture(static_cast<int32_t>(v.size()), 1, [&](int32_t x, int32_t) { return v[x]; }, f);
}

// Compares colour channels only, and only as many pixels as are listed. EXPECT rather than ASSERT
// lets one run report every differing pixel.
void expectRow(const Bitmap& b, std::initializer_list<uint32_t> expected, const char* what) {
    int32_t x = 0;
    for (uint32_t e : expected) {
        EXPECT_EQ(rgbAt(b, x, 0), e) << what << " pixel " << x << " format " << b.format;
        ++x;
    }
}

TEST(ColorFilters, PinnedValues) {
    // The lists are braced initialisers of the local array, so their storage lives as long as
    // cases does; a Case copied out of this function would be left with dangling lists.
    struct Case {
        const char* what;
        std::function<int32_t(Bitmap&)> run;
        std::initializer_list<uint32_t> in, out;
    };
    // Several inputs sit on a boundary. At solarize 100, 0x64 stays while 0x65 (101) becomes 154 =
    // 0x9A, and 300 is clamped to 255, above which no channel lies. At gamma 2, 0x01 gives 255 ×
    // √(1/255) ≈ 15.97, rounded to 0x10. Red without saturation has lightness 0.5, so 127.5 rounds
    // up to 0x80.
    const Case cases[] = {
        // Y = 0.114 B + 0.587 G + 0.299 R in double, truncated.
        {"gray", grayscaleBitmap, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x3264C8}, {0x4C4C4C, 0x959595, 0x1D1D1D, 0xFFFFFF, 0x606060}},
        {"mono", monochromeThreshold, {0x808080, 0x818181, 0x0000FF}, {0x000000, 0xFFFFFF, 0x000000}},
        {"invert", invertBitmap, {0x102030, 0xFF00FF}, {0xEFDFCF, 0x00FF00}},
        {"solarize 100", [](Bitmap& b) { return solarizeBitmap(b, 100); }, {0x64650A}, {0x649A0A}},
        {"solarize 255", [](Bitmap& b) { return solarizeBitmap(b, 300); }, {0xFFFEFD}, {0xFFFEFD}},
        {"gamma 1", [](Bitmap& b) { return gammaBitmap(b, 1, 1, 1); }, {0x123456, 0xFEDCBA}, {0x123456, 0xFEDCBA}},
        {"gamma 0 red", [](Bitmap& b) { return gammaBitmap(b, 0, 1, -3); }, {0xFF8040}, {0x008000}},
        {"gamma 2", [](Bitmap& b) { return gammaBitmap(b, 2, 2, 2); }, {0x014080, 0xFF0000}, {0x1080B5, 0xFF0000}},
        {"tint", [](Bitmap& b) { return tintBitmap(b, 0xFF0000, 128); }, {0x000000, 0xFFFFFF}, {0x7F0000, 0xFF7F7F}},
        {"tint clamp", [](Bitmap& b) { return tintBitmap(b, 0x00FF00, 999); }, {0x000000}, {0x00FE00}},
        {"modulate neutral", [](Bitmap& b) { return modulateBitmap(b, 100, 100, 100); }, {0x123456}, {0x123456}},
        {"modulate hue half turn", [](Bitmap& b) { return modulateBitmap(b, 100, 100, 200); }, {0xFF0000, 0x00FF00}, {0x00FFFF, 0xFF00FF}},
        {"modulate dark", [](Bitmap& b) { return modulateBitmap(b, 0, 100, 100); }, {0xFF8040}, {0x000000}},
        {"modulate gray", [](Bitmap& b) { return modulateBitmap(b, 100, -5, 1e300); }, {0xFF0000}, {0x808080}},
        {"normalize flat", normalizeBitmap, {0x808080, 0x808080}, {0x808080, 0x808080}},
    };
    for (const Case& c : cases)
        for (PixelFormat f : {PF_RGB24, PF_ARGB32, PF_BGRA32}) {
            // The filters work in place, so every format starts from a newly built row.
            auto b = row(c.in, f);
            ASSERT_EQ(c.run(*b), ERR_NONE);
            expectRow(*b, c.out, c.what);
        }
}

TEST(ColorFilters, SixteenBitPixelsWorkOnTheirTopBits) {
    auto b = row({0xF8FCF8, 0x000000}, PF_RGB16);
    // 255 − 248 = 7 and 255 − 252 = 3 lie below the lowest bit that 5-bit and 6-bit channels keep,
    // so both come back as 0.
    ASSERT_EQ(invertBitmap(*b), ERR_NONE);
    expectRow(*b, {0x000000, 0xF8FCF8}, "invert RGB16");
    auto s = row({0xF80000}, PF_BGR15_SWAPPED);
    ASSERT_EQ(grayscaleBitmap(*s), ERR_NONE);
    expectRow(*s, {0x484848}, "gray BGR15 swapped");  // Y(248, 0, 0) = 74 → 5-bit 72
}

TEST(ColorFilters, ThirtyTwoBitFiltersKeepTheAlphaByte) {
    auto b = AllocBitmap(1, 1, PF_ARGB32);
    // Written and read back as a raw 32-bit value, since the comparison has to include the top
    // byte; had it been inverted too, 0x7F would have become 0x80.
    storePixel(b->pixels, 4, 0x7F102030);
    ASSERT_EQ(invertBitmap(*b), ERR_NONE);
    EXPECT_EQ(loadPixel(b->pixels, 4), 0x7FEFDFCFu);
}

TEST(ColorFilters, NormalizeStretchesBetweenTheTwoAndNinetyNinePercentPoints) {
    // 100 pixels, levels 10..109: black point at the 3rd level (count > 2),
    // white point where the count from the top passes 100 − 99 = 1: level 108.
    auto b = makePicture(100, 1, [](int32_t x, int32_t) { uint32_t v = 10 + x; return v * 0x010101u; });
    ASSERT_EQ(normalizeBitmap(*b), ERR_NONE);
    EXPECT_EQ(rgbAt(*b, 0, 0), 0u);
    // Level 12 is the black point itself, the first level that maps to 0 by the formula rather
    // than by the cut below it.
    EXPECT_EQ(rgbAt(*b, 2, 0), 0u);
    EXPECT_EQ(rgbAt(*b, 3, 0), 0x020202u);  // (13 − 12) × 255 / 96
    // Level 108 is the white point: (108 − 12) × 255 / 96 = 255. Level 109 in the next check lies
    // beyond it and is set to 255 directly.
    EXPECT_EQ(rgbAt(*b, 98, 0), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(*b, 99, 0), 0xFFFFFFu);
}

TEST(ColorFilters, ContrastWithAHugeCountEndsWhereThePicturesSettles) {
    for (bool sharpen : {true, false}) {
        auto a = makePicture(16, 16, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 16) << 8 | 90; });
        auto b = makePicture(16, 16, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 16) << 8 | 90; });
        // This many passes can only finish through the early exit.
        ASSERT_EQ(contrastBitmap(*a, sharpen, int64_t{1} << 60), ERR_NONE);
        // 2000 is even, as is 2^60, so a picture that alternates between two states ends on the
        // same one in both runs.
        ASSERT_EQ(contrastBitmap(*b, sharpen, 2000), ERR_NONE);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(rgbAt(*a, x, y), rgbAt(*b, x, y)) << sharpen;
    }
    auto one = row({0x404040, 0xC0C0C0});
    ASSERT_EQ(contrastBitmap(*one, true, 1), ERR_NONE);
    // b = 64/255: b + 0.5 (0.5 (sin(π (b − 0.5)) + 1) − b) = 0.19926 → 50.8 → 50; 192 → 205.2 → 205
    expectRow(*one, {0x323232, 0xCDCDCD}, "contrast once");
}

TEST(ReplaceColors, FirstPairWinsAndNoChaining) {
    auto b = row({0x112233, 0x445566, 0x778899});
    // The first pair's result is the second pair's source, so a chained replacement would turn
    // pixel 0 into 0x000001. The third pair repeats the first source with another target and must
    // have no effect.
    ASSERT_EQ(replaceColors(*b, {{0x112233, 0x445566}, {0x445566, 0x000001}, {0x112233, 0xFFFFFF}}), ERR_NONE);
    expectRow(*b, {0x445566, 0x000001, 0x778899}, "replace");
    auto s = row({0xF8FCF8}, PF_RGB16);
    // The pair names 0xFFFFFF while the pixel reads back as 0xF8FCF8; they match because white
    // reduced to 5, 6 and 5 bits is that same value.
    ASSERT_EQ(replaceColors(*s, {{0xFFFFFF, 0x000000}}), ERR_NONE);
    expectRow(*s, {0x000000}, "replace at display depth");
}

}  // namespace
}  // namespace gfx
