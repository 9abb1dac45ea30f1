// MixBrush's blend, the colour replacement table, and the shadow and
// border planes of CreateShadowBrush, CreateBorderBrush and the layer styles.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/transform_planes.h"

namespace gfx {

// Blends `src` into `dst` over the common width and height: with level
// clamped to 0..255, d = s + (((d − s) × (255 − level)) >> 8) per channel
// where the source mask bit is set (everywhere without a mask); a source
// with an alpha channel is instead drawn with its alpha × level / 255.
int32_t mixBitmaps(Bitmap& dst, const PlaneView& src, int32_t level);

// Pixels showing an old colour (compared as this format shows it) take the
// new one; the first pair naming a colour counts, and a replaced pixel is
// not replaced again by a later pair.
int32_t replaceColors(Bitmap& bitmap, const std::vector<std::pair<uint32_t, uint32_t>>& pairs);

// The shadow-plane routine: an alpha plane of (w + 2r) × (h + 2r), r the
// radius truncated, holding the source's shape (alpha × opacity / 255, mask
// bits or the whole rectangle at opacity) at (r, r), blurred with the
// radius and sigma; with `threshold` every non-zero value becomes 255, and
// with `secondPass` a source with alpha is blurred again at half the
// radius. ERR_WRONGUSAGE for a radius below 1; ERR_MEM when the plane
// passes 65536 per side or the allocator refuses.
struct ShadowSpec {
    double radius = 5, sigma = -1;  // sigma < 0: radius / 3
    int32_t opacity = 255;
    bool threshold = false, secondPass = false;
};
int32_t shadowPlane(const Mask* mask, const AlphaChannel* alpha, int32_t width, int32_t height, const ShadowSpec& spec,
                    std::unique_ptr<AlphaChannel>& out);

// The planes of CreateShadowBrush (border false) and CreateBorderBrush:
// a colour plane filled with the colour's low 24 bits and the shadow plane
// with the opacity 255 − (the colour's alpha byte); borders use the
// threshold, and the second pass when the radius is at least 4.
int32_t shadowBrushPlanes(const PlaneView& src, uint32_t argb, double radius, double sigma, bool border, ResultPlanes& out);

}  // namespace gfx
