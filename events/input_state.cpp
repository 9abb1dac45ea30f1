// Display input state and the pump from platform messages to queue entries.
#include "events/input_state.h"

#include <atomic>

#include "events/event_hooks.h"
#include "platform/backend.h"
#include "platform/os/clock.h"
#include "platform/os/process_env.h"

namespace events {
namespace {

// Turns platform messages into per-display state and queue entries. The pump polls the backend and
// hands each message to takeInputMessage, which picks the display, updates its DisplayInputState
// where needed and posts one InputEvent unless the case returns early. Pointer moves are kept as
// state and flags and do not enter the queue. The hooks, states, queue and quit keys are
// function-local statics made on first use; the quit flag is atomic, so another thread can set it
// without a lock.
std::atomic<bool> quitFlag{false};

int32_t displayFor(platform::WindowId window) {
    if (auto f = eventHooks().displayOfWindow) {
        int32_t d = f(window);
        // Zero from the hook means no display was found, so the message goes to the current
        // display, as it does when no hook is set.
        if (d) return d;
    }
    return currentDisplayId();
}

int32_t mouseKind(int button) {
    return button == 1 ? EV_LEFTMOUSE : button == 2 ? EV_RIGHTMOUSE : EV_MIDMOUSE;
}

void post(InputEvent e) { eventQueue().post(std::move(e)); }

}  // namespace

EventHooks& eventHooks() {
    static EventHooks hooks;
    return hooks;
}

std::map<int32_t, DisplayInputState>& allDisplayInputs() {
    static std::map<int32_t, DisplayInputState> states;
    return states;
}

// The map index creates a default state for a new id. References stay valid while other displays
// are added, because std::map does not move its nodes.
DisplayInputState& displayInput(int32_t display) { return allDisplayInputs()[display]; }

int32_t currentDisplayId() {
    auto f = eventHooks().currentDisplay;
    return f ? f() : 1;
}

void toDisplayCoordinates(int32_t display, int& x, int& y) {
    if (auto f = eventHooks().toDisplayCoordinates) f(display, x, y);
}

EventQueue& eventQueue() {
    static EventQueue queue;
    return queue;
}

// Relaxed order covers the flag's own value only; a reader must not conclude that other data
// written before requestQuit() is visible too.
bool quitRequested() { return quitFlag.load(std::memory_order_relaxed); }
void requestQuit() { quitFlag = true; }

QuitKeys& quitKeys() {
    static QuitKeys keys;
    return keys;
}

void takeInputMessage(const platform::InputMessage& m) {
    using platform::InputKind;
    int32_t display = displayFor(m.window);
    DisplayInputState& s = displayInput(display);
    InputEvent e;
    e.display = display;
    e.timeMicros = m.timeMicros ? m.timeMicros : platform::monotonicMicros();
    switch (m.kind) {
    case InputKind::Quit: requestQuit(); return;
    case InputKind::KeyDown:
    case InputKind::KeyUp: {
        bool down = m.kind == InputKind::KeyDown;
        if (m.key <= 0) return;
        // Codes from 300 up have no slot in the arrays but are still queued below.
        if (m.key < kKeyStates) {
            s.keys[m.key] = down ? 1 : 0;
            ++(down ? s.keyPresses : s.keyReleases)[m.key];
        }
        if (down && quitKeys().escape && m.key == platform::keys::Esc) requestQuit();
        e.kind = EV_KEY;
        e.arg1 = down ? 1 : 0;
        e.arg2 = static_cast<int32_t>(m.modifiers);
        e.arg3 = m.key;
        break;
    }
    case InputKind::MouseMove:
        // Moves merge: ten moves between two looks leave the last position and both flags set.
        s.pointerX = m.x;
        s.pointerY = m.y;
        s.moveForHandler = s.moveForHover = true;
        s.lastMoveMicros = e.timeMicros;
        return;
    case InputKind::MouseDown:
    case InputKind::MouseUp: {
        bool down = m.kind == InputKind::MouseDown;
        if (m.button < 1 || m.button > 3) return;
        (m.button == 1 ? s.leftDown : m.button == 2 ? s.rightDown : s.midDown) = down;
        // Buttons 1 to 3 map to indexes 0 to 2; the range check above keeps this inside the
        // arrays.
        ++(down ? s.presses : s.releases)[m.button - 1];
        // A click may come at a place no move reported, so the pointer follows it. This raises the
        // hover flag but leaves moveForHandler alone.
        if (s.pointerX != m.x || s.pointerY != m.y) {
            s.pointerX = m.x;
            s.pointerY = m.y;
            s.moveForHover = true;
        }
        if (down && m.button == 1 && quitKeys().leftMouse) requestQuit();
        e.kind = mouseKind(m.button);
        e.arg1 = m.x;
        e.arg2 = m.y;
        e.arg3 = down ? 1 : 0;
        break;
    }
    case InputKind::Wheel:
        if (m.y == 0) return;
        e.kind = m.y > 0 ? EV_WHEELUP : EV_WHEELDOWN;
        // For a wheel message m.y holds the turn, not a place, so the position is the last known
        // pointer. Only the sign counts: 3 gives one EV_WHEELUP.
        e.arg1 = s.pointerX;
        e.arg2 = s.pointerY;
        break;
    case InputKind::WindowClose:
        // Without a CloseWindow handler or label, a close request ends the program.
        if (!s.closeHandled) requestQuit();
        e.kind = EV_CLOSEWINDOW;
        break;
    case InputKind::WindowResize:
        if (eventHooks().inOwnResize && eventHooks().inOwnResize(display)) return;
        if (eventHooks().windowResized) eventHooks().windowResized(display, m.x, m.y);
        e.kind = EV_SIZEWINDOW;
        e.arg1 = m.x;
        e.arg2 = m.y;
        break;
    case InputKind::WindowMove:
        e.kind = EV_MOVEWINDOW;
        e.arg1 = m.x;
        e.arg2 = m.y;
        break;
    case InputKind::WindowActive: e.kind = EV_ACTIVEWINDOW; break;
    case InputKind::WindowInactive: e.kind = EV_INACTIVEWINDOW; break;
    case InputKind::WindowHide: e.kind = EV_HIDEWINDOW; break;
    case InputKind::WindowShow: e.kind = EV_SHOWWINDOW; break;
    case InputKind::ClipboardChange: e.kind = EV_CLIPBOARDCHANGE; break;
    case InputKind::DropFile:
        e.kind = EV_DROPFILE;
        e.arg1 = m.x ? m.x : s.pointerX;
        e.arg2 = m.y ? m.y : s.pointerY;
        e.files.push_back(m.text);
        break;
    case InputKind::TextInput:
    case InputKind::Wake:
    case InputKind::None: return;
    }
    post(std::move(e));
}

void pumpPlatformInput() {
    platform::InputSource& input = platform::activeBackend().input();
    // Lowered before polling, so a message that arrives during the drain can raise the flag again;
    // clearing it afterwards would lose that sign.
    platform::messagesPendingFlag() = 0;
    platform::InputMessage m;
    while (input.poll(m)) takeInputMessage(m);
}

void waitPlatformInput(int64_t micros) {
    platform::InputSource& input = platform::activeBackend().input();
    platform::InputMessage m;
    // A successful wait has already taken the message out, so it is handled here, ahead of those
    // the pump then collects.
    if (micros > 0 && input.wait(m, micros)) takeInputMessage(m);
    pumpPlatformInput();
}

void resetInputState() {
    // Press counts, pointer position, closeHandled and handler slots survive the reset.
    for (auto& [id, s] : allDisplayInputs()) {
        s.leftDown = s.rightDown = s.midDown = false;
        s.keys.fill(0);
        s.moveForHandler = s.moveForHover = false;
    }
    eventQueue().clear();
    quitFlag = false;
}

}  // namespace events
