// The clipboard of the chosen backend's window system.
#include "platform/clipboard.h"

#include "platform/backend.h"

namespace platform {

bool setClipboardText(const std::string& text) { return activeBackend().window().setClipboardText(text); }

std::string clipboardText() { return activeBackend().window().clipboardText(); }

}  // namespace platform
