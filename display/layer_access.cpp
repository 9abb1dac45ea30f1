// The lookups that layer commands share: the display holding the layers,
// layer addressing from arguments, and redraw after a change.
#include "base/error_codes.h"
#include "display/layer_handlers.h"
#include "display/layer_redraw.h"
#include "framework/args.h"
#include "graphics/output.h"

namespace disp {

// Turns command arguments into a display and its layers, or ends the command with an error. The
// checks rely on the raise functions not returning, since the code after them uses the display
// pointer and the found layers without testing again. After a change, the last function reports
// the area to redraw.
void raiseIfError(VmState* L, int32_t err) {
    if (err) fw::raiseError(L, err);
}

Display& checkLayerDisplay(VmState* L) {
    gfx::OutputDevice* out = gfx::currentOutput();
    if (out) {
        switch (out->kind) {
        case gfx::OUTPUT_BRUSH: fw::raiseError(L, ERR_SELECTBRUSH);
        case gfx::OUTPUT_ANIM: fw::raiseError(L, ERR_SELECTANIM);
        case gfx::OUTPUT_MASK: fw::raiseError(L, ERR_SELECTMASK);
        case gfx::OUTPUT_ALPHACHANNEL: fw::raiseError(L, ERR_SELECTALPHACHANNEL);
        default: break;
        }
    }
    Display* d = currentDisplay();
    if (!d || !d->layersEnabled) fw::raiseError(L, ERR_NOLAYERS);
    return *d;
}

std::vector<Layer*> checkLayers(VmState* L, int index, LayerStack& stack) {
    std::vector<Layer*> out;
    int type = fw::hasArg(L, index) ? vm::vmType(L, index) : vm::VT_NIL;
    int32_t err = ERR_NONE;
    if (type == vm::VT_NUMBER) err = addressByPosition(stack, static_cast<int64_t>(vm::vmToNumber(L, index)), out);
    else if (type == vm::VT_STRING) err = addressByName(stack, fw::checkStringView(L, index), out);
    else fw::raiseErrorNumber(L, ERR_STRORNUM, index);
    // This error carries the text that was looked for, so it is raised ahead of the general check
    // below.
    if (err == ERR_FINDLAYER) fw::raiseErrorText(L, err, fw::checkStringView(L, index));
    raiseIfError(L, err);
    return out;
}

Layer& checkOneLayer(VmState* L, int index, LayerStack& stack) { return *checkLayers(L, index, stack).front(); }

// The caller takes the old box before changing the layer; uniting it with the new one covers both
// the place it left and the place it now fills.
void layerMoved(Display& d, const Layer& layer, const Rect& before) {
    invalidateLayers(d, unite(before, boundingBox(layer)));
}

}  // namespace disp
