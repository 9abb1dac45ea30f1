// Drawing primitives as layers (the shape sink of the draw library).
#pragma once

#include <cstdint>

#include "graphics/draw_state.h"
#include "graphics/output.h"

namespace disp {

int32_t insertShapeLayer(gfx::OutputDevice& output, const gfx::ShapeImage& image, const gfx::DrawTags& tags);

}  // namespace disp
