// The running process: its paths, temporary files, standard output and
// error, its stack, and the flag its watchers raise.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Full path of the running executable.
std::string executablePath();

std::string currentDirectory();
bool changeDirectory(const std::string& dir);
// Absolute form of a path (relative paths are taken from the current directory).
std::string absolutePath(const std::string& path);

// A fresh temporary file name; the file is created empty so the name is ours.
std::string createTempFile(std::string_view prefix);
bool deleteFile(const std::string& path);

// Start-up status lines. Status output goes to standard output on Linux.
void writeStatus(std::string_view text);
// Text for the debug device "@stdout" (standard output).
void writeDebug(std::string_view text);
// Diagnostics of the engine (standard error).
void writeDiagnostic(std::string_view text);

// Runs fn on a stack of at least minStackBytes. When the current stack is
// already large enough it runs directly. Returns false when a stack of that
// size could not be made.
bool runWithStack(std::size_t minStackBytes, const std::function<void()>& fn);

// Whether a public screen of that name exists. Linux has one: the desktop the
// player runs on, named "Desktop" (or by its X display name).
bool publicScreenExists(const std::string& name);

// Raised by the platform's watchers when window, application or input
// messages are waiting, and lowered by whoever drains them. The VM's line
// hook runs only while it is up, so a script line with nothing to do costs
// almost nothing.
volatile int& messagesPendingFlag();

}  // namespace platform
