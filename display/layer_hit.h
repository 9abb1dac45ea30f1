// The hit test of layers, for layer buttons: whether a point lies on a
// layer's visible pixels.
#pragma once

#include <cstdint>

#include "display/layer.h"

namespace disp {

// (x, y) in BGPic coordinates. True when the point lies inside the layer's
// placed rectangle and its clip region, and the drawn image is opaque there
// (mask bit set, alpha above 0; the filtered image when a filter moves
// pixels). Hidden layers are hit all the same; the caller decides.
bool hitLayer(Layer& layer, int32_t x, int32_t y);
// The placed rectangle and the clip region (with its shape) only.
bool hitLayerBox(const Layer& layer, int32_t x, int32_t y);
// The same for the layer at `position` (1 = bottom) of the layers that
// `holder` keeps: a BGPic record, or the display for a picture it made
// itself. False when there is no such layer.
bool hitLayerAt(const void* holder, int32_t position, int32_t x, int32_t y);

}  // namespace disp
