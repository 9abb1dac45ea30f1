// Flood fill: shapes that need the look-back spans, a maze deep enough to
// overflow any per-pixel recursion, and fills that change nothing.
#include <gtest/gtest.h>

#include "graphics/color.h"
#include "graphics/flood_fill.h"
#include "graphics/pixel_alloc.h"
#include "graphics/transform_test_util.h"

namespace gfx {
namespace {

using testing::makePicture;
using testing::rgbAt;

// '#' walls (white), '.' open (black); returns the picture.
std::unique_ptr<Bitmap> fromText(const std::vector<std::string>& rows, PixelFormat f = PF_ARGB32) {
    return makePicture(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()),
                       [&](int32_t x, int32_t y) { return rows[y][x] == '#' ? 0xFFFFFFu : 0u; }, f);
}

TEST(FloodFill, FillsExactlyTheConnectedArea) {
    const std::vector<std::string> rows = {
        "....#.....",
        ".##.#.###.",
        ".#..#...#.",
        ".#.####.#.",
        ".#......#.",
        ".########.",
        "#.#.......",
        "##########",
    };
    for (PixelFormat f : {PF_RGB15_SWAPPED, PF_RGB24, PF_ABGR32}) {
        auto b = fromText(rows, f);
        ASSERT_EQ(floodFill(*b, 5, 0, 0x00FF00), ERR_NONE);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                uint32_t want = rows[y][x] == '#' ? 0xFFFFFFu : realColor(0x00FF00, f);
                if (x == 1 && y == 6) want = 0;  // open, but walled in
                EXPECT_EQ(rgbAt(*b, x, y), realColor(want, f)) << x << "," << y << " format " << f;
            }
    }
}

TEST(FloodFill, ASerpentineCorridorNeedsNoRecursion) {
    // A 1-pixel corridor that winds through every row: each row is a
    // separate span, and the walk is as long as the picture.
    const int32_t W = 301, H = 2001;
    auto b = makePicture(W, H, [](int32_t x, int32_t y) {
        if (y % 2 == 0) return 0u;
        bool gapRight = (y / 2) % 2 == 0;
        return (gapRight ? x == W - 1 : x == 0) ? 0u : 0xFFFFFFu;
    });
    ASSERT_EQ(floodFill(*b, 0, 0, 0xFF0000), ERR_NONE);
    EXPECT_EQ(rgbAt(*b, 0, H - 1), 0xFF0000u);
    EXPECT_EQ(rgbAt(*b, W / 2, H / 2), 0xFF0000u);
    EXPECT_EQ(rgbAt(*b, 5, 1), 0xFFFFFFu);
}

TEST(FloodFill, TheWorkListStaysUnderThePixelCap) {
    // A comb: one open top row and 1000 open columns hanging from it, so the
    // second row leaves 1000 spans waiting at once.
    auto b = makePicture(2000, 50, [](int32_t x, int32_t y) { return y == 0 || x % 2 == 0 ? 0u : 0xFFFFFFu; });
    uint64_t cap = pixelByteCap();
    setPixelByteCap(pixelBytesInUse() + uint64_t{250} * 50 + 1024);  // the marks fit, a long list does not
    EXPECT_EQ(floodFill(*b, 0, 0, 0xFF0000), ERR_MEM);
    setPixelByteCap(cap);
    EXPECT_EQ(rgbAt(*b, 0, 0), 0u) << "a refused fill paints nothing";
    EXPECT_EQ(floodFill(*b, 0, 0, 0x00FF00), ERR_NONE);
    EXPECT_EQ(rgbAt(*b, 1998, 49), 0x00FF00u);
}

TEST(FloodFill, NothingToDo) {
    auto b = makePicture(4, 4, [](int32_t, int32_t) { return 0x123456u; });
    EXPECT_EQ(floodFill(*b, 1, 1, 0x123456), ERR_NONE);  // the same colour
    EXPECT_EQ(floodFill(*b, -1, 0, 0), ERR_NONE);
    EXPECT_EQ(floodFill(*b, 0, 4, 0), ERR_NONE);
    EXPECT_EQ(rgbAt(*b, 0, 0), 0x123456u);
    auto a = AllocBitmap(2, 1, PF_ARGB32);
    storePixel(a->pixels, 4, 0x80000000);
    ASSERT_EQ(floodFill(*a, 0, 0, 0x0000FF), ERR_NONE);
    EXPECT_EQ(loadPixel(a->pixels, 4), 0x800000FFu);  // the A byte stays
}

}  // namespace
}  // namespace gfx
