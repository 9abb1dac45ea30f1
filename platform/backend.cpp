// Backend choice: once, at start-up or on first use.
#include "platform/backend.h"

#include <cstdlib>
#include <strings.h>

#include "platform/null/null_backend.h"
#include "platform/sdl/sdl_backend.h"

namespace platform {
namespace {

// Picks one backend from a fixed, ordered list and keeps it in a single pointer that the other
// calls go through. The last entry doubles as the fallback when no entry reports itself usable. A
// later selectBackend call replaces the earlier choice.
const Backend* const kBackends[] = {&sdlBackend(), &nullBackend()};

const Backend* chosen = nullptr;

// Lengths are compared first, since name need not be null-terminated and "sd" must not match
// "sdl".
const Backend* findBackend(std::string_view name) {
    for (const Backend* b : kBackends)
        if (name.size() == std::char_traits<char>::length(b->name) &&
            strncasecmp(b->name, name.data(), name.size()) == 0)
            return b;
    return nullptr;
}

const Backend* firstUsable() {
    for (const Backend* b : kBackends)
        if (b->usable()) return b;
    return kBackends[std::size(kBackends) - 1];
}

}  // namespace

std::span<const Backend* const> backendList() { return kBackends; }

bool selectBackend(std::string_view requested) {
    if (requested.empty()) {
        const char* env = std::getenv("LV_BACKEND");
        if (env && *env) requested = env;
    }
    if (requested.empty()) {
        chosen = firstUsable();
        return true;
    }
    const Backend* b = findBackend(requested);
    chosen = b && b->usable() ? b : firstUsable();
    // An unknown name leaves b null while chosen never is, so this yields false.
    return chosen == b;
}

const Backend& activeBackend() {
    if (!chosen) selectBackend({});
    return *chosen;
}

bool hasDesktop() { return activeBackend().window().hasDesktop(); }

void shutdownBackend() {
    // Tests the pointer directly so that shutting down does not first choose a backend.
    if (chosen) chosen->shutdown();
}

}  // namespace platform
