// What a display shows in its window: copying buffer rectangles to the
// window (scaled when autoscaling), the margins, and the picture scaler the
// display uses for its window.
#pragma once

#include <cstdint>
#include <memory>

#include "display/display.h"

namespace disp {

// Where the picture sits inside the window (letterbox or full-screen margins).
Margins pictureOffset(const Display& d);
Margins centredMargins(int32_t outerWidth, int32_t outerHeight, int32_t width, int32_t height);

// Copies the rectangle of `from` (a buffer of the display, BGPic-sized) to
// the window. With autoscale the whole buffer is scaled into the cached
// scale-size bitmap and shown whole. Nothing happens while the window is
// not open or refresh batching defers it.
void refreshWindow(Display& d, const gfx::Bitmap& from, const gfx::EdgeRect& rect);
// The whole window: margins and the front buffer; deferred in refresh mode
// like every other refresh.
void refreshWholeWindow(Display& d);
// Shows a bitmap of the window's picture size (a double-buffer back buffer)
// whole or in one rectangle, without scaling.
void presentBitmap(Display& d, const gfx::Bitmap& from, const gfx::EdgeRect& rect);

// Scales the picture to width x height (nearest pixel, or bilinear when
// smooth) through the graphics scaler.
int32_t scalePicture(const gfx::Bitmap& from, int32_t width, int32_t height, bool smooth,
                     std::unique_ptr<gfx::Bitmap>& out);
// The same into an existing bitmap of the target size.
void scaleInto(const gfx::Bitmap& from, gfx::Bitmap& to, bool smooth);

// Window inner-area pixels to the script's (BGPic) coordinates.
void windowToDisplay(const Display& d, int& x, int& y);

// Whether the shown BGPic has a mask or alpha channel (a shaped window).
bool pictureHasShape(const Display& d);
// Gives the open window the shape of the picture's mask and alpha channel
// (at the size and place the picture is shown; full screens and pictures
// without either get a plain rectangle) and keeps the mask that limits the
// copies to the window.
void applyWindowShape(Display& d);

}  // namespace disp
