// The SDL2 backend: real windows, input and sound on a desktop, and SDL's own
// headless drivers when SDL_VIDEODRIVER names one.
#pragma once

#include "platform/backend.h"

namespace platform {

const Backend& sdlBackend();

}  // namespace platform
