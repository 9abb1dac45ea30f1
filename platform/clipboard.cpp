// Clipboard text through SDL's video subsystem.
#include "platform/clipboard.h"

#include <SDL.h>

namespace platform {

namespace {

// The clipboard belongs to the video subsystem; open it on first use.
bool ensureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

bool setClipboardText(const std::string& text) {
    if (!ensureVideo()) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string clipboardText() {
    if (!ensureVideo()) return {};
    char* text = SDL_GetClipboardText();
    if (!text) return {};
    std::string result(text);
    SDL_free(text);
    return result;
}

}  // namespace platform
