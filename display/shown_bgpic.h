// Which BGPic a display shows: putting another one on the display, letting
// go of one (a BGPic freed while shown is detached until then), and the
// answer the BGPic library asks for ("does a display show this one?").
#pragma once

#include <cstdint>

#include "display/display.h"
#include "graphics/brush.h"
#include "graphics/transform_planes.h"

namespace disp {

// The BGPic record a display shows, or null for a picture it made itself.
gfx::BGPic* shownBGPic(const Display& d);
bool anyDisplayShows(const gfx::BGPic* bgpic);
// Forgets the shown record; a record that was freed meanwhile (detached)
// is released now.
void letGoOfBGPic(Display& d);

// Shows `bgpic` on the display: the display takes its size, the buffers
// are made again from its current picture and the whole window is redrawn.
// Showing the BGPic the display already shows puts its picture back.
// Refusals: shown by another display (ERR_MULTIBGPIC), double buffering
// (ERR_ENDDOUBLEBUFFER), the BGPic is the output device (ERR_MODIFYABGPIC).
int32_t displayBGPic(Display& d, gfx::BGPic& bgpic);

// Copies the BGPic's mask and alpha channel (current set) into the
// display's shape planes; null clears them (a picture the display made).
// Returns 0 or ERR_MEM.
int32_t takePictureShape(Display& d, const gfx::BGPic* bgpic);

// ChangeDisplaySize: the display shows `scaled` (the shown picture at the
// new size, with its mask and alpha channel). The display's own BGPic takes
// the planes itself; a BGPic of the script's stays as it is and is no longer
// shown: the display makes a scaled copy (automatic handle, freed with the
// display) and shows that, with the layers it showed.
int32_t showScaledPlanes(Display& d, gfx::ResultPlanes scaled);

// A display that makes its picture from its fill settings also makes a
// BGPic record of it, which it shows: number 1 for display 1 of the
// start-up (an existing BGPic 1 is replaced), else an automatic handle.
// Returns 0 or ERR_MEM.
int32_t makeOwnBGPic(Display& d, bool numberOne);
// After a new fill: the display's own record takes the new picture.
int32_t refreshOwnBGPic(Display& d);
// When the display is freed: its own record goes too, unless the script
// freed it already.
void freeOwnBGPic(Display& d);

// Installs the BGPic library's displayShows hook.
void installShownBGPicHooks();

}  // namespace disp
