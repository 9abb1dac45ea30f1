// Cls on a display: the shown picture back into the display's buffers.
#pragma once

#include <cstdint>

#include "graphics/output.h"

namespace disp {

// Without layers: copies the shown BGPic's picture into the buffers drawing
// goes to (the drawing buffer in double buffering, else background and
// front) and shows it: the whole window, the dirty list in double
// buffering, deferred in refresh mode. With layers: removes every layer of
// the display's BGPic (ERR_REMADLAYER, with none removed, while an async
// draw object uses one) and redraws the display. Returns 0 or an error code.
int32_t clearDisplayOutput(gfx::OutputDevice& output);

// Makes the draw library's Cls call clearDisplayOutput.
void installClearHook();

}  // namespace disp
