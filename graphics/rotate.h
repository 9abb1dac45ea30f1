// Rotation and general 2 × 2 transformation of a plane set (brushes, layer
// rotate/scalex/scaley/transform).
#pragma once

#include <cstdint>

#include "graphics/transform_planes.h"

namespace gfx {

// (a, b, c, d) with rows (a, b) and (c, d). A source point p (relative to
// the picture's centre) lands at p × M: x' = a x + c y, y' = b x + d y, so
// scale factors act along the picture's own axes before the turn.
struct Matrix2 {
    double a = 1, b = 0, c = 0, d = 1;
};

// (sx, 0, 0, sy) turned by θ = 360° − (angle mod 360): positive angles turn
// counter-clockwise on screen (y grows downwards).
Matrix2 rotationMatrix(double angle, double scaleX, double scaleY);

// The picture mapped through m into new planes whose size is the bounding
// box of the four mapped corners; nearest or bilinear sampling; mask and
// alpha follow (the mask sampled nearest). A source with neither gets a
// mask when some destination pixel has no source pixel. A matrix with no
// positive scale on both axes and no turn (b = c = 0, a, d > 0) is the
// plain or smooth scaler.
// Errors: ERR_WRONGUSAGE for a singular or near-singular matrix or a
// non-finite entry; ERR_MEM when the box passes 65536 per side or the
// allocator refuses; ERR_LOCKBMAP.
int32_t transformPlanes(const PlaneView& src, const Matrix2& m, bool smooth, ResultPlanes& out);

}  // namespace gfx
