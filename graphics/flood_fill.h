// Flood fill of the 4-connected area of one colour, span by span with an
// explicit work list (no recursion, so a huge area cannot exhaust the stack).
#pragma once

#include <cstdint>

#include "base/error_codes.h"
#include "graphics/bitmap.h"

namespace gfx {

// Fills the area around (x, y) whose pixels show the same colour as (x, y)
// with rgb (the A byte of 32-bit pixels is kept). A start outside the
// bitmap changes nothing. ERR_LOCKBMAP, or ERR_MEM when the work list
// would pass what the pixel cap has left (the picture is then unchanged).
int32_t floodFill(Bitmap& bitmap, int32_t x, int32_t y, uint32_t rgb);

}  // namespace gfx
