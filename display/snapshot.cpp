// Snapshots of displays, windows and the screen.
#include "display/snapshot.h"

#include "base/error_codes.h"
#include "graphics/blit.h"
#include "graphics/pixel_format.h"
#include "platform/backend.h"

namespace disp {

// Turns pixels from the window system, or a display's own buffer, into a bitmap that the caller
// owns. takeSnapshot picks the source by type: window and desktop grabs fill a GrabbedPixels that
// bitmapFromGrab converts pixel by pixel, while a display snapshot is blitted from bitmap to
// bitmap and returns early. The early error returns leave `out` as it was.
std::unique_ptr<gfx::Bitmap> bitmapFromGrab(const platform::GrabbedPixels& grab) {
    if (grab.width < 1 || grab.height < 1 ||
        grab.pixels.size() < static_cast<size_t>(grab.width) * static_cast<size_t>(grab.height))
        return nullptr;
    auto b = gfx::AllocBitmap(grab.width, grab.height);
    if (!b) return nullptr;
    for (int32_t y = 0; y < grab.height; ++y) {
        uint8_t* row = b->row(y);
        // Source rows follow each other without padding: in a grab 4 pixels wide, row 2 starts at
        // element 8.
        const uint32_t* from = grab.pixels.data() + static_cast<size_t>(y) * grab.width;
        for (int32_t x = 0; x < grab.width; ++x)
            gfx::storePixel(row + static_cast<size_t>(x) * b->bytesPerPixel, b->bytesPerPixel,
                            gfx::ColorToPixel(b->format, from[x] & 0xFFFFFF));
    }
    return b;
}

int32_t takeSnapshot(Display* d, int32_t type, std::unique_ptr<gfx::Bitmap>& out) {
    platform::WindowSystem& windows = platform::activeBackend().window();
    platform::GrabbedPixels grab;
    switch (type) {
    case SNAPWINDOW:
        if (!d || d->state != DISPSTATE_OPEN || !d->window) return ERR_CLOSEDDISPDRAW;
        if (!windows.grabWindow(d->window, grab)) return ERR_SCREEN;
        break;
    case SNAPDISPLAY: {
        if (!d) return ERR_FINDDISPLAY;
        const gfx::Bitmap* from = d->doubleBuffer && d->backBuffer ? d->backBuffer.get() : d->front.get();
        if (!from) return ERR_FINDDISPLAY;
        auto copy = gfx::AllocBitmap(from->width, from->height, from->format);
        if (!copy) return ERR_MEM;
        gfx::BLTBITMAP(from, 0, 0, copy.get(), 0, 0, from->width, from->height);
        out = std::move(copy);
        return ERR_NONE;
    }
    case SNAPDESKTOP:
        if (!windows.grabScreen(grab)) return ERR_SCREEN;
        break;
    default:
        return ERR_WRONGUSAGE;
    }
    out = bitmapFromGrab(grab);
    // A null bitmap is reported as ERR_MEM, whether the allocation failed or the grab held fewer
    // pixels than its size needs.
    return out ? ERR_NONE : ERR_MEM;
}

}  // namespace disp
