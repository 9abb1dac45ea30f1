// What the system tells about the user and the machine: language and
// country of the locale, free memory, the desktop session, and the
// browser launcher.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The language of the user's locale as a lower-case code ("de" for
// de_DE.UTF-8), from LANGUAGE, LC_ALL, LC_MESSAGES or LANG; "" for the C
// locale or none.
std::string userLanguageCode();
// The territory of the locale as an upper-case code ("DE"); "" when none.
std::string userCountryCode();

// Memory the system could still give us, in bytes.
uint64_t availableMemoryBytes();
// The machine's physical memory in bytes; 0 when unknown.
uint64_t physicalMemoryBytes();

// The full path of a program found in PATH, or "".
std::string findProgram(const std::string& name);

// Starts a program with arguments without waiting for it. False when it
// could not be started.
bool startDetached(const std::string& path, const std::initializer_list<std::string>& arguments);

// The program that opens addresses in the user's browser.
inline constexpr const char* kUrlOpener = "xdg-open";

}  // namespace platform
