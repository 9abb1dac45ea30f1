// The colour filters: per-pixel operations on a bitmap's 8-bit channels
// (grayscale, monochrome, invert, solarize, gamma, tint, sepia, contrast,
// modulate, normalise). All work in place; each returns ERR_LOCKBMAP when
// the lock is refused and ERR_NONE otherwise. Masks and alpha are untouched.
#pragma once

#include <cstdint>

#include "base/error_codes.h"
#include "graphics/bitmap.h"

namespace gfx {

int32_t grayscaleBitmap(Bitmap& bitmap);
// Luminance ≤ 128 → black, else white.
int32_t monochromeThreshold(Bitmap& bitmap);
// Reduces to two colours with error diffusion, then paints the darker of the
// two black and the other white; a picture of one colour goes by its
// luminance as in the threshold mode. ERR_MEM when the work buffers fail.
int32_t monochromeDithered(Bitmap& bitmap);
int32_t invertBitmap(Bitmap& bitmap);
// Channels above the threshold (clamped to 0..255) become 255 − c.
int32_t solarizeBitmap(Bitmap& bitmap, int32_t threshold);
// One table per channel; negative gammas count as 0, which maps to 0.
int32_t gammaBitmap(Bitmap& bitmap, double red, double green, double blue);
// c + (((tint − c) × level) >> 8), level clamped to 0..255.
int32_t tintBitmap(Bitmap& bitmap, uint32_t rgb, int32_t level);
// Sepia tone, then normalise, then one pass of raised contrast.
int32_t sepiaBitmap(Bitmap& bitmap, int32_t threshold);
// The brightness curve in the hexcone model, `times` passes. The passes
// stop early once one changes nothing, or once the picture alternates
// between two states (then the parity of the remaining count decides), so
// a huge count costs no more than the picture needs.
int32_t contrastBitmap(Bitmap& bitmap, bool sharpen, int64_t times);
// Brightness, saturation and hue in percent (100 = unchanged), in the
// hue-saturation-lightness model; negative values count as 0.
int32_t modulateBitmap(Bitmap& bitmap, double brightness, double saturation, double hue);
// Stretch between the 2 % and 99 % luminance points. When the two points
// coincide, the level they share keeps its value (a flat picture stays as it is).
int32_t normalizeBitmap(Bitmap& bitmap);

}  // namespace gfx
