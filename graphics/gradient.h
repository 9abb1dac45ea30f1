// Gradient descriptions and the gradient renderer shared by drawing fills,
// gradient brushes and BGPics, display backgrounds and layer styles.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/bitmap.h"

namespace gfx {

enum GradientStyle : int32_t { GRADIENT_LINEAR = 2, GRADIENT_RADIAL = 3, GRADIENT_CONICAL = 4 };

constexpr int kMaxGradientStops = 64;

struct GradientStop {
    uint32_t color = 0;     // 0xRRGGBB
    double position = 0.0;  // 0.0..1.0
};

struct Gradient {
    int32_t style = GRADIENT_LINEAR;
    uint32_t startColor = 0;
    uint32_t endColor = 0;
    double angle = 0.0;              // degrees; LINEAR and CONICAL
    std::vector<GradientStop> stops;  // empty: start and end colour only
    double centerX = 0.5;             // RADIAL and CONICAL
    double centerY = 0.5;
    double balance = 0.5;
    double border = 0.0;
};

// Fills the rectangle (x, y, width, height) of target with the gradient,
// clipped to the bitmap. Returns 0 or an error code.
int32_t drawGradient(Bitmap& target, int32_t x, int32_t y, int32_t width, int32_t height, const Gradient& gradient);

}  // namespace gfx
