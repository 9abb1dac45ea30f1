// SAFEBLT's display steps.
#include "display/display_hooks.h"

#include "display/display.h"
#include "display/display_window.h"
#include "display/layer_redraw.h"
#include "display/layer_scale.h"
#include "graphics/blit.h"

namespace disp {
namespace {

Display* displayOf(gfx::OutputDevice& out) {
    return out.kind == gfx::OUTPUT_DISPLAY ? static_cast<Display*>(out.owner) : nullptr;
}

// SAFEBLT's rectangles are in the output's (BGPic) coordinates; the buffers
// of a display that scales layers are larger.
gfx::EdgeRect inBuffers(const Display& d, const gfx::EdgeRect& r) {
    if (!scalesLayers(d)) return r;
    Rect s = toDisplayRect(d, {r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1});
    s = intersect(s, {0, 0, d.front->width, d.front->height});
    return {s.x, s.y, s.x + s.width - 1, s.y + s.height - 1};
}

// Without layers the front buffer is the background buffer; the layer
// redraw composes over it when layers are on.
void redraw(gfx::OutputDevice& out, const gfx::EdgeRect& area, gfx::RedrawPart part) {
    Display* d = displayOf(out);
    if (!d || d->doubleBuffer || part == gfx::RedrawPart::SpritesOnly) return;
    if (!d->background || !d->front) {
        gfx::writeDiagnostic("ERROR! REDRAW CALLED WITHOUT DSTBM\n");
        return;
    }
    const gfx::EdgeRect r = inBuffers(*d, area);
    if (d->layersEnabled) {
        uint32_t flags = REDRAW_DISPLAYBUFFER;
        if (part == gfx::RedrawPart::WithoutSprites) flags |= REDRAW_NOSPRITES;
        REDRAW(d, &displayStack(*d), d->front.get(), r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, flags);
        return;
    }
    gfx::BLTBITMAP(d->background.get(), r.left, r.top, d->front.get(), r.left, r.top, r.right - r.left + 1,
                   r.bottom - r.top + 1);
}

void refresh(gfx::OutputDevice& out, gfx::Bitmap& from, const gfx::EdgeRect& r) {
    Display* d = displayOf(out);
    if (!d) return;
    if (d->doubleBuffer) {
        d->dirty.add(r);
        return;
    }
    if (d->canvas && &from == d->canvas.get()) {
        // Scaled whole, so that the background keeps the pixels a rebuild
        // would give; such blits are rare once everything is a layer.
        scaleInto(*d->canvas, *d->background, d->smooth);
        const gfx::EdgeRect s = inBuffers(*d, r);
        if (s.right < s.left || s.bottom < s.top) return;
        REDRAW(d, &displayStack(*d), d->front.get(), s.left, s.top, s.right - s.left + 1, s.bottom - s.top + 1,
               REDRAW_DISPLAYBUFFER);
        refreshWindow(*d, *d->front, s);
        return;
    }
    // A blit into the background alone (autoscale off, no layers) also
    // reaches the front buffer, which is what the window shows.
    if (&from == d->background.get() && !d->layersEnabled)
        gfx::BLTBITMAP(&from, r.left, r.top, d->front.get(), r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
    // With layers, what was drawn under them is composed with them again.
    if (&from == d->background.get() && d->layersEnabled)
        REDRAW(d, &displayStack(*d), d->front.get(), r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1,
               REDRAW_DISPLAYBUFFER);
    refreshWindow(*d, *d->front, r);
}

}  // namespace

void redrawDisplay(Display& d) {
    // The redraw hook takes the output's (BGPic) coordinates.
    if (d.front && !d.doubleBuffer) redraw(d.output, {0, 0, d.bgpicWidth() - 1, d.bgpicHeight() - 1}, gfx::RedrawPart::All);
    refreshWholeWindow(d);
}

void installBlitHooks() {
    gfx::BlitHooks hooks = gfx::blitHooks();
    hooks.redraw = redraw;
    hooks.refresh = refresh;
    gfx::setBlitHooks(hooks);
}

}  // namespace disp
