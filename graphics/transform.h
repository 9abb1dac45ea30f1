// Flips, cropping and trimming of a plane set; the mask and alpha channel
// always follow the colour pixels.
#pragma once

#include <cstdint>

#include "graphics/transform_planes.h"

namespace gfx {

// In place: horizontal mirrors every row (x → w − 1 − x), vertical
// exchanges rows (y → h − 1 − y). ERR_LOCKBMAP when the lock is refused.
int32_t flipPlanes(Bitmap& bitmap, Mask* mask, AlphaChannel* alpha, bool horizontal);

// The rectangle as new planes: ERR_NEGCOORDS for a negative corner,
// ERR_COORDSRANGE when it does not lie inside the picture or is empty.
int32_t cropPlanes(const PlaneView& src, int32_t x, int32_t y, int32_t width, int32_t height, ResultPlanes& out);

// The smallest rectangle holding every visible pixel (mask bit set, alpha
// not 0). A picture with neither plane is all visible. ERR_TRANSBRUSH
// when nothing is visible.
struct TrimBox {
    int32_t x, y, width, height;
};
int32_t visibleBox(const PlaneView& src, TrimBox& box);

}  // namespace gfx
