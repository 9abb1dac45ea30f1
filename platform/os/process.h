// Starting other programs through the system's shell.
#pragma once

#include <string>

namespace platform {

// Runs commandLine with "/bin/sh -c", exactly as given. With wait, returns
// when the program has ended; otherwise at once, and the program lives on
// on its own (nothing is left to reap). False when no process could be made.
bool runShellCommand(const std::string& commandLine, bool wait);

}  // namespace platform
