// Snapshots: what a display shows, its window or the whole screen as a
// bitmap, for SaveSnapshot and the screen grab of GrabDesktop.
#pragma once

#include <cstdint>
#include <memory>

#include "display/display.h"
#include "graphics/bitmap.h"
#include "platform/window.h"

namespace disp {

enum SnapshotType : int32_t { SNAPWINDOW = 0, SNAPDISPLAY = 1, SNAPDESKTOP = 2 };

// SNAPWINDOW needs an open display (ERR_CLOSEDDISPDRAW); SNAPDISPLAY copies
// the front buffer (background with what lies over it), or the back buffer
// while double buffering; SNAPDESKTOP reads the screen (ERR_SCREEN when the
// window system cannot). Another type is ERR_WRONGUSAGE.
int32_t takeSnapshot(Display* d, int32_t type, std::unique_ptr<gfx::Bitmap>& out);

// The grabbed pixels as a bitmap of the process's pixel format.
std::unique_ptr<gfx::Bitmap> bitmapFromGrab(const platform::GrabbedPixels& grab);

}  // namespace disp
