// Splitting a source position into a pixel and a 16-bit fraction for the
// bilinear samplers of rotation and distortion.
#pragma once

#include <cmath>
#include <cstdint>

namespace gfx {

// Pixel centres sit at i + 0.5; the position is rounded to 1/65536 first,
// so a mapping that lands on a centre up to rounding error samples that
// pixel alone. Clamped to the picture (0 ≤ whole < n).
inline void splitPosition(double pos, int32_t n, int32_t& whole, int32_t& frac) {
    double fixed = std::nearbyint((pos - 0.5) * 65536.0);
    if (!(fixed > 0)) { whole = 0; frac = 0; return; }
    int64_t f = static_cast<int64_t>(std::fmin(fixed, static_cast<double>(n) * 65536.0));
    whole = static_cast<int32_t>(f >> 16);
    frac = static_cast<int32_t>(f & 0xFFFF);
    if (whole >= n - 1) { whole = n - 1; frac = 0; }
}

}  // namespace gfx
