// The display steps of SAFEBLT: redraw of the front buffer from the
// background and the refresh of the window (or the dirty list).
#pragma once

namespace disp {

struct Display;

// Composes the whole front buffer again (background, then what lies over
// it) and shows the whole window. Everything that replaces the display's
// picture goes through here, so the layer redraw has one place to hook in.
void redrawDisplay(Display& d);

// Installs the display's blit hooks (sprites are added by their subsystem).
void installBlitHooks();

}  // namespace disp
