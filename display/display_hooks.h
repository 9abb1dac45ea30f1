// The display steps of SAFEBLT: redraw of the front buffer from the
// background and the refresh of the window (or the dirty list).
#pragma once

namespace disp {

// Installs the display's blit hooks (sprites are added by their subsystem).
void installBlitHooks();

}  // namespace disp
