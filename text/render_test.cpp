// Splitting text image rows for the blit: alpha bytes, mask bits and
// colours against a per-pixel evaluation, at widths around the 16-pixel
// steps of the vector path.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "text/render.h"

namespace text {
namespace {

TEST(SplitImageRow, AlphaMaskAndColourPerPixel) {
    std::mt19937 rng(3);
    for (int32_t width : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 50, 64, 100}) {
        std::vector<uint32_t> row(static_cast<size_t>(width));
        // Mostly untouched or fully covered pixels, some partial, any colour.
        for (uint32_t& p : row) {
            uint32_t a = rng() % 3 == 0 ? 0 : (rng() % 2 ? 255 : rng() & 0xFF);
            p = a << 24 | (rng() & 0xFFFFFF);
        }
        std::vector<uint8_t> alpha(row.size() + 1, 0xAA), bits((row.size() + 7) / 8 + 1, 0);
        std::vector<uint32_t> rgb(row.size() + 1, 0xDEADBEEF);
        splitImageRow(row.data(), width, alpha.data(), nullptr, rgb.data());
        splitImageRow(row.data(), width, nullptr, bits.data(), nullptr);
        for (int32_t x = 0; x < width; ++x) {
            ASSERT_EQ(alpha[x], row[x] >> 24) << "width " << width << " x " << x;
            ASSERT_EQ(rgb[x], row[x] & 0xFFFFFF) << "width " << width << " x " << x;
            ASSERT_EQ((bits[x >> 3] >> (7 - (x & 7))) & 1, row[x] >> 24 ? 1 : 0) << "width " << width << " x " << x;
        }
        EXPECT_EQ(alpha[width], 0xAA) << "nothing past the row";
        EXPECT_EQ(rgb[width], 0xDEADBEEF) << "nothing past the row";
        EXPECT_EQ(bits[(width + 7) / 8], 0) << "nothing past the row";
    }
}

}  // namespace
}  // namespace text
