// Double buffering (drawing buffer, back buffer, dirty list) and refresh
// batching.
#include "display/double_buffer.h"

#include <algorithm>

#include "base/error_codes.h"
#include "display/display_window.h"
#include "graphics/blit.h"
#include "graphics/output.h"
#include "platform/backend.h"

namespace disp {


// Switches a display in and out of double buffering, shows its frames and batches window
// refreshes. beginDoubleBuffer allocates both buffers before it changes the display, so ERR_MEM
// leaves it as it was. flip brings the drawing buffer to the back buffer, whole or by dirty
// rectangles, and presents that; endDoubleBuffer copies the drawing buffer into background and
// front before freeing it. beginRefresh sets a mode that holds window refreshes back until
// endRefresh repaints everything.
int32_t beginDoubleBuffer(Display& d, bool hardware) {
    if (int32_t err = gfx::displayOnlyRefusal()) return err;
    if (d.doubleBuffer) return ERR_ENDDOUBLEBUFFER;
    if (d.layersEnabled) return ERR_LAYERSOFF;
    if (d.refreshMode) return ERR_BEGINREFRESH;
    if (d.sprites > 0) return ERR_NOSPRITES;
    if (pictureHasShape(d)) return ERR_DBTRANSWIN;
    if (d.videosAttached > 0) return ERR_VIDATTACHED;
    bool scaled = d.autoscale && d.scale.width > 0;
    // Only the back buffer takes the scale size; the drawing buffer keeps the picture's own size.
    auto back = gfx::AllocBitmap(scaled ? d.scale.width : d.bgpicWidth(), scaled ? d.scale.height : d.bgpicHeight(),
                                 d.front->format);
    auto draw = gfx::AllocBitmap(d.bgpicWidth(), d.bgpicHeight(), d.front->format);
    if (!back || !draw) return ERR_MEM;
    d.backBuffer = std::move(back);
    d.drawBuffer = std::move(draw);
    // The platform has no display memory apart from ours: a hardware
    // drawing buffer is an ordinary one.
    d.hardwareDoubleBuffer = hardware;
    d.dirty.reset();
    d.dirty.rects.reserve(DirtyList::kCapacity);
    d.doubleBuffer = true;
    linkOutput(d);
    return ERR_NONE;
}

int32_t endDoubleBuffer(Display& d) {
    if (!d.doubleBuffer) return ERR_NODOUBLEBUFFER;
    const gfx::Bitmap& draw = *d.drawBuffer;
    gfx::BLTBITMAP(&draw, 0, 0, d.background.get(), 0, 0, draw.width, draw.height);
    gfx::BLTBITMAP(&draw, 0, 0, d.front.get(), 0, 0, draw.width, draw.height);
    d.backBuffer.reset();
    d.drawBuffer.reset();
    // Cleared before refreshWholeWindow, which then picks the front buffer and scales it if
    // needed.
    d.doubleBuffer = d.hardwareDoubleBuffer = false;
    d.dirty.reset();
    linkOutput(d);
    refreshWholeWindow(d);
    return ERR_NONE;
}

int32_t flip(Display& d, bool sync) {
    if (!d.doubleBuffer) return ERR_NODOUBLEBUFFER;
    gfx::Bitmap& draw = *d.drawBuffer;
    gfx::Bitmap& back = *d.backBuffer;
    const bool scaled = d.autoscale && d.scale.width > 0;
    // Dirty rectangles are in drawing buffer coordinates, which do not fit a scaled back buffer,
    // so scaling shows the whole frame.
    const bool whole = scaled || d.dirty.full();
    if (scaled) {
        scaleInto(draw, back, d.smooth);
    } else if (d.dirty.full()) {
        gfx::BLTBITMAP(&draw, 0, 0, &back, 0, 0, draw.width, draw.height);
    } else {
        mergeDirtyRects(d.dirty.rects);
        for (gfx::EdgeRect& r : d.dirty.rects) {
            // Tested before clipping, which can overwrite the marker in left.
            if (r.left == DirtyList::kDeletedEdge) continue;
            r.left = std::max(r.left, 0);
            r.top = std::max(r.top, 0);
            r.right = std::min(r.right, draw.width - 1);
            r.bottom = std::min(r.bottom, draw.height - 1);
            if (r.left > r.right || r.top > r.bottom) {
                // Reusing the marker makes the presenting loop below skip rectangles that lie
                // wholly outside.
                r.left = DirtyList::kDeletedEdge;
                continue;
            }
            gfx::BLTBITMAP(&draw, r.left, r.top, &back, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
        }
    }
    // Waits after the copying, so that only the presenting is left to do once the frame comes.
    if (sync) d.pacer.vwait(platform::activeBackend().window());
    if (whole) {
        presentBitmap(d, back, {0, 0, back.width - 1, back.height - 1});
    } else {
        for (const gfx::EdgeRect& r : d.dirty.rects)
            if (r.left != DirtyList::kDeletedEdge) presentBitmap(d, back, r);
    }
    d.dirty.reset();
    return ERR_NONE;
}

int32_t beginRefresh(Display& d, bool force) {
    if (int32_t err = gfx::displayOnlyRefusal()) return err;
    // An unscaled display without force reports success but stays out of the mode, and the
    // matching endRefresh then does nothing.
    if (!(d.autoscale && d.scale.width > 0) && !force) return ERR_NONE;
    if (d.refreshMode) return ERR_WRONGUSAGE;
    d.refreshMode = true;
    return ERR_NONE;
}

void endRefresh(Display& d) {
    if (!d.refreshMode) return;
    d.refreshMode = false;
    refreshWholeWindow(d);
}

}  // namespace disp
