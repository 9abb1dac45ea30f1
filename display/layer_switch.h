// Layer operations for other subsystems that work without a script call:
// switching layers on a display and taking back the newest layer of a type
// (the line input's echoes).
#pragma once

#include <cstdint>

namespace disp {

struct Display;

// Switches layers on or off; the callers make the refusals of the commands.
void setLayersEnabled(Display& display, bool on);
// Removes the topmost layer of `type` from the layers the display draws on
// and redraws its box; false when there is none.
bool removeNewestLayer(Display& display, int32_t type);

}  // namespace disp
