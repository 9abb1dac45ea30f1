// Window shapes for the SDL backend on X11, through the X shape extension.
#pragma once

#include <SDL.h>

#include "platform/window.h"

namespace platform {

// Cuts the window to the pixels whose shape alpha is 128 or more (X shapes
// are two-level); null makes it a plain rectangle again. False when the
// window is not an X11 window or the server has no shape extension.
bool shapeX11Window(SDL_Window* window, const WindowShape* shape);

}  // namespace platform
