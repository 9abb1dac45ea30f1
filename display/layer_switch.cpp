// Layer operations that work without a script call.
#include "display/layer_switch.h"

#include "base/error_codes.h"

#include "display/display.h"
#include "display/layer.h"
#include "display/layer_redraw.h"

namespace disp {

void setLayersEnabled(Display& d, bool on) {
    if (d.layersEnabled == on) return;
    // Set before linkOutput and the redraw, so that both work with the new state.
    d.layersEnabled = on;
    linkOutput(d);
    if (on) {
        recomposeDisplay(d);
    } else {
        // The layer lists stay; the window shows the background alone.
        invalidateLayers(d, {0, 0, d.bgpicWidth(), d.bgpicHeight()});
    }
}

int32_t addLayer(Display& d, LayerStack& stack, std::unique_ptr<Layer> layer, int32_t position) {
    // Placed before it is inserted: on an error the stack is unchanged and the layer is freed with
    // its unique_ptr.
    if (int32_t err = placeLayer(stack, *layer)) return err;
    // The move below empties the unique_ptr, so the address is kept for the redraw.
    Layer* raw = layer.get();
    int32_t err = ERR_NONE;
    insertLayer(stack, std::move(layer), position, err);
    if (err) return err;
    if (!raw->hidden) invalidateLayers(d, boundingBox(*raw));
    return ERR_NONE;
}

bool removeNewestLayer(Display& d, int32_t type) {
    LayerStack& stack = layerTargetStack(d);
    for (int32_t i = stack.count(); i >= 1; --i) {
        Layer* l = stack.layers[i - 1].get();
        // A layer with async users is passed over, and the next older one of the type goes
        // instead.
        if (l->type != type || l->asyncUsers > 0) continue;
        Rect box = l->hidden ? Rect{} : boundingBox(*l);
        removeLayer(stack, l);
        invalidateLayers(d, box);
        return true;
    }
    return false;
}

}  // namespace disp
