// Script colour arithmetic.
#include "graphics/color.h"

#include <cstdlib>

namespace gfx {
namespace {

// Mixes colours, reduces them to what a display depth keeps, and draws random ones from this
// replaceable source, or from rand() while it is null.
double (*gUnitRandom)() = nullptr;

}  // namespace

uint32_t mixRgb(uint32_t c1, uint32_t c2, int32_t ratio) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int32_t a = static_cast<int32_t>((c1 >> shift) & 0xFF), b = static_cast<int32_t>((c2 >> shift) & 0xFF);
        // Black to white at ratio 255 gives 254 per channel: 255 × 255 >> 8.
        out |= static_cast<uint32_t>((a + (((b - a) * ratio) >> 8)) & 0xFF) << shift;
    }
    return out;
}

uint32_t realColor(uint32_t color, PixelFormat format) {
    switch (formatDepth(format)) {
    case 15: return color & 0xF8F8F8;
    case 16: return color & 0xF8FCF8;
    default: return color;
    }
}

void setRandomSource(double (*unitRandom)()) { gUnitRandom = unitRandom; }

uint32_t randomColor() {
    // The factor is 2^24, so a number below 1 stays within 24 bits.
    if (gUnitRandom) return static_cast<uint32_t>(gUnitRandom() * 16777216.0) & 0xFFFFFF;
    return static_cast<uint32_t>(std::rand()) & 0xFFFFFF;
}

}  // namespace gfx
