// The bilinear scaler's paths for 4-byte pixels (generic, SSE2, AVX2), the
// choice between them (tests run every path), and the AVX2 row passes.
#pragma once

#include <cstdint>

#include "graphics/bitmap.h"

namespace gfx {

// The ways a 4-byte bilinear scale can run; all give the same pixels.
// Generic: the per-channel template, kept as the reference.
enum class ScalePath { Generic, Sse2, Avx2 };
bool scalePathSupported(ScalePath path);
// scaleBilinearInto with a chosen path (the best supported one otherwise).
bool scaleBilinearIntoUsing(const Bitmap& src, Bitmap& dst, ScalePath path);

// AVX2 passes over 4-byte pixels, exactly the generic arithmetic. Each
// returns how many destination pixels (or lanes) it did; the caller
// finishes the rest. `frac4` holds each column's 16-bit fraction four
// times over (one per channel), `cols` its source column.
int32_t bilinearLerpRowAvx2(const uint8_t* row, int32_t srcW, const int32_t* cols, const int16_t* frac4, int32_t dstW,
                            int16_t* out);
int32_t bilinearLerpColumnAvx2(const int16_t* upper, const int16_t* lower, int32_t fy, uint8_t* out, int32_t lanes);
int32_t bilinearFusedRowAvx2(const uint8_t* top, const uint8_t* bottom, int32_t srcW, const int32_t* cols,
                             const int16_t* frac4, int32_t fy, uint8_t* out, int32_t dstW);

}  // namespace gfx
