// Primitives on mask and alpha planes: fills and combinations by mask mode,
// and the alpha-to-alpha modes. Rectangles are cut to the planes.
#pragma once

#include <cstdint>

#include "graphics/bitmap.h"

namespace gfx {

enum MaskMode : int32_t {
    MASKVISIBLE = 0, MASKINVISIBLE = 1, MASKVANILLACOPY = 2, MASKXOR = 3, MASKAND = 4, MASKOR = 5,
};
inline bool isValidMaskMode(int32_t mode) { return mode >= MASKVISIBLE && mode <= MASKOR; }

// Set, clear or invert the rectangle as the mode does for a shape covering it.
void FillMaskRect(Mask* mask, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode);
void BltMaskToMask(const Mask* src, int32_t sx, int32_t sy, Mask* dst, int32_t dx, int32_t dy, int32_t width,
                   int32_t height, int32_t mode);
// A source byte of 255 counts as covered.
void BltAlphaToMask(const AlphaChannel* src, int32_t sx, int32_t sy, Mask* dst, int32_t dx, int32_t dy, int32_t width,
                    int32_t height, int32_t mode);
void FillAlphaRect(AlphaChannel* alpha, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t value);
// value where the mask bit is set; elsewhere 0 (clearOthers) or unchanged.
void BltMaskToAlpha(const Mask* src, int32_t sx, int32_t sy, AlphaChannel* dst, int32_t dx, int32_t dy, int32_t width,
                    int32_t height, uint8_t value, bool clearOthers);
// Modes 0..8 with constant k (see alphaToAlpha).
void BltAlphaToAlpha(const AlphaChannel* src, int32_t sx, int32_t sy, AlphaChannel* dst, int32_t dx, int32_t dy,
                     int32_t width, int32_t height, int32_t mode, int32_t k);

// One byte of BltAlphaToAlpha.
inline uint8_t alphaToAlpha(int32_t mode, int32_t s, int32_t d, int32_t k) {
    switch (mode) {
    case 0: return static_cast<uint8_t>(s);
    case 1: return static_cast<uint8_t>(s ? s : d);
    case 2: return static_cast<uint8_t>(s ? 255 - s : d);
    case 3: return static_cast<uint8_t>(s ? 255 : d);
    case 4: return static_cast<uint8_t>(s ? (s * k) / 255 : d);
    case 5: return static_cast<uint8_t>(s && d ? 255 - s : d);
    case 6: return static_cast<uint8_t>(s ? k : d);
    case 7: return static_cast<uint8_t>(s == 0 || d == 0 ? 0 : s);
    case 8: return static_cast<uint8_t>(s == 255 ? 255 : d);
    default: return static_cast<uint8_t>(d);
    }
}

}  // namespace gfx
