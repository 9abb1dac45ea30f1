// SDL2 game ports: game controllers where SDL knows the device's layout,
// plain joysticks otherwise, opened on first use in SDL's device order.
#include "platform/sdl/sdl_parts.h"

#include <SDL.h>

#include <vector>

namespace platform {
namespace {

// Stick positions beyond this count as a direction (of -32768..32767).
constexpr int kStickThreshold = 16000;

// A stored port has exactly one of the two pointers set, so code that finds no controller uses the
// joystick without another check.
struct Port {
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
};

std::vector<Port>& ports() {
    static std::vector<Port> list;
    return list;
}

// Opens the devices once; later calls only let SDL update their state.
bool ensurePorts() {
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failed start is not repeated on every query.
        tried = true;
        // SDL's game controller subsystem brings the joystick one up with it, so plain joysticks
        // need no start of their own.
        if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            Port p;
            if (SDL_IsGameController(i)) p.controller = SDL_GameControllerOpen(i);
            else p.joystick = SDL_JoystickOpen(i);
            // A device that fails to open is skipped, so port numbers are positions in this list:
            // if device 0 fails, device 1 becomes port 0.
            if (p.controller || p.joystick) ports().push_back(p);
        }
    }
    // Also catches a subsystem that has been shut down since; the queries then answer 0.
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return false;
    SDL_GameControllerUpdate();
    SDL_JoystickUpdate();
    return true;
}

const Port* port(int index) {
    // ensurePorts() must come first: it fills the list before its size is read and refreshes the
    // device state for the caller.
    if (!ensurePorts() || index < 0 || index >= static_cast<int>(ports().size())) return nullptr;
    return &ports()[static_cast<size_t>(index)];
}

// SDL's y axis grows downwards, so negative y is Up. Both axes may count at once: (-20000, 20000)
// gives Down and Left, while exactly 16000 gives nothing.
uint32_t stickBits(int x, int y) {
    uint32_t bits = 0;
    if (y < -kStickThreshold) bits |= gameport::Up;
    if (y > kStickThreshold) bits |= gameport::Down;
    if (x < -kStickThreshold) bits |= gameport::Left;
    if (x > kStickThreshold) bits |= gameport::Right;
    return bits;
}

}  // namespace

int SdlInputSource::countGamePorts() { return ensurePorts() ? static_cast<int>(ports().size()) : 0; }

uint32_t SdlInputSource::gamePortDirection(int index) {
    const Port* p = port(index);
    if (!p) return 0;
    if (p->controller) {
        SDL_GameController* c = p->controller;
        uint32_t bits = stickBits(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                                  SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        // The D-pad adds to the stick's bits, so either one can steer.
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) bits |= gameport::Up;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) bits |= gameport::Down;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) bits |= gameport::Left;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) bits |= gameport::Right;
        return bits;
    }
    SDL_Joystick* j = p->joystick;
    // A device with fewer than two axes has no stick to read and depends on its hat alone.
    uint32_t bits = SDL_JoystickNumAxes(j) >= 2 ? stickBits(SDL_JoystickGetAxis(j, 0), SDL_JoystickGetAxis(j, 1)) : 0;
    if (SDL_JoystickNumHats(j) > 0) {
        // The hat value is a bit mask; a diagonal such as right-up sets two bits and yields two
        // directions.
        Uint8 hat = SDL_JoystickGetHat(j, 0);
        if (hat & SDL_HAT_UP) bits |= gameport::Up;
        if (hat & SDL_HAT_DOWN) bits |= gameport::Down;
        if (hat & SDL_HAT_LEFT) bits |= gameport::Left;
        if (hat & SDL_HAT_RIGHT) bits |= gameport::Right;
    }
    return bits;
}

uint64_t SdlInputSource::gamePortButtons(int index) {
    const Port* p = port(index);
    if (!p) return 0;
    uint64_t bits = 0;
    if (p->controller) {
        // Bit b is SDL's button b in its controller layout, where the D-pad directions are buttons
        // too and so also show up here. The 64 limit keeps the shift inside the result.
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 64; ++b)
            if (SDL_GameControllerGetButton(p->controller, static_cast<SDL_GameControllerButton>(b))) bits |= uint64_t(1) << b;
        return bits;
    }
    int n = SDL_JoystickNumButtons(p->joystick);
    // A plain joystick has no known layout, so the bits follow the device's own button numbers;
    // those from 64 up are left out.
    for (int b = 0; b < n && b < 64; ++b)
        if (SDL_JoystickGetButton(p->joystick, b)) bits |= uint64_t(1) << b;
    return bits;
}

}  // namespace platform
