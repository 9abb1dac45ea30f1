// Drawing primitives as layers (the shape sink of the draw library).
#pragma once

#include <cstdint>

#include "graphics/draw_shape.h"
#include "graphics/draw_state.h"
#include "graphics/output.h"

namespace disp {

int32_t insertShapeLayer(gfx::OutputDevice& output, const gfx::ShapeImage& image, const gfx::DrawTags& tags);

struct Layer;
// A shape layer drawn again from new parameters: the border, shadow and
// transparency that its form style and colour give change where they differ
// from what the old parameters gave, so that what the script set with the
// layer's own style keys stays otherwise.
void takeShapeStyles(Layer& layer, const gfx::ShapeLayerStyles& styles);

}  // namespace disp
