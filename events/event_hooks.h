// What higher subsystems plug into the event system. Displays, buttons,
// sound, video and network are built above events/, so the event system
// calls them through these hooks, which they fill in when they register.
// Every hook has a default that behaves as if that subsystem had nothing to
// report (one display, id 1, showing no BGPic). A thread that makes work for
// a step (a finished sample, received data) calls the backend's
// InputSource::wake(), so that a sleeping WaitEvent looks at once.
#pragma once

#include <cstdint>

#include "events/event_queue.h"
#include "platform/window.h"
#include "vm/vm.h"

namespace events {

// How one dispatcher step ended.
enum class StepOutcome {
    Done,    // nothing (more) to do in this scan
    Ran,     // one callback ran; the step continues behind it next time
    Jump,    // the script continues at a label (the command returns into it)
    Failed,  // a callback or the step failed with an error code
};

// A resumable step of a higher subsystem: runs at most one callback (through
// callEventCallback, events/callbacks.h) and keeps its own cursor; `restart`
// is true on the first call of a scan.
using StepHook = StepOutcome (*)(vm::VmState* L, bool restart, int32_t& error);

struct EventHooks {
    // Step 1: the sound system asks for music data (FillMusicBuffer).
    StepHook musicBuffer = nullptr;
    // Step 3: sample, music and video notifications (OnSampleLoop ...).
    StepHook media = nullptr;
    // Step 5: UDP data, connections, received data, disconnections.
    StepHook network = nullptr;

    // Called after InstallEventHandler changed handlers: the sound and video
    // layer learns which notifications are wanted, the network layer starts
    // or stops its watcher, displays switch file dropping and clipboard
    // watching (programSlots() and displayInput() tell what is installed).
    void (*handlersChanged)() = nullptr;

    // The current display's id (the display commands act on).
    int32_t (*currentDisplay)() = nullptr;
    // The display a window belongs to; 0 for none.
    int32_t (*displayOfWindow)(platform::WindowId window) = nullptr;
    // Window pixels to display coordinates (offset and scale of the display).
    void (*toDisplayCoordinates)(int32_t display, int& x, int& y) = nullptr;
    // Whether the display is in a resize or scale change of its own (its
    // size events are not posted then).
    bool (*inOwnResize)(int32_t display) = nullptr;
    // The user resized a display's window (a scaling display follows it).
    void (*windowResized)(int32_t display, int32_t width, int32_t height) = nullptr;
    // The BGPic record a display shows, which its buttons belong to (the
    // display's own record while it shows a picture it made itself), and
    // its id; null when the display shows none. While unset, the button
    // commands fail with "A BGPic needs to be active".
    const void* (*shownBGPic)(int32_t display, int32_t& bgpicId) = nullptr;
};

EventHooks& eventHooks();

}  // namespace events
