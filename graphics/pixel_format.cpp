// Pixel format layouts and colour conversion.
#include "graphics/pixel_format.h"

namespace gfx {
namespace {

// Converts between script colours in 0xRRGGBB and pixel words, taking each channel's position and
// width from kFormatLayouts. Swapped formats exchange their two bytes last when packing and first
// when unpacking, so the shifts always apply to the unswapped word. One format for the whole
// process is also held here, starting as 0xAARRGGBB until the setter replaces it.
PixelFormat gProcessFormat = PF_ARGB32;

inline uint32_t swap16(uint32_t v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }

}  // namespace

// Relies on the enum order: 0..3, 4..7, 8..9, then the 32-bit formats.
int formatDepth(PixelFormat format) {
    if (format <= PF_BGR15_SWAPPED) return 15;
    if (format <= PF_BGR16_SWAPPED) return 16;
    return format <= PF_BGR24 ? 24 : 32;
}

uint32_t ColorToPixel(PixelFormat format, uint32_t rgb) {
    const FormatLayout& f = kFormatLayouts[format];
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // In PF_RGB16, 0xFF8040 gives 31 << 11 | 32 << 5 | 8 = 0xFC08; the swapped variant stores
    // 0x08FC.
    uint32_t v = (r >> (8 - f.redBits)) << f.redShift | (g >> (8 - f.greenBits)) << f.greenShift |
                 (b >> (8 - f.blueBits)) << f.blueShift;
    return f.swapped ? swap16(v) : v;
}

uint32_t PixelToColor(PixelFormat format, uint32_t pixel) {
    const FormatLayout& f = kFormatLayouts[format];
    uint32_t v = f.swapped ? swap16(pixel) : pixel;
    // The dropped low bits return as zeros: 0xFC08 in PF_RGB16 becomes 0xF88040.
    uint32_t r = ((v >> f.redShift) & ((1u << f.redBits) - 1)) << (8 - f.redBits);
    uint32_t g = ((v >> f.greenShift) & ((1u << f.greenBits) - 1)) << (8 - f.greenBits);
    uint32_t b = ((v >> f.blueShift) & ((1u << f.blueBits) - 1)) << (8 - f.blueBits);
    return r << 16 | g << 8 | b;
}

PixelFormat formatFromPlatform(int32_t platformFormat, bool platformSwapsBytes) {
    if (!platformSwapsBytes) return static_cast<PixelFormat>(platformFormat);
    switch (platformFormat) {
    case 0: return PF_RGB15_SWAPPED;
    case 2: return PF_RGB15;
    case 1: return PF_BGR15_SWAPPED;
    case 3: return PF_BGR15;
    case 4: return PF_RGB16_SWAPPED;
    case 6: return PF_RGB16;
    case 5: return PF_BGR16_SWAPPED;
    case 7: return PF_BGR16;
    case 10: return PF_BGRA32;
    case 11: return PF_ARGB32;
    default: return static_cast<PixelFormat>(platformFormat);
    }
}

PixelFormat processPixelFormat() { return gProcessFormat; }
void setProcessPixelFormat(PixelFormat format) { gProcessFormat = format; }

}  // namespace gfx
