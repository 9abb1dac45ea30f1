// The SDL2 backend's entry: when it can run, and its parts.
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/sdl/sdl_parts.h"

namespace platform {
namespace {

SdlWindowSystem& windows() {
    static SdlWindowSystem w;
    return w;
}

SdlInputSource& input() {
    static SdlInputSource i;
    return i;
}

SdlAudioDevice& audio() {
    static SdlAudioDevice a;
    return a;
}

// A desktop, or one of SDL's drivers named on purpose (its dummy and
// offscreen drivers run the real code path without a display).
bool usable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

void shutdown() {
    audio().close();
    if (SDL_WasInit(0)) SDL_Quit();
}

}  // namespace

const Backend& sdlBackend() {
    static const Backend backend{
        "sdl",
        usable,
        []() -> WindowSystem& { return windows(); },
        []() -> InputSource& { return input(); },
        []() -> AudioDevice& { return audio(); },
        shutdown,
    };
    return backend;
}

}  // namespace platform
