// The input source of a backend: window, keyboard and mouse messages in the
// order the window system delivered them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace platform {

enum class InputKind : uint8_t {
    None,
    Quit,          // the program was asked to end (window manager, SIGTERM)
    KeyDown,
    KeyUp,
    TextInput,     // text typed, in UTF-8
    MouseMove,
    MouseDown,
    MouseUp,
    Wheel,
    WindowClose,
    WindowResize,
    WindowActive,
    WindowInactive,
    DropFile,
    Wake,          // another thread woke the waiting script thread
};

struct InputMessage {
    InputKind kind = InputKind::None;
    WindowId window = 0;
    int x = 0, y = 0;         // pointer position, new size, or wheel steps
    int button = 0;           // 1 left, 2 right, 3 middle
    int32_t key = 0;          // key code of the window system
    uint32_t modifiers = 0;
    std::string text;         // TextInput, DropFile
    int64_t timeMicros = 0;   // on the monotonic clock
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // Takes the next waiting message; false when none waits.
    virtual bool poll(InputMessage& out) = 0;
    // Like poll, but sleeps up to timeoutMicros for a message.
    virtual bool wait(InputMessage& out, int64_t timeoutMicros) = 0;
    // Wakes a wait() from another thread with a Wake message.
    virtual void wake() = 0;
};

}  // namespace platform
