// The platform at start-up and shutdown: choosing the backend, the message
// box of last resort, and (through os/process_env.h) the process's paths,
// temporary files, output streams and stack.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/process_env.h"

namespace platform {

// Chooses the backend (`backendName` as given on the command line, may be
// empty; see platform/backend.h). Returns 0 or an error code.
int initPlatform(std::string_view backendName = {});
void shutdownPlatform();

// A modal message box with one button. Without a usable display it does not
// block: the text goes to standard error instead.
void showMessageBox(const std::string& title, const std::string& text);

}  // namespace platform
