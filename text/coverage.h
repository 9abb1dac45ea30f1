// Coverage planes of text and the edge dilation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace text {

// 8-bit coverage, row after row without padding.
struct CoveragePlane {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The union of the plane placed at every offset up to size in both
// directions; the result is 2 * size wider and higher (the plane sits at
// (size, size) in it). Anti-aliased: the sum of the (2s+1)^2 placements per
// pixel, divided by 2s+1 and limited to 255. Monochrome: any covered
// placement gives 255. Sums are kept in 32 bits (16 bits overflow from
// size 8 on). Separable: a row pass and a column pass of running sums.
CoveragePlane dilateEdge(const CoveragePlane& plane, int32_t size, bool antialiased);
// The same by placing the plane (2s+1)^2 times, for tests.
CoveragePlane dilateEdgeReference(const CoveragePlane& plane, int32_t size, bool antialiased);

}  // namespace text
