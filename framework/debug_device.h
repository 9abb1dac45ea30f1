// The debug device chosen on the command line: where the trace, the debug
// commands and the text form of error reports go.
#pragma once

#include <string>
#include <string_view>

namespace fw {

// "@stdout" writes to standard output; "@serial" and "@rexx:..." have no
// Linux counterpart and write to standard error. Empty: no debug device.
void setDebugDevice(const std::string& device);
bool hasDebugDevice();
void writeDebugText(std::string_view text);

}  // namespace fw
