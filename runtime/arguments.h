// The command line: tokenizer, option table, number syntax and the settings
// they produce in the start-up records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/launch_records.h"

namespace rt {

// Builds the command text from the shell's argument vector: arguments joined
// by blanks, options copied, everything else wrapped in double quotes.
std::string buildCommandText(int argc, const char* const* argv);

// Parses an option value number: optional "-", then "$hex", "0xhex", "%binary"
// or a decimal that may begin with ".". `end` receives the position after it.
int32_t parseOptionNumber(std::string_view text, double& value, size_t& end);

// EXETYPE names joined by "+" into their bit set.
int32_t parseExeTypes(std::string_view text, uint32_t& bits);

// Tokenizes the command text and applies every option to the two records.
// `linkedApplet` says whether the executable carries an applet;
// `executablePath` is the running program. Returns 0 or an error code;
// ERR_USERABORT when there is nothing to run.
int32_t parseCommandText(std::string_view text, bool linkedApplet, const std::string& executablePath,
                         LaunchOptions& options, AppletRecord& applet);

}  // namespace rt
