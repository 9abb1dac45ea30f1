// The AVX2 alpha blend of 32-bit rows, used on processors that have it.
#pragma once

#include <cstdint>

namespace gfx {

bool cpuHasAvx2();
// Blends whole groups of eight pixels; returns how many pixels it did (the
// caller finishes the rest). alphaLow: the format keeps A in its lowest byte.
int32_t blendRowAvx2(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t w, bool alphaLow);

}  // namespace gfx
