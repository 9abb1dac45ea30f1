// SDL2 input: SDL's event queue translated into input messages.
#include "platform/sdl/sdl_parts.h"

#include <SDL.h>

#include "platform/os/clock.h"
#include "platform/os/process_env.h"

namespace platform {
namespace {

// The type is registered once and kept, because wake() and translate() must agree on it. The
// static also makes a first call from another thread well defined.
Uint32 wakeEventType() {
    static Uint32 type = SDL_RegisterEvents(1);
    return type;
}

// SDL's poll sentinel makes a poll report "nothing" once per pump even when
// events wait; the pump takes one message per poll, so it stays off.
bool ensureEvents() {
    // The static initialiser sets the hint once, on the first call; later calls only check the
    // subsystem.
    static bool hinted = SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    (void)hinted;
    if (SDL_WasInit(SDL_INIT_EVENTS)) return true;
    return SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

// SDL numbers the middle button 2 and the right one 3, the reverse of the numbers here. Other
// buttons give 0, which makes translate() drop the event.
int buttonNumber(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

// Left and right keys keep separate bits. Lock states such as Caps Lock or Num Lock are not
// carried over.
uint32_t qualifierBits(Uint16 mod) {
    uint32_t q = 0;
    if (mod & KMOD_LSHIFT) q |= qualifiers::LShift;
    if (mod & KMOD_RSHIFT) q |= qualifiers::RShift;
    if (mod & KMOD_LALT) q |= qualifiers::LAlt;
    if (mod & KMOD_RALT) q |= qualifiers::RAlt;
    if (mod & KMOD_LGUI) q |= qualifiers::LCommand;
    if (mod & KMOD_RGUI) q |= qualifiers::RCommand;
    if (mod & KMOD_LCTRL) q |= qualifiers::LControl;
    if (mod & KMOD_RCTRL) q |= qualifiers::RControl;
    return q;
}

// The player's key code of an SDL key; 0 for keys it has no code for
// (the modifier keys themselves among them: they are qualifier bits).
int32_t keyCode(SDL_Keycode sym) {
    // Named keys go first, since several of them (Backspace 8, Tab 9, Space 32, Delete 127) lie
    // outside the range that passes unchanged at the end.
    switch (sym) {
    case SDLK_UP: return keys::Up;
    case SDLK_DOWN: return keys::Down;
    case SDLK_RIGHT: return keys::Right;
    case SDLK_LEFT: return keys::Left;
    case SDLK_HELP: return keys::Help;
    case SDLK_BACKSPACE: return keys::Backspace;
    case SDLK_TAB: return keys::Tab;
    case SDLK_KP_ENTER: return keys::Enter;
    case SDLK_RETURN: return keys::Return;
    case SDLK_ESCAPE: return keys::Esc;
    case SDLK_SPACE: return keys::Space;
    case SDLK_DELETE: return keys::Del;
    case SDLK_F11: return keys::F11;
    case SDLK_F12: return keys::F12;
    case SDLK_INSERT: return keys::Insert;
    case SDLK_HOME: return keys::Home;
    case SDLK_END: return keys::End;
    case SDLK_PAGEUP: return keys::PageUp;
    case SDLK_PAGEDOWN: return keys::PageDown;
    case SDLK_PRINTSCREEN: return keys::Print;
    case SDLK_PAUSE: return keys::Pause;
    default: break;
    }
    // SDL numbers these keys consecutively, so the offset carries over: F5 is keys::F1 + 4. F11
    // and F12 were already matched above.
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return keys::F1 + (sym - SDLK_F1);
    if (sym >= SDLK_F13 && sym <= SDLK_F16) return keys::F13 + (sym - SDLK_F13);
    // SDL places keypad 0 after 9, so it needs its own test. Keypad 7 gives '1' + 6 = '7'.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return '1' + (sym - SDLK_KP_1);
    if (sym == SDLK_KP_0) return '0';
    // Character keys pass as SDL's unshifted code: the A key is 'a' even with Shift held, and
    // Shift appears only in the modifiers. SDL's codes for keys without a character are far above
    // 255 and end as 0.
    if (sym > 32 && sym < 256 && sym != 127) return static_cast<int32_t>(sym);
    return 0;
}

// False for events that have no input message.
bool translate(const SDL_Event& e, InputMessage& out) {
    // Reset on each call, so nothing from a dropped event leaks into the next one. It also means
    // out is overwritten even when the result is false.
    out = InputMessage{};
    out.timeMicros = monotonicMicros();
    // The current keyboard state serves events that carry no modifiers; key events replace it
    // below with the state recorded at the key press.
    out.modifiers = qualifierBits(static_cast<Uint16>(SDL_GetModState()));
    switch (e.type) {
    case SDL_QUIT: out.kind = InputKind::Quit; return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.kind = e.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
        out.window = static_cast<WindowId>(e.key.windowID);
        // A key without a code still makes a message, with key 0, so pressing Shift alone is
        // reported.
        out.key = keyCode(e.key.keysym.sym);
        out.modifiers = qualifierBits(e.key.keysym.mod);
        return true;
    case SDL_TEXTINPUT:
        out.kind = InputKind::TextInput;
        out.window = static_cast<WindowId>(e.text.windowID);
        out.text = e.text.text;
        return true;
    case SDL_MOUSEMOTION:
        out.kind = InputKind::MouseMove;
        out.window = static_cast<WindowId>(e.motion.windowID);
        out.x = e.motion.x;
        out.y = e.motion.y;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputKind::MouseDown : InputKind::MouseUp;
        out.window = static_cast<WindowId>(e.button.windowID);
        out.x = e.button.x;
        out.y = e.button.y;
        out.button = buttonNumber(e.button.button);
        return out.button != 0;
    case SDL_MOUSEWHEEL:
        out.kind = InputKind::Wheel;
        out.window = static_cast<WindowId>(e.wheel.windowID);
        // For the wheel, x and y are scroll steps and not a position; y = -2 means two steps
        // towards the user.
        out.x = e.wheel.x;
        out.y = e.wheel.y;
        return true;
    case SDL_DROPFILE:
        out.kind = InputKind::DropFile;
        out.window = static_cast<WindowId>(e.drop.windowID);
        if (e.drop.file) {
            out.text = e.drop.file;
            // SDL hands ownership of the file name to whoever takes the event, so it is freed
            // here, after out.text has been filled from it.
            SDL_free(e.drop.file);
        }
        return true;
    case SDL_WINDOWEVENT:
        out.window = static_cast<WindowId>(e.window.windowID);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.kind = InputKind::WindowClose; return true;
        // SDL sends this for every size change, by the user or the program. Its separate RESIZED
        // event falls to the default case, so one resize is not reported twice.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.kind = InputKind::WindowResize;
            out.x = e.window.data1;
            out.y = e.window.data2;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = InputKind::WindowActive; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = InputKind::WindowInactive; return true;
        case SDL_WINDOWEVENT_MOVED:
            out.kind = InputKind::WindowMove;
            out.x = e.window.data1;
            out.y = e.window.data2;
            return true;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED: out.kind = InputKind::WindowHide; return true;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: out.kind = InputKind::WindowShow; return true;
        case SDL_WINDOWEVENT_EXPOSED:
            // The window system does not keep covered pixels, but the window
            // surface still holds the last frame: show it again. Nothing for
            // the script.
            if (SDL_Window* w = SDL_GetWindowFromID(e.window.windowID))
                if (SDL_GetWindowSurface(w)) SDL_UpdateWindowSurface(w);
            return false;
        default: return false;
        }
    case SDL_CLIPBOARDUPDATE: out.kind = InputKind::ClipboardChange; return true;
    default:
        // The wake type is known only at run time and so cannot be a case label.
        if (e.type == wakeEventType()) {
            out.kind = InputKind::Wake;
            return true;
        }
        return false;
    }
}

}  // namespace

bool SdlInputSource::poll(InputMessage& out) {
    if (!ensureEvents()) return false;
    SDL_Event e;
    // Events without a message are skipped, so false means the queue is empty. Skipped events are
    // still handled, such as the repaint on EXPOSED.
    while (SDL_PollEvent(&e))
        if (translate(e, out)) return true;
    return false;
}

bool SdlInputSource::wait(InputMessage& out, int64_t timeoutMicros) {
    if (!ensureEvents()) return false;
    // A fixed end time keeps events without a message from extending the wait. A negative timeout
    // counts as zero.
    int64_t end = monotonicMicros() + (timeoutMicros > 0 ? timeoutMicros : 0);
    SDL_Event e;
    while (true) {
        int64_t left = end - monotonicMicros();
        // Rounded up to whole milliseconds: 1500 microseconds left become 2 ms. Rounding down
        // would turn the last fraction into a busy loop of zero waits.
        int ms = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
        if (!SDL_WaitEventTimeout(&e, ms)) return false;
        if (translate(e, out)) return true;
        // Once the time was up before this round, an event without a message ends the wait, so a
        // stream of them cannot hold the caller.
        if (left <= 0) return false;
    }
}

// SDL_WaitEventTimeout sleeps in the window system's wait, so a waiting
// script costs nothing until input, a timer's due time or a wake-up.
void SdlInputSource::wake() {
    // Raised before the event check, so the flag is set even when no event can be pushed.
    messagesPendingFlag() = 1;
    if (!ensureEvents()) return;
    SDL_Event e{};
    e.type = wakeEventType();
    // SDL copies the event into its queue and allows pushes from other threads, so the local
    // variable is enough.
    SDL_PushEvent(&e);
}

uint32_t SdlInputSource::modifiers() {
    if (!ensureEvents()) return 0;
    // SDL updates this state while it pumps events, and this call pumps none, so the answer is as
    // recent as the last poll or wait.
    return qualifierBits(static_cast<Uint16>(SDL_GetModState()));
}

}  // namespace platform
