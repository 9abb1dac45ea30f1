// Clip regions: a rectangle in output coordinates with an optional shape,
// and the scratch plane that shaped clipping combines into.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/bitmap.h"

namespace gfx {

struct OutputDevice;

// Invariants: x >= 0 and y >= 0 (the part at negative coordinates is cut
// off when the region is made); a shape, when present, is width × height.
struct ClipRegion {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<Mask> shape;
    // Outputs on which this region is active; freeing the region clears them.
    std::vector<OutputDevice*> activeOn;

    ClipRegion() = default;
    ClipRegion(const ClipRegion&) = delete;
    ClipRegion& operator=(const ClipRegion&) = delete;
    ~ClipRegion();
};

// Fills `region` with a box. ERR_WRONGUSAGE when it lies wholly left of or
// above the origin (x + width < 1 or y + height < 1).
int32_t makeBoxRegion(ClipRegion& region, int32_t x, int32_t y, int32_t width, int32_t height);
// Fills `region` with the shape of a brush (its size and a copy of its mask)
// placed at x, y. ERR_WRONGUSAGE as for boxes, ERR_MEM when the copy fails.
int32_t makeShapeRegion(ClipRegion& region, const Mask& shape, int32_t x, int32_t y);

// The shared plane for shaped clipping: made with kInitialScratchBytes when
// the first shaped region is made, grown (never shrunk) by SAFEBLT.
constexpr uint64_t kInitialScratchBytes = 240000;
// At least `bytes` of scratch, or nullptr when the allocator refuses.
uint8_t* shapeScratch(uint64_t bytes);
void releaseShapeScratch();

}  // namespace gfx
