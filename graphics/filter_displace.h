// The displacement filters: pixelate, swirl and water ripple. Swirl and
// ripple take every pixel from one source pixel of a copy of the picture;
// its mask bit and alpha byte go with it.
#pragma once

#include <cstdint>

#include "base/error_codes.h"
#include "graphics/bitmap.h"

namespace gfx {

// Each size × size cell (cut at the right and bottom edges) becomes the
// average of its pixels, channel by channel, truncated; mask and alpha are
// untouched. Sizes below 2 change nothing.
int32_t pixelateBitmap(Bitmap& bitmap, int32_t size);

// Degrees truncated to a whole number and clamped to −359..359; 0 changes nothing.
int32_t swirlPlanes(Bitmap& bitmap, Mask* mask, AlphaChannel* alpha, double degrees);

struct RippleParams {
    double waveLength = 32, amplitude = 1, phase = 0, centerX = 0.5, centerY = 0.5;
};
// Wave length, amplitude and phase truncated to whole numbers (a wave
// length below 1 counts as 1), centre fractions clamped to 0..1. When the
// centre sits in a corner of the picture (radius 0), the radius is the
// distance to the farthest corner instead.
int32_t ripplePlanes(Bitmap& bitmap, Mask* mask, AlphaChannel* alpha, const RippleParams& params);

// The sine and cosine tables of swirl and ripple: 6300 entries, entry i
// the function at 0.001 × i.
const double* sineTable();
const double* cosineTable();
constexpr int32_t kTrigTableSize = 6300;

}  // namespace gfx
