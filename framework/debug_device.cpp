// Debug output routing.
#include "framework/debug_device.h"

#include "platform/platform.h"

namespace fw {
namespace {
// Stores the device name and routes debug text by it: "@stdout" or no name goes to writeDebug,
// anything else to writeDiagnostic.
std::string gDevice;
}

void setDebugDevice(const std::string& device) { gDevice = device; }
bool hasDebugDevice() { return !gDevice.empty(); }

void writeDebugText(std::string_view text) {
    if (gDevice.empty() || gDevice == "@stdout") platform::writeDebug(text);
    else platform::writeDiagnostic(text);
}

}  // namespace fw
