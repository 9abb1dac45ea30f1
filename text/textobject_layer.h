// TEXTOBJECT layers: a text object shown while layers are on becomes a layer
// that owns a picture of the object as it is drawn now (scaled and rotated)
// and keeps what the object was made from, so that the text keys can draw it
// again. The object itself stays as it is; freeing it leaves the layer.
#pragma once

#include <cstdint>
#include <memory>

#include "display/layer.h"
#include "text/text_object.h"

namespace text {

// The layer of the object. (x, y) is where the anchor point (anchorX,
// anchorY, 0..1 of the picture) goes; special coordinates are resolved
// against the current output and place the picture as they would without
// an anchor. ERR_MEM.
int32_t makeTextObjectLayer(const TextObject& object, int32_t x, int32_t y, double anchorX, double anchorY,
                            std::unique_ptr<disp::Layer>& out);

}  // namespace text
