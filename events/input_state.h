// The input state of each display (buttons and keys held, pointer, event
// handler slots) and the pump that moves the platform's input messages into
// the event queue.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "events/event_queue.h"
#include "platform/input.h"

namespace events {

// A VM registry reference to a callback and to its userdata; -1 is empty.
struct EventHandlerSlot {
    int32_t callback = -1;
    int32_t userdata = -1;
};

inline constexpr int kDisplaySlotCount = 27;
inline constexpr int kProgramSlotCount = 11;
inline constexpr int kKeyStates = 300;

struct DisplayInputState {
    bool leftDown = false, rightDown = false, midDown = false;
    std::array<uint8_t, kKeyStates> keys{};  // 1 = down, by key code
    // Presses and releases counted, so waits see a click that came and
    // went between two looks.
    std::array<uint32_t, 3> presses{}, releases{};  // left, right, middle
    std::array<uint32_t, kKeyStates> keyPresses{}, keyReleases{};
    int pointerX = 0, pointerY = 0;          // window pixels
    // A move is reported once to OnMouseMove and once to the hover step, so
    // each keeps its own flag.
    bool moveForHandler = false;
    bool moveForHover = false;
    int64_t lastMoveMicros = 0;
    bool closeHandled = false;
    std::array<EventHandlerSlot, kDisplaySlotCount> slots{};
};

// The state of a display (made on first use).
DisplayInputState& displayInput(int32_t display);
// Every display with input state, by id.
std::map<int32_t, DisplayInputState>& allDisplayInputs();
int32_t currentDisplayId();
// Window pixels to display coordinates (truncated toward zero).
void toDisplayCoordinates(int32_t display, int& x, int& y);

EventQueue& eventQueue();

// Whether the program was asked to quit (window manager, a close request
// nobody handles, a quit key); cleared only at start-up.
bool quitRequested();
void requestQuit();

// The quit keys and button (CtrlCQuit, EscapeQuit, LeftMouseQuit). Ctrl-C
// is the terminal's interrupt (SIGINT), not a key of the window: the
// runtime's signal handling reads ctrlC.
struct QuitKeys {
    bool ctrlC = true;
    bool escape = false;
    bool leftMouse = false;
};
QuitKeys& quitKeys();

// Turns one platform message into state changes and queue entries.
void takeInputMessage(const platform::InputMessage& m);
// Moves every waiting platform message into the queue.
void pumpPlatformInput();
// Waits up to micros for a platform message (less when one arrives), then
// pumps. Never spins: the backend sleeps in its own wait.
void waitPlatformInput(int64_t micros);

// Clears the keys, buttons, queue and a quit request (at the end of a run).
void resetInputState();

}  // namespace events
