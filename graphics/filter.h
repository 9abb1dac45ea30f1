// The neighbourhood filters: Gaussian blur, sharpen, edge, emboss, charcoal
// and oil paint on a bitmap's colour channels (mask and alpha untouched),
// and the kernel-width search they share.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error_codes.h"
#include "graphics/bitmap.h"

namespace gfx {

// Kernel width: 2⌈r⌉ + 1 for r > 0, else the search over W = 5, 7, … that
// stops at the first W whose edge weight is below 1/255 of the total; 1
// for σ ≈ 0. The search gives up (returns a width larger than limit) once
// the width passes `limit`, so a huge sigma costs no more than the picture.
int64_t kernelWidth1D(double radius, double sigma, int64_t limit);
int64_t kernelWidth2D(double radius, double sigma, int64_t limit);

// The blur taps (three sub-samples per tap, divided by their sum).
std::vector<double> blurKernel(int32_t width, double sigma);

// Each works in place and returns ERR_NONE, ERR_LOCKBMAP or ERR_MEM (for
// the scratch planes). A kernel that is even or wider or taller than the
// picture leaves it unchanged. A negative radius counts as 0; radius 0 sets
// sigma to 1.0. Blur: sigma < 0 means radius / 3.
int32_t blurBitmap(Bitmap& bitmap, double radius, double sigma);
int32_t sharpenBitmap(Bitmap& bitmap, double radius, double sigma);
int32_t edgeBitmap(Bitmap& bitmap, double radius);
int32_t embossBitmap(Bitmap& bitmap, double radius, double sigma);
int32_t charcoalBitmap(Bitmap& bitmap, double radius, double sigma);
int32_t oilPaintBitmap(Bitmap& bitmap, double radius);

// The blur of an 8-bit plane (shadow and border planes).
int32_t blurAlpha(AlphaChannel& alpha, double radius, double sigma);

}  // namespace gfx
