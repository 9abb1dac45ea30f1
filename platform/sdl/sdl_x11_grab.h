// The X screen's pixels for the SDL backend's screen grab.
#pragma once

#include "platform/window.h"

namespace platform {

// The whole X screen ($DISPLAY) as 0x00RRGGBB; false without an X server
// or with a visual that has no colour masks.
bool grabX11Screen(GrabbedPixels& out);

}  // namespace platform
