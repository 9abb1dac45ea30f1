// The separable edge dilation against placing the shape (2s+1)^2 times.
#include <gtest/gtest.h>

#include <random>

#include "text/coverage.h"

namespace text {
namespace {

TEST(EdgeDilation, SeparableEqualsTheDirectSumBitForBit) {
    std::mt19937 rng(7);
    for (int32_t size : {1, 2, 3, 8, 9, 20, 64}) {
        for (bool aa : {true, false}) {
            CoveragePlane p;
            p.width = 3 + static_cast<int32_t>(rng() % 20);
            p.height = 3 + static_cast<int32_t>(rng() % 20);
            p.pixels.resize(static_cast<size_t>(p.width) * p.height);
            for (uint8_t& c : p.pixels) c = rng() % 3 == 0 ? 0 : (rng() % 2 ? 255 : rng() % 256);
            CoveragePlane fast = dilateEdge(p, size, aa), slow = dilateEdgeReference(p, size, aa);
            ASSERT_EQ(fast.width, slow.width);
            ASSERT_EQ(fast.height, slow.height);
            EXPECT_EQ(fast.pixels, slow.pixels) << "size " << size << (aa ? " antialiased" : " mono");
        }
    }
}

TEST(EdgeDilation, LargeSizesSaturateInsteadOfWrapping) {
    // A solid block: each inner sum is 255 * (2s+1)^2, beyond 16 bits from size 8.
    CoveragePlane p;
    p.width = p.height = 40;
    p.pixels.assign(1600, 255);
    CoveragePlane out = dilateEdge(p, 10, true);
    EXPECT_EQ(out.at(out.width / 2, out.height / 2), 255);
    EXPECT_EQ(out.at(0, 0), 255 / 21);  // one placement covers the corner
}

}  // namespace
}  // namespace text
