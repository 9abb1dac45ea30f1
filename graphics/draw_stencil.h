// Solid-colour shapes written straight through their coverage mask into the
// output, without a colour image of their own.
#pragma once

#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/output.h"

namespace gfx {

// Puts `rgb` into the output wherever `mask` (placed with its pixel (0, 0)
// at x, y) is set, band by band of `bandRows` rows, skipping bands without
// coverage, with SAFEBLT's rules: the active clip region, the display's
// background buffer (and the front buffer when autoscaling), the refresh of
// every band drawn. False, with nothing drawn, where those rules need more
// than a colour (a sprite over the shape, a shaped clip region, a selected
// mask or alpha channel, a mask or alpha-channel output, an output other
// than the current one): the caller then blits an image through SAFEBLT.
bool stencilSolidMask(OutputDevice& output, const Mask& mask, int32_t x, int32_t y, uint32_t rgb, int32_t bandRows);

// One row: the pixel wherever the mask row's bits (from bit index bit0, most
// significant first) are set; runs of whole set bytes are filled at once.
void stencilRowRuns(PixelFormat format, const uint8_t* maskRow, int32_t bit0, uint32_t pixel, uint8_t* dst,
                    int32_t width);

}  // namespace gfx
