// SDL2 window system: message boxes, clipboard and software-presented windows.
#include "platform/sdl/sdl_parts.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os/clock.h"
#include "platform/sdl/sdl_x11_grab.h"
#include "platform/sdl/sdl_x11_shape.h"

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

// The frame as a surface to blit. With a shape, a copy whose alpha is 0
// outside it, blended so that the window keeps those pixels.
SDL_Surface* frameSurface(const FrameView& frame) {
    if (!frame.shape)
        return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(frame.pixels), frame.width, frame.height, 32,
                                                  static_cast<int>(frame.pitch * static_cast<ptrdiff_t>(sizeof(uint32_t))),
                                                  SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, frame.width, frame.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!copy) return nullptr;
    for (int y = 0; y < frame.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(copy->pixels) + y * copy->pitch);
        const uint32_t* from = frame.pixels + y * frame.pitch;
        for (int x = 0; x < frame.width; ++x)
            row[x] = (from[x] & 0xFFFFFF) | (shapeCovers(frame, x, y) ? 0xFF000000u : 0u);
    }
    SDL_SetSurfaceBlendMode(copy, SDL_BLENDMODE_BLEND);
    return copy;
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
    SDL_Surface* source = frameSurface(frame);
    if (!source) return false;
    bool ok = SDL_BlitSurface(source, nullptr, surface, nullptr) == 0 && SDL_UpdateWindowSurface(w) == 0;
    SDL_FreeSurface(source);
    return ok;
}

}  // namespace platform

namespace platform {
namespace {

SDL_Window* windowOf(WindowId id) { return SDL_GetWindowFromID(static_cast<Uint32>(id)); }

SDL_Cursor* gCursor = nullptr;

}  // namespace

bool SdlWindowSystem::presentPart(WindowId window, const FrameView& frame, int x, int y) {
    SDL_Window* w = windowOf(window);
    if (!w || !frame.pixels) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(w);
    if (!surface) return false;
    SDL_Surface* source = frameSurface(frame);
    if (!source) return false;
    SDL_Rect to{x, y, frame.width, frame.height};
    bool ok = SDL_BlitSurface(source, nullptr, surface, &to) == 0;
    SDL_FreeSurface(source);
    SDL_Rect shown{x, y, frame.width, frame.height};
    SDL_Rect all{0, 0, surface->w, surface->h};
    SDL_Rect part;
    if (ok && SDL_IntersectRect(&shown, &all, &part)) ok = SDL_UpdateWindowSurfaceRects(w, &part, 1) == 0;
    return ok;
}

bool SdlWindowSystem::screenSize(int& width, int& height) {
    SDL_DisplayMode mode;
    if (!ensureVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    width = mode.w;
    height = mode.h;
    return true;
}

FrameBorders SdlWindowSystem::frameBorders(const WindowSpec&) {
    // SDL tells a frame's size only for a window that exists; the placement
    // of a new window is left to the window manager.
    return {};
}

std::vector<ScreenMode> SdlWindowSystem::screenModes() {
    std::vector<ScreenMode> modes;
    if (!ensureVideo()) return modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        modes.push_back({m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
    }
    return modes;
}

int SdlWindowSystem::refreshRate() {
    SDL_DisplayMode mode;
    if (!ensureVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    return mode.refresh_rate;
}

// Software-presented windows have no blank to wait on: the wait ends at the
// next multiple of the refresh period of the platform clock.
void SdlWindowSystem::waitVerticalBlank() {
    int hz = refreshRate();
    int64_t period = 1'000'000 / (hz > 0 ? hz : 60);
    sleepMicros(period - monotonicMicros() % period);
}

void SdlWindowSystem::moveWindow(WindowId window, int x, int y) {
    if (SDL_Window* w = windowOf(window)) SDL_SetWindowPosition(w, x, y);
}

bool SdlWindowSystem::resizeWindow(WindowId window, int width, int height) {
    SDL_Window* w = windowOf(window);
    if (!w || width <= 0 || height <= 0) return false;
    SDL_SetWindowSize(w, width, height);
    return true;
}

void SdlWindowSystem::setTitle(WindowId window, const std::string& title) {
    if (SDL_Window* w = windowOf(window)) SDL_SetWindowTitle(w, title.c_str());
}

void SdlWindowSystem::activateWindow(WindowId window, bool toFront) {
    SDL_Window* w = windowOf(window);
    if (!w) return;
    if (toFront) SDL_RaiseWindow(w);
    else SDL_SetWindowInputFocus(w);
}

void SdlWindowSystem::minimizeWindow(WindowId window, bool minimized) {
    SDL_Window* w = windowOf(window);
    if (!w) return;
    if (minimized) SDL_MinimizeWindow(w);
    else SDL_RestoreWindow(w);
}

bool SdlWindowSystem::setFullscreen(WindowId window, bool fullscreen, int width, int height) {
    SDL_Window* w = windowOf(window);
    if (!w) return false;
    if (!fullscreen) {
        if (SDL_SetWindowFullscreen(w, 0) != 0) return false;
        SDL_SetWindowSize(w, width, height);
        return true;
    }
    SDL_DisplayMode wanted{SDL_PIXELFORMAT_UNKNOWN, width, height, 0, nullptr}, got;
    if (!SDL_GetClosestDisplayMode(0, &wanted, &got) || got.w != width || got.h != height) return false;
    SDL_SetWindowDisplayMode(w, &got);
    return SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) == 0;
}

// Shapes go through the X shape extension on the x11 driver. SDL's own
// shaped windows are not used: on a server without a window manager they
// stay parked off screen or show unshaped. Other drivers (dummy, offscreen,
// Wayland) have no shapes: their windows stay plain rectangles.
bool SdlWindowSystem::setWindowShape(WindowId window, const WindowShape* shape) {
    SDL_Window* w = windowOf(window);
    if (!w) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // The window's surface first: making it may make the X window again
    // (with a visual that suits SDL's framebuffer), and that loses a shape.
    if (driver && std::strcmp(driver, "x11") == 0) return SDL_GetWindowSurface(w) && shapeX11Window(w, shape);
    return shape == nullptr;
}

void SdlWindowSystem::setPointer(WindowId, const PointerImage* image, SystemPointer kind) {
    if (!ensureVideo()) return;
    SDL_Cursor* next = nullptr;
    if (image && image->width > 0 && image->height > 0) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(image->pixels.data()), image->width,
                                                            image->height, 32, image->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (s) {
            next = SDL_CreateColorCursor(s, image->hotX, image->hotY);
            SDL_FreeSurface(s);
        }
    } else {
        next = SDL_CreateSystemCursor(kind == SystemPointer::Busy ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
    }
    if (!next) return;
    SDL_SetCursor(next);
    if (gCursor) SDL_FreeCursor(gCursor);
    gCursor = next;
}

void SdlWindowSystem::showPointer(WindowId, bool visible) {
    if (ensureVideo()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWindowSystem::movePointer(WindowId window, int x, int y) {
    if (SDL_Window* w = windowOf(window)) SDL_WarpMouseInWindow(w, x, y);
}

// SDL reads no pixels of other programs' windows; on X11 Xlib can. Other
// drivers (dummy, offscreen, Wayland) have no screen to read: false.
bool SdlWindowSystem::grabScreen(GrabbedPixels& out) {
    if (!ensureVideo()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0 && grabX11Screen(out);
}

// The window's inner area as it was last presented (SDL draws no frame).
bool SdlWindowSystem::grabWindow(WindowId window, GrabbedPixels& out) {
    SDL_Window* w = windowOf(window);
    SDL_Surface* surface = w ? SDL_GetWindowSurface(w) : nullptr;
    if (!surface) return false;
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_XRGB8888, 0);
    if (!copy) return false;
    out.width = copy->w;
    out.height = copy->h;
    out.pixels.resize(static_cast<size_t>(copy->w) * static_cast<size_t>(copy->h));
    for (int y = 0; y < copy->h; ++y)
        std::memcpy(out.pixels.data() + static_cast<size_t>(y) * copy->w,
                    static_cast<const uint8_t*>(copy->pixels) + static_cast<size_t>(y) * copy->pitch,
                    static_cast<size_t>(copy->w) * 4);
    SDL_FreeSurface(copy);
    return true;
}

}  // namespace platform
