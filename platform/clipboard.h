// The system clipboard's text.
#pragma once

#include <string>

namespace platform {

// Replaces the clipboard's content with text. Returns false when no clipboard
// is available.
bool setClipboardText(const std::string& text);

// The clipboard's text, or the empty string when there is none.
std::string clipboardText();

}  // namespace platform
