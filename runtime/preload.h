// Start-up steps 12 and 13: the applet's preloaded objects and displays,
// with the command line's display options, and opening the displays.
#pragma once

#include <cstdint>

#include "runtime/launch_records.h"
#include "vm/vm.h"

namespace rt {

// Turns every declaration into a call of its script command (display 1 is
// added when the applet declares none). Returns 0 or the first error.
int32_t preloadObjects(vm::VmState* L, const LaunchOptions& options, AppletRecord& applet);

// Opens every display that is not hidden; display 1 takes the display mode
// of the command line and becomes the current display.
int32_t openDisplays(const AppletRecord& applet);

// Merges the command line's display flags and scale size into a display
// declaration, unless the applet locked its settings.
void applyCommandLineDisplay(const AppletRecord& applet, Declaration& display);

}  // namespace rt
