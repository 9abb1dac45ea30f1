// Backends: one window system, input source and audio device per kind of
// machine, chosen once at start-up. The list ends with the null backend,
// which runs anywhere.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/window.h"

namespace platform {

struct Backend {
    const char* name;
    bool (*usable)();  // whether it can run on this machine as it is now
    WindowSystem& (*window)();
    InputSource& (*input)();
    AudioDevice& (*audio)();
    void (*shutdown)();
};

std::span<const Backend* const> backendList();

// Chooses the backend: `requested` (from the command line), else the
// environment variable LV_BACKEND, else the first usable one of the list.
// False when a requested name is unknown or not usable here; the choice is
// then the automatic one.
bool selectBackend(std::string_view requested);

// The chosen backend; chooses automatically on first use.
const Backend& activeBackend();

// Whether the chosen backend has a desktop session that can show windows.
bool hasDesktop();

// Ends the backend's services (windows, audio, input) at shutdown.
void shutdownBackend();

}  // namespace platform
