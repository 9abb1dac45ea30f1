// Double buffering and refresh batching of a display.
#pragma once

#include <cstdint>

#include "display/display.h"

namespace disp {

int32_t beginDoubleBuffer(Display& d, bool hardware);
int32_t endDoubleBuffer(Display& d);
// Copies the drawing buffer's dirty parts to the back buffer, waits for the
// frame when sync is set, and shows the back buffer.
int32_t flip(Display& d, bool sync);

int32_t beginRefresh(Display& d, bool force);
void endRefresh(Display& d);

}  // namespace disp
