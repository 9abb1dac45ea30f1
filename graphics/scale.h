// Plain (nearest) and smooth (bilinear) scaling of bitmaps, masks and alpha
// channels: the brush scaler, the display scaler and BGPic rescaling.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/transform_planes.h"

namespace gfx {

// Per destination column and row: the source index and a 16-bit fraction.
// The tables grow to the largest size asked for and are kept, so a display
// scaling every frame allocates nothing after the first frame.
struct ScaleTables {
    std::vector<int32_t> colWhole, colFrac, rowWhole, rowFrac;
    // Bilinear: each column fraction four times over, one per channel lane.
    std::vector<int16_t> colFrac4;

    // Nearest: column step = whole part of (float)(W / w) × 65536, columns
    // accumulate that step; rows accumulate (float)(H / h) and truncate.
    void buildNearest(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH);
    // Bilinear: steps are the whole parts of (S − 1) × 65536 / d.
    void buildBilinear(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH);
};

// The tables of the calling thread (the script task's, in the player).
ScaleTables& threadScaleTables();

// Scale into an existing plane of any size (same pixel format for bitmaps).
// False when a lock is refused or the formats differ: nothing is drawn.
bool scaleNearestInto(const Bitmap& src, Bitmap& dst);
bool scaleBilinearInto(const Bitmap& src, Bitmap& dst);
void scaleMaskNearestInto(const Mask& src, Mask& dst);
void scaleAlphaNearestInto(const AlphaChannel& src, AlphaChannel& dst);
void scaleAlphaBilinearInto(const AlphaChannel& src, AlphaChannel& dst);
// The mask of a smooth scale: sampled at the whole part of the bilinear position.
void scaleMaskBilinearInto(const Mask& src, Mask& dst);

// All planes of `src` scaled to w × h into new planes. ERR_BADDIMENSIONS
// for a side outside 1..65536, ERR_MEM when the allocator refuses,
// ERR_LOCKBMAP when a lock is refused.
int32_t scalePlanes(const PlaneView& src, int32_t width, int32_t height, bool smooth, ResultPlanes& out);

}  // namespace gfx
