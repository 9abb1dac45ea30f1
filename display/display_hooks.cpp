// SAFEBLT's display steps.
#include "display/display_hooks.h"

#include "display/display.h"
#include "display/display_window.h"
#include "display/layer_redraw.h"
#include "graphics/blit.h"

namespace disp {
namespace {

Display* displayOf(gfx::OutputDevice& out) {
    return out.kind == gfx::OUTPUT_DISPLAY ? static_cast<Display*>(out.owner) : nullptr;
}

// Without layers the front buffer is the background buffer; the layer
// redraw composes over it when layers are on.
void redraw(gfx::OutputDevice& out, const gfx::EdgeRect& r, gfx::RedrawPart part) {
    Display* d = displayOf(out);
    if (!d || d->doubleBuffer || part == gfx::RedrawPart::SpritesOnly) return;
    if (!d->background || !d->front) {
        gfx::writeDiagnostic("ERROR! REDRAW CALLED WITHOUT DSTBM\n");
        return;
    }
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
    if (d.front && !d.doubleBuffer) redraw(d.output, {0, 0, d.front->width - 1, d.front->height - 1}, gfx::RedrawPart::All);
    refreshWholeWindow(d);
}

void installBlitHooks() {
    gfx::BlitHooks hooks = gfx::blitHooks();
    hooks.redraw = redraw;
    hooks.refresh = refresh;
    gfx::setBlitHooks(hooks);
}

}  // namespace disp
