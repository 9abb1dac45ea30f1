// Start-up and shutdown of the platform, and the message box of last resort.
#include "platform/platform.h"

#include <cstdio>

#include "platform/backend.h"

namespace platform {

int initPlatform(std::string_view backendName) {
    selectBackend(backendName);
    return 0;
}

void shutdownPlatform() { shutdownBackend(); }

void showMessageBox(const std::string& title, const std::string& text) {
    MessageBoxSpec box{title, text, {"OK"}, 2};
    if (activeBackend().window().showMessageBox(box) < 0) fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

}  // namespace platform
