// A layer's clip region as the redraw and the hit test apply it: fixed on
// the BGPic (`nocliptransform`), or following the layer's transformation.
#pragma once

#include <cstdint>

#include "display/layer.h"
#include "graphics/clip_region.h"

namespace disp {

// Clip regions are given in BGPic coordinates, where they cut the layer as
// it would sit untransformed. A rotated, scaled or sheared layer takes its
// region along: a point of the BGPic is mapped back through the layer's
// transformation to where it lay on the untransformed layer, and the region
// is asked there. With `nocliptransform`, or on an untransformed layer, the
// region stays where it is on the BGPic.
struct LayerClip {
    const gfx::ClipRegion* region = nullptr;
    bool follows = false;
    // BGPic point → untransformed point: u = inv · (p − placedCentre) + sourceCentre + corner.
    double ia = 1, ib = 0, ic = 0, id = 1;
    double placedCx = 0, placedCy = 0, sourceCx = 0, sourceCy = 0, cornerX = 0, cornerY = 0;
    double a = 1, b = 0, c = 0, d = 1;  // the forward matrix, for the bounds

    // The region at a pixel of the BGPic (its rectangle, and its shape's bit).
    bool hit(int32_t x, int32_t y) const;
    // The region at a point of the BGPic, mapped back when it follows.
    bool hitPoint(double x, double y) const;
    // Every pixel of the BGPic the region can let through lies inside.
    Rect bounds() const;
};

// False when the layer has no clip region (or the region is gone).
bool layerClipOf(Layer& layer, LayerClip& out);

}  // namespace disp
