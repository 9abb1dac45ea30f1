// Making clip regions and the shaped-clipping scratch plane.
#include "graphics/clip_region.h"

#include <algorithm>

#include "base/error_codes.h"
#include "graphics/output.h"
#include "graphics/pixel_alloc.h"

namespace gfx {
namespace {

// Builds clip regions from boxes or masks and owns the one scratch buffer used for shaped
// clipping. Both makers refuse an area wholly before the origin, then cut off its negative part,
// and they write to the region only once nothing can fail any more. shapeScratch grows the buffer
// on demand; releaseShapeScratch or the static's destructor frees it.
struct Scratch {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    ~Scratch() { freePixels(bytes, size); }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// Cuts the region's part at negative coordinates: x + width and
// y + height are at least 1 here.
void cutToOrigin(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t& cutLeft, int32_t& cutTop) {
    // With x = -3 and width = 10, cutLeft is 3, so the width becomes 7 and x becomes 0.
    cutLeft = x < 0 ? -x : 0;
    cutTop = y < 0 ? -y : 0;
    width -= cutLeft;
    height -= cutTop;
    x += cutLeft;
    y += cutTop;
}

bool wholyBeforeOrigin(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The sums are 64-bit because x + width could overflow 32 bits.
    return int64_t{x} + width < 1 || int64_t{y} + height < 1;
}

}  // namespace

ClipRegion::~ClipRegion() {
    // An output that has since switched to another region keeps that one.
    for (OutputDevice* output : activeOn)
        if (output->clip == this) output->clip = nullptr;
}

int32_t makeBoxRegion(ClipRegion& region, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (wholyBeforeOrigin(x, y, width, height)) return ERR_WRONGUSAGE;
    int32_t cutLeft = 0, cutTop = 0;
    cutToOrigin(x, y, width, height, cutLeft, cutTop);
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    region.shape.reset();
    return ERR_NONE;
}

int32_t makeShapeRegion(ClipRegion& region, const Mask& shape, int32_t x, int32_t y) {
    int32_t width = shape.width, height = shape.height;
    if (wholyBeforeOrigin(x, y, width, height)) return ERR_WRONGUSAGE;
    int32_t cutLeft = 0, cutTop = 0;
    cutToOrigin(x, y, width, height, cutLeft, cutTop);
    auto copy = AllocMask(width, height, true);
    if (!copy) return ERR_MEM;
    for (int32_t row = 0; row < height; ++row)
        for (int32_t col = 0; col < width; ++col)
            if (shape.bit(col + cutLeft, row + cutTop)) copy->setBit(col, row, true);
    // Must come before the region is changed, so a refusal leaves the old region whole.
    if (!shapeScratch(kInitialScratchBytes)) return ERR_MEM;
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    region.shape = std::move(copy);
    return ERR_NONE;
}

uint8_t* shapeScratch(uint64_t bytes) {
    Scratch& s = scratch();
    if (s.size >= bytes && s.bytes) return s.bytes;
    // The new block is obtained before the old one is freed, so a refusal keeps the old one.
    // Contents are not carried over, and pointers returned earlier become invalid when it grows.
    uint8_t* grown = allocPixels(std::max(bytes, kInitialScratchBytes));
    if (!grown) return nullptr;
    freePixels(s.bytes, s.size);
    s.bytes = grown;
    s.size = std::max(bytes, kInitialScratchBytes);
    return s.bytes;
}

void releaseShapeScratch() {
    Scratch& s = scratch();
    freePixels(s.bytes, s.size);
    // Keeps the destructor from freeing the block twice and makes the next shapeScratch call
    // allocate.
    s.bytes = nullptr;
    s.size = 0;
}

}  // namespace gfx
