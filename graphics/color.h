// Script colour arithmetic: channels, mixing, the colour a display shows,
// random colours.
#pragma once

#include <cstdint>

#include "graphics/pixel_format.h"

namespace gfx {

constexpr uint32_t kNoColor = 0xFFFFFFFF;  // NOCOLOR, NOTRANSPARENCY

inline uint32_t makeRgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }
inline uint32_t makeArgb(uint32_t a, uint32_t rgb) { return (a << 24) | rgb; }

// Per channel c1 + (((c2 − c1) × ratio) >> 8) with an arithmetic shift;
// ratio 0..255. The result has no alpha byte.
uint32_t mixRgb(uint32_t c1, uint32_t c2, int32_t ratio);
// The colour as a display of this pixel format shows it.
uint32_t realColor(uint32_t color, PixelFormat format);

// Random 0xRRGGBB from the player's generator (a source of uniform numbers
// in [0, 1)); until one is set, from the C library's rand().
void setRandomSource(double (*unitRandom)());
uint32_t randomColor();

}  // namespace gfx
