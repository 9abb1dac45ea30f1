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

// Checks what scripts can get wrong in a description: the style, more than
// kMaxGradientStops stops (ERR_INTERNAL), a single stop or a position outside
// 0.0..1.0 (ERR_WRONGUSAGE). Returns 0 or the code.
int32_t checkGradient(const Gradient& gradient);

// Fills the rectangle (x, y, width, height) of target with the gradient,
// clipped to the bitmap; the gradient's geometry is that of the whole
// rectangle, so a clipped part looks as it would in the whole. Returns 0, or
// ERR_WRONGUSAGE for a size below 1 and checkGradient's codes.
int32_t drawGradient(Bitmap& target, int32_t x, int32_t y, int32_t width, int32_t height, const Gradient& gradient);

// The 0xRRGGBB colour of the general path at a 16.16 position (0..65536) on
// the gradient's stop list; for tests and for callers that colour other planes.
uint32_t gradientColorAt(const Gradient& gradient, int32_t position);

}  // namespace gfx
