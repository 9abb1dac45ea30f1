// SDL2 input: SDL's event queue translated into input messages.
#include "platform/sdl/sdl_parts.h"

#include <SDL.h>

#include "platform/os/clock.h"

namespace platform {
namespace {

Uint32 wakeEventType() {
    static Uint32 type = SDL_RegisterEvents(1);
    return type;
}

bool ensureEvents() {
    if (SDL_WasInit(SDL_INIT_EVENTS)) return true;
    return SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

int buttonNumber(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

// False for events that have no input message.
bool translate(const SDL_Event& e, InputMessage& out) {
    out = InputMessage{};
    out.timeMicros = monotonicMicros();
    out.modifiers = SDL_GetModState();
    switch (e.type) {
    case SDL_QUIT: out.kind = InputKind::Quit; return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.kind = e.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
        out.window = static_cast<WindowId>(e.key.windowID);
        out.key = e.key.keysym.sym;
        out.modifiers = e.key.keysym.mod;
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
        out.x = e.wheel.x;
        out.y = e.wheel.y;
        return true;
    case SDL_DROPFILE:
        out.kind = InputKind::DropFile;
        out.window = static_cast<WindowId>(e.drop.windowID);
        if (e.drop.file) {
            out.text = e.drop.file;
            SDL_free(e.drop.file);
        }
        return true;
    case SDL_WINDOWEVENT:
        out.window = static_cast<WindowId>(e.window.windowID);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.kind = InputKind::WindowClose; return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.kind = InputKind::WindowResize;
            out.x = e.window.data1;
            out.y = e.window.data2;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = InputKind::WindowActive; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = InputKind::WindowInactive; return true;
        default: return false;
        }
    default:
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
    while (SDL_PollEvent(&e))
        if (translate(e, out)) return true;
    return false;
}

bool SdlInputSource::wait(InputMessage& out, int64_t timeoutMicros) {
    if (!ensureEvents()) return false;
    int64_t end = monotonicMicros() + (timeoutMicros > 0 ? timeoutMicros : 0);
    SDL_Event e;
    while (true) {
        int64_t left = end - monotonicMicros();
        int ms = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
        if (!SDL_WaitEventTimeout(&e, ms)) return false;
        if (translate(e, out)) return true;
        if (left <= 0) return false;
    }
}

void SdlInputSource::wake() {
    if (!ensureEvents()) return;
    SDL_Event e{};
    e.type = wakeEventType();
    SDL_PushEvent(&e);
}

}  // namespace platform
