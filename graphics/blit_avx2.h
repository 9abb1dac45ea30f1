// AVX2 row kernels for 32-bit pixels, used on processors that have them.
#pragma once

#include <cstdint>

namespace gfx {

bool cpuHasAvx2();
// Blends whole groups of eight pixels; returns how many pixels it did (the
// caller finishes the rest). alphaLow: the format keeps A in its lowest byte.
int32_t blendRowAvx2(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t w, bool alphaLow);
// Copies the 32-bit pixels whose mask bits are set, eight per mask byte
// (msb first), for `bytes` whole mask bytes; pixels under clear bits stay.
void maskRowAvx2(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t bytes);

}  // namespace gfx
