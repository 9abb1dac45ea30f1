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
    WindowMove,    // x, y: new window position
    WindowHide,
    WindowShow,
    ClipboardChange,
};

// Key codes of input messages, the same on every backend: a character key
// is its character code (Latin-1; letters lower case as on the key cap), the
// special keys have these codes.
namespace keys {
inline constexpr int32_t Up = 256, Down = 257, Right = 258, Left = 259, Help = 260;
inline constexpr int32_t F1 = 261;  // F1..F10 are 261..270
inline constexpr int32_t Backspace = 271, Enter = 273, Return = 274, Esc = 275, Space = 276;
inline constexpr int32_t Tab = 272, Del = 277, F11 = 278, F12 = 279, Insert = 280, Home = 281, End = 282;
inline constexpr int32_t PageUp = 283, PageDown = 284, Print = 285, Pause = 286;
inline constexpr int32_t F13 = 287;  // F13..F16 are 287..290
}  // namespace keys

// The names of the special keys, as scripts and input scripts write them
// (matched without regard to case).
struct KeyName {
    const char* name;
    int32_t code;
};
inline constexpr KeyName kKeyNames[] = {
    {"TAB", keys::Tab}, {"RETURN", keys::Return}, {"ENTER", keys::Enter}, {"SPACE", keys::Space},
    {"ESC", keys::Esc}, {"UP", keys::Up}, {"DOWN", keys::Down}, {"RIGHT", keys::Right},
    {"LEFT", keys::Left}, {"HELP", keys::Help}, {"BACKSPACE", keys::Backspace}, {"DEL", keys::Del},
    {"F1", 261}, {"F2", 262}, {"F3", 263}, {"F4", 264}, {"F5", 265}, {"F6", 266}, {"F7", 267},
    {"F8", 268}, {"F9", 269}, {"F10", 270}, {"F11", keys::F11}, {"F12", keys::F12},
    {"F13", 287}, {"F14", 288}, {"F15", 289}, {"F16", 290}, {"INSERT", keys::Insert},
    {"HOME", keys::Home}, {"END", keys::End}, {"PAGEUP", keys::PageUp}, {"PAGEDOWN", keys::PageDown},
    {"PRINT", keys::Print}, {"PAUSE", keys::Pause},
};

// Direction bits of a game port.
namespace gameport {
inline constexpr uint32_t Up = 1, Down = 2, Left = 4, Right = 8;
}  // namespace gameport

// Qualifier bits of input messages (modifiers).
namespace qualifiers {
inline constexpr uint32_t LShift = 0x01, RShift = 0x02, LAlt = 0x04, RAlt = 0x08;
inline constexpr uint32_t LCommand = 0x10, RCommand = 0x20, LControl = 0x40, RControl = 0x80;
}  // namespace qualifiers

struct InputMessage {
    InputKind kind = InputKind::None;
    WindowId window = 0;
    int x = 0, y = 0;         // pointer position, new size, or wheel steps
    int button = 0;           // 1 left, 2 right, 3 middle
    int32_t key = 0;          // keys:: code or character; 0 for keys without one
    uint32_t modifiers = 0;   // qualifiers:: bits at the time of the message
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
    // The qualifier bits held down now.
    virtual uint32_t modifiers() { return 0; }

    // Game ports (joysticks and game controllers), numbered from 0.
    virtual int countGamePorts() { return 0; }
    // The state of a port now: direction bits (gameport::Up ...) and pressed
    // buttons (bit n = button n); both 0 for a port that does not exist.
    virtual uint32_t gamePortDirection(int /*port*/) { return 0; }
    virtual uint64_t gamePortButtons(int /*port*/) { return 0; }
};

}  // namespace platform
