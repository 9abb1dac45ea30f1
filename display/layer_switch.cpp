// Layer operations for other subsystems that work without a script call.
#include "display/layer_switch.h"

#include "display/display.h"
#include "display/layer.h"
#include "display/layer_redraw.h"

namespace disp {

void setLayersEnabled(Display& d, bool on) {
    if (d.layersEnabled == on) return;
    d.layersEnabled = on;
    linkOutput(d);
    if (on) {
        recomposeDisplay(d);
    } else {
        // The layer lists stay; the window shows the background alone.
        invalidateLayers(d, {0, 0, d.bgpicWidth(), d.bgpicHeight()});
    }
}

bool removeNewestLayer(Display& d, int32_t type) {
    LayerStack& stack = layerTargetStack(d);
    for (int32_t i = stack.count(); i >= 1; --i) {
        Layer* l = stack.layers[i - 1].get();
        if (l->type != type || l->asyncUsers > 0) continue;
        Rect box = l->hidden ? Rect{} : boundingBox(*l);
        removeLayer(stack, l);
        invalidateLayers(d, box);
        return true;
    }
    return false;
}

}  // namespace disp
