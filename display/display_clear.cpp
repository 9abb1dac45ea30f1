// Cls on a display.
#include "display/display_clear.h"

#include "base/error_codes.h"
#include "display/display.h"
#include "display/display_hooks.h"
#include "display/display_window.h"
#include "display/layer.h"
#include "display/layer_redraw.h"
#include "graphics/blit.h"
#include "graphics/draw_state.h"

namespace disp {

int32_t clearDisplayOutput(gfx::OutputDevice& output) {
    if (output.kind != gfx::OUTPUT_DISPLAY || !output.owner) return ERR_NONE;
    Display& d = *static_cast<Display*>(output.owner);
    if (!d.picture) return ERR_NONE;
    if (d.layersEnabled) {
        // With layers the drawing is in the layers: they all go, none of
        // them while an async draw object still uses it.
        LayerStack& stack = displayStack(d);
        for (const auto& layer : stack.layers)
            if (layer->asyncUsers > 0) return ERR_REMADLAYER;
        while (!stack.layers.empty()) removeLayer(stack, stack.layers.back().get());
        redrawDisplay(d);
        return ERR_NONE;
    }
    const gfx::Bitmap& picture = *d.picture;
    const gfx::EdgeRect whole{0, 0, picture.width - 1, picture.height - 1};
    if (d.doubleBuffer) {
        gfx::BLTBITMAP(&picture, 0, 0, d.drawBuffer.get(), 0, 0, picture.width, picture.height);
        d.dirty.add(whole);
        return ERR_NONE;
    }
    // Without layers the front buffer is the background.
    gfx::BLTBITMAP(&picture, 0, 0, d.background.get(), 0, 0, picture.width, picture.height);
    gfx::BLTBITMAP(&picture, 0, 0, d.front.get(), 0, 0, picture.width, picture.height);
    refreshWindow(d, *d.front, whole);
    return ERR_NONE;
}

void installClearHook() {
    gfx::DrawHooks hooks = gfx::drawHooks();
    hooks.clearDisplay = clearDisplayOutput;
    gfx::setDrawHooks(hooks);
}

}  // namespace disp
