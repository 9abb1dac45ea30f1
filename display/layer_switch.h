// Layer operations that work without a script call: switching layers on a
// display, adding a made layer, and taking back the newest layer of a type
// (the line input's echoes).
#pragma once

#include <cstdint>
#include <memory>

namespace disp {

struct Display;
struct Layer;
struct LayerStack;

// Switches layers on or off; the callers make the refusals of the commands.
void setLayersEnabled(Display& display, bool on);
// Places a new layer (anchor, transform), inserts it at `position` (as
// InsertLayer counts) and redraws its box; the errors of both steps.
int32_t addLayer(Display& display, LayerStack& stack, std::unique_ptr<Layer> layer, int32_t position);
// Removes the topmost layer of `type` from the layers the display draws on
// and redraws its box; false when there is none.
bool removeNewestLayer(Display& display, int32_t type);

}  // namespace disp
