// SDL2 window system: message boxes, clipboard and software-presented windows.
#include "platform/sdl/sdl_parts.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// The clipboard and windows belong to the video subsystem; open it on first use.
bool ensureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool headlessDriver() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

bool nonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

bool SdlWindowSystem::hasDesktop() {
    return !headlessDriver() && (nonEmptyEnv("DISPLAY") || nonEmptyEnv("WAYLAND_DISPLAY"));
}

int SdlWindowSystem::showMessageBox(const MessageBoxSpec& box) {
    // SDL's headless drivers cannot show a box; asking them would only fail.
    if (!hasDesktop()) return -1;
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i + 1 == box.buttons.size()) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back({flags, static_cast<int>(i), box.buttons[i].c_str()});
    }
    Uint32 flags = box.icon == 2 ? SDL_MESSAGEBOX_ERROR : box.icon == 3 ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData data{flags, nullptr, box.title.c_str(), box.body.c_str(), static_cast<int>(buttons.size()),
                            buttons.data(), nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return -1;
    return pressed;
}

bool SdlWindowSystem::setClipboardText(const std::string& text) {
    if (!ensureVideo()) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string SdlWindowSystem::clipboardText() {
    if (!ensureVideo()) return {};
    char* text = SDL_GetClipboardText();
    if (!text) return {};
    std::string result(text);
    SDL_free(text);
    return result;
}

WindowId SdlWindowSystem::openWindow(const WindowSpec& spec) {
    if (!ensureVideo()) return 0;
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (spec.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    if (spec.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (spec.sizeable) flags |= SDL_WINDOW_RESIZABLE;
    int x = spec.x < 0 ? SDL_WINDOWPOS_CENTERED : spec.x;
    int y = spec.y < 0 ? SDL_WINDOWPOS_CENTERED : spec.y;
    SDL_Window* w = SDL_CreateWindow(spec.title.c_str(), x, y, spec.width, spec.height, flags);
    if (!w) return 0;
    return static_cast<WindowId>(SDL_GetWindowID(w));
}

void SdlWindowSystem::closeWindow(WindowId window) {
    if (SDL_Window* w = SDL_GetWindowFromID(static_cast<Uint32>(window))) SDL_DestroyWindow(w);
}

bool SdlWindowSystem::present(WindowId window, const FrameView& frame) {
    SDL_Window* w = SDL_GetWindowFromID(static_cast<Uint32>(window));
    if (!w || !frame.pixels) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(w);
    if (!surface) return false;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(frame.pixels), frame.width, frame.height, 32,
        static_cast<int>(frame.pitch * static_cast<ptrdiff_t>(sizeof(uint32_t))), SDL_PIXELFORMAT_XRGB8888);
    if (!source) return false;
    bool ok = SDL_BlitSurface(source, nullptr, surface, nullptr) == 0 && SDL_UpdateWindowSurface(w) == 0;
    SDL_FreeSurface(source);
    return ok;
}

}  // namespace platform
