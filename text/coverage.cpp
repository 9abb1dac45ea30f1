// The edge dilation: separable running sums, and the direct reference.
#include "text/coverage.h"

#include <algorithm>

namespace text {

// Both functions grow the plane by s pixels on each side. An antialiased output pixel is the input
// sum over the square of side 2s + 1 around it, divided by 2s + 1 and capped at 255; otherwise it
// is 255 if that square holds a nonzero pixel. The first function uses running sums, so its work
// per output pixel does not grow with s, while the second adds every offset directly. A change to
// the rounding or the cap has to be made in both.
CoveragePlane dilateEdge(const CoveragePlane& p, int32_t s, bool antialiased) {
    CoveragePlane out;
    out.width = p.width + 2 * s;
    out.height = p.height + 2 * s;
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
    // An empty input returns here, enlarged but all zero.
    if (p.width <= 0 || p.height <= 0) return out;
    const int32_t w = out.width, h = out.height, window = 2 * s + 1;
    // Row pass: rows[y][x] = sum (or any) of p[y][x - 2s .. x] in output columns.
    std::vector<uint32_t> rows(static_cast<size_t>(w) * p.height, 0);
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t* src = p.pixels.data() + static_cast<size_t>(y) * p.width;
        uint32_t* dst = rows.data() + static_cast<size_t>(y) * w;
        uint32_t sum = 0;
        for (int32_t x = 0; x < w; ++x) {
            if (x < p.width) sum += antialiased ? src[x] : (src[x] != 0);
            // Takes out the pixel that has just left the window. With s = 1 and width 3, x = 3
            // adds nothing and drops src[0], leaving src[1] + src[2].
            if (x - window >= 0 && x - window < p.width) sum -= antialiased ? src[x - window] : (src[x - window] != 0);
            dst[x] = sum;
        }
    }
    // Column pass over the row sums.
    std::vector<uint32_t> column(static_cast<size_t>(w), 0);
    for (int32_t y = 0; y < h; ++y) {
        if (y < p.height) {
            const uint32_t* add = rows.data() + static_cast<size_t>(y) * w;
            for (int32_t x = 0; x < w; ++x) column[x] += add[x];
        }
        // The row added 2s + 1 steps ago leaves, so column holds the sums of the current window
        // alone.
        if (y - window >= 0 && y - window < p.height) {
            const uint32_t* sub = rows.data() + static_cast<size_t>(y - window) * w;
            for (int32_t x = 0; x < w; ++x) column[x] -= sub[x];
        }
        uint8_t* dst = out.pixels.data() + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            // Dividing by the side, not the area, keeps edges strong: with s = 1 a lone 255 gives
            // 85, and three in the window already reach 255.
            if (antialiased) dst[x] = static_cast<uint8_t>(std::min<uint32_t>(column[x] / window, 255));
            else dst[x] = column[x] ? 255 : 0;
        }
    }
    return out;
}

CoveragePlane dilateEdgeReference(const CoveragePlane& p, int32_t s, bool antialiased) {
    CoveragePlane out;
    out.width = p.width + 2 * s;
    out.height = p.height + 2 * s;
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
    std::vector<uint32_t> sums(out.pixels.size(), 0);
    for (int32_t dy = -s; dy <= s; ++dy)
        for (int32_t dx = -s; dx <= s; ++dx)
            for (int32_t y = 0; y < p.height; ++y)
                for (int32_t x = 0; x < p.width; ++x) {
                    uint8_t c = p.at(x, y);
                    if (!c) continue;
                    // Adding s turns offsets from -s to s into 0 to 2s, so the index stays inside
                    // the enlarged plane.
                    size_t at = static_cast<size_t>(y + s + dy) * out.width + (x + s + dx);
                    if (antialiased) sums[at] += c;
                    else sums[at] = 1;
                }
    for (size_t i = 0; i < sums.size(); ++i)
        out.pixels[i] = antialiased ? static_cast<uint8_t>(std::min<uint32_t>(sums[i] / (2 * s + 1), 255))
                                    : (sums[i] ? 255 : 0);
    return out;
}

}  // namespace text
