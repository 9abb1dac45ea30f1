// The general distortions Barrel, Polar, Arc and Perspective, with the
// arguments, coefficients and best-fit output box of the well-known
// definitions of these methods. Every destination pixel centre is mapped
// back to a source position and sampled bilinearly between source pixel
// centres (neighbours clamped at the edges); positions outside the
// picture are invisible.
#pragma once

#include <cstdint>

#include "graphics/transform_planes.h"

namespace gfx {

enum class DistortMethod { Barrel, Polar, Arc, Perspective };

// args: Barrel 3, 4, 5, 6, 8 or 10 numbers (A B C [D] [X Y] or the x and y
// sets); Polar 0..6 (Rmax Rmin X Y start end; Rmax 0 = nearest edge, −1 =
// farthest corner); Arc 1..4 (arc rotate top bottom, degrees and pixels);
// Perspective 8 (new corners top-left, top-right, bottom-right,
// bottom-left). The output box is the bounding box of the distorted
// picture (Barrel keeps the size); an identical mapping keeps the size.
// The result has a mask when the source had one, an alpha channel when it
// had one, and otherwise an alpha channel when alphaFlag is set, else a mask.
// Errors: ERR_WRONGUSAGE for a wrong count or an unusable value (a radius,
// an angle, corners without a perspective); ERR_MEM when the box passes
// 65536 per side or the allocator refuses; ERR_LOCKBMAP.
int32_t distortPlanes(const PlaneView& src, DistortMethod method, const double* args, int32_t count, bool alphaFlag,
                      ResultPlanes& out);

// The eight coefficients of the mapping that takes the four points `from`
// to `to` (x, y pairs): u = (c0 x + c1 y + c2) / (c6 x + c7 y + 1),
// v = (c3 x + c4 y + c5) / (c6 x + c7 y + 1). False when singular.
bool perspectiveCoefficients(const double from[8], const double to[8], double c[8]);

}  // namespace gfx
