// Reading an applet container: plain, compressed ("LVZ") or linked to the
// end of the player executable.
#pragma once

#include <cstdint>

#include "runtime/launch_records.h"

namespace rt {

// Version check: applets up to 5.3 are accepted; newer ones give
// ERR_APPLETVERSION with "major.minor" as the error argument.
int32_t checkAppletVersion(int major, int minor);

// The most a compressed applet of packedBytes may inflate to: a generous
// ratio with a floor, never beyond what 32-bit record offsets can address.
// More is a hostile or broken file, refused before it fills the disk.
uint64_t appletInflateLimit(uint64_t packedBytes);

// Reads the applet named by options.appletPath starting at `appletBase` (the
// linked-applet offset, 0 for a file of its own) into `applet`. Prints the
// "Opening script" status. Returns 0 or an error code; whatever was read
// before an error stays in `applet`.
int32_t loadApplet(LaunchOptions& options, AppletRecord& applet, uint64_t appletBase);

}  // namespace rt
