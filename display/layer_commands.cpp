// Handlers of the layers library: switching layers, making, removing,
// ordering, naming and finding layers, Undo and DumpLayers.
#include <cinttypes>
#include <cstdio>

#include "base/error_codes.h"
#include "display/layer_content.h"
#include "display/layer_handlers.h"
#include "display/layer_redraw.h"
#include "display/layer_scale.h"
#include "display/layer_switch.h"
#include "framework/args.h"
#include "graphics/blit.h"
#include "graphics/brush_handlers.h"
#include "graphics/output.h"
#include "graphics/output_select.h"
#include "graphics/transform.h"

namespace disp {
namespace {

// A group may name many layers; one call removes at most this many.
constexpr size_t kMaxRemovePerCall = 256;

// Carries out the script commands that make, remove, reorder, find and list layers. Most handlers
// follow one path: check the argument count, get the display, pick its target stack, address the
// layers, change them and invalidate the area they cover. Errors leave in two ways, raised at once
// by the check functions or returned as a code by the handler. Layers are owned by their stack
// through unique pointers, so the raw pointers gathered by addressing stay good while layers are
// reordered, but not once they are removed.
const char* layerTypeName(int32_t type) {
    switch (type) {
    case LT_BRUSH: return "BRUSH";
    case LT_ANIM: return "ANIM";
    case LT_TEXTOBJECT: return "TEXTOBJECT";
    case LT_TEXTOUT: return "TEXTOUT";
    case LT_PRINT: return "PRINT";
    case LT_BRUSHPART: return "BRUSHPART";
    case LT_BGPICPART: return "BGPICPART";
    case LT_BOX: return "BOX";
    case LT_CIRCLE: return "CIRCLE";
    case LT_ELLIPSE: return "ELLIPSE";
    case LT_LINE: return "LINE";
    case LT_PLOT: return "PLOT";
    case LT_POLYGON: return "POLYGON";
    case LT_ARC: return "ARC";
    case LT_VECTORPATH: return "VECTORPATH";
    case LT_VIDEO: return "VIDEO";
    default: return "UNKNOWN";
    }
}

// The layer gets a private copy of what it shows, so that drawing into it
// changes no object.
int32_t ownPicture(Layer& l) {
    // A layer that already shows its own brush keeps it, so selecting it again does not lose what
    // was drawn before.
    if (l.ownBrush && l.source == &l.ownBrush->header) return ERR_NONE;
    SourcePlanes sp;
    if (!sourcePlanesOf(l, sp)) return ERR_WRONGUSAGE;
    gfx::ResultPlanes copy;
    // Only the shown part is copied, so a layer showing part of a picture gets a brush of just
    // that size.
    if (int32_t err = gfx::cropPlanes(sp.view, sp.x, sp.y, sp.width, sp.height, copy)) return err;
    auto own = std::make_unique<gfx::Brush>();
    own->bitmap = std::move(copy.bitmap);
    own->mask = std::move(copy.mask);
    own->alpha = std::move(copy.alpha);
    own->width = own->bitmap->width;
    own->height = own->bitmap->height;
    own->header.type = fw::OT_BRUSH;
    own->header.handle = own.get();
    // Taken before the brush is moved into the layer below. The move hands over the pointer and
    // leaves the brush at its address, so this header and the handle stay valid.
    fw::ObjectHeader* header = &own->header;
    int32_t keepId = l.sourceId;
    setLayerSource(l, header);
    l.ownBrush = std::move(own);
    // The id from before the copy is put back, so DumpLayers goes on listing it.
    l.sourceId = keepId;
    return ERR_NONE;
}

Display& checkSwitchableDisplay(VmState* L) {
    Display* d = currentDisplay();
    if (!d) fw::raiseError(L, ERR_FINDDISPLAY);
    if (d->asyncDrawObjects > 0) fw::raiseError(L, ERR_LAYERSWITCH);
    // Layers cannot be switched while drawing goes to anything other than this display.
    if (gfx::currentOutput() != &d->output) fw::raiseError(L, ERR_LAYERSON);
    return *d;
}

// Works in two passes: the whole list is checked for layers in asynchronous use before the first
// one goes, so a refusal leaves the stack as it was.
void removeLayers(VmState* L, Display& d, LayerStack& stack, const std::vector<Layer*>& layers) {
    // 256 layers are accepted and 257 refused, before any is touched.
    if (layers.size() > kMaxRemovePerCall) fw::raiseError(L, ERR_INTERNAL);
    for (Layer* l : layers)
        if (l->asyncUsers > 0) fw::raiseError(L, ERR_REMADLAYER);
    LayerBatch batch;
    for (Layer* l : layers) {
        // The box has to be read before the removal, which deletes the layer. A hidden layer
        // covers nothing on screen and gives an empty box.
        Rect box = l->hidden ? Rect{} : boundingBox(*l);
        removeLayer(stack, l);
        invalidateLayers(d, box);
    }
}

void setHidden(VmState* L, bool hidden) {
    fw::checkArgCount(L, 1, 1);
    Display& d = checkLayerDisplay(L);
    LayerStack& stack = layerTargetStack(d);
    LayerBatch batch;
    for (Layer* l : checkLayers(L, 1, stack)) {
        // Layers already in the wanted state are skipped and cause no redraw.
        if (l->hidden == hidden) continue;
        l->hidden = hidden;
        // The box is needed in both directions: showing draws the layer there, hiding uncovers
        // what lies beneath.
        invalidateLayers(d, boundingBox(*l));
    }
}

void reorder(Display& d, LayerStack& stack, Layer& l, int32_t position) {
    if (stack.positionOf(&l) == position) return;
    moveLayer(stack, &l, position);
    // A new stack position leaves the layer's rectangle alone, so the box taken after the move
    // covers all that changes.
    if (!l.hidden) invalidateLayers(d, boundingBox(l));
}

}  // namespace

int cmdEnableLayers(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    Display& d = checkSwitchableDisplay(L);
    if (d.doubleBuffer) return ERR_ENDDOUBLEBUFFER;
    if (d.sprites > 0) return ERR_NOSPRITES;
    setLayersEnabled(d, true);
    return 0;
}

int cmdDisableLayers(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    Display& d = checkSwitchableDisplay(L);
    // Layers must stay on while the display scales them.
    if (d.layerScale) return ERR_NODISLAYERS;
    setLayersEnabled(d, false);
    return 0;
}

int cmdInsertLayer(VmState* L) {
    fw::checkArgCount(L, 5, 6);
    Display& d = checkLayerDisplay(L);
    int32_t position = fw::checkInteger(L, 1);
    int32_t type = fw::checkInteger(L, 2);
    std::unique_ptr<Layer> layer;
    if (type == LT_BRUSH) {
        gfx::Brush& brush = gfx::checkBrush(L, 3);
        if (brush.transformedVector) return ERR_TFVBRUSH;
        layer = std::make_unique<Layer>();
        layer->type = LT_BRUSH;
        // The layer points at the brush record itself and makes no copy here; ownPicture makes one
        // when the layer is selected for drawing.
        layer->source = &brush.header;
        layer->sourceId = brush.header.id;
        // These three record what Undo looks for: the type, and the id or handle of the object.
        layer->undoType = LT_BRUSH;
        layer->undoId = brush.header.id;
        layer->undoHandle = brush.header.handle;
        layer->state.x = fw::checkInteger(L, 4);
        layer->state.y = fw::checkInteger(L, 5);
    } else if (ObjectLayerMaker make = objectLayerMaker(type)) {
        // Text objects: their library makes the layer, as DisplayTextObject does.
        int32_t x = fw::checkInteger(L, 4), y = fw::checkInteger(L, 5);
        layer = make(L, 3, x, y);
    } else if (type == LT_ANIM) {
        fw::raiseError(L, ERR_FINDANIM);  // anims are not built yet
    } else if (type == LT_TEXTOBJECT) {
        fw::raiseError(L, ERR_FINDTEXTOBJECT);  // no text library registered
    } else {
        return ERR_WRONGUSAGE;
    }
    layer->hidden = fw::optFlag(L, 6, false);
    // Tested after the layer is made, so errors in the other arguments are reported first. The
    // unique pointer frees the layer on this return.
    if (position < 0) return ERR_INVINSERT;
    LayerStack& stack = layerTargetStack(d);
    raiseIfError(L, addLayer(d, stack, std::move(layer), position));
    return 0;
}

int cmdCreateLayer(VmState* L) {
    fw::checkArgCount(L, 4, 5);
    Display& d = checkLayerDisplay(L);
    int32_t x = fw::checkInteger(L, 1), y = fw::checkInteger(L, 2);
    int32_t w = fw::checkInteger(L, 3), h = fw::checkInteger(L, 4);
    // A fifth argument that is not a table is ignored, and the defaults below apply.
    bool hasOptions = fw::hasArg(L, 5) && vm::vmType(L, 5) == vm::VT_TABLE;
    uint32_t color = 0;
    bool mask = false, alpha = false, clear = false;
    int32_t frames = 0;
    if (hasOptions) {
        double c;
        if (fw::getNumberField(L, 5, "color", c)) color = static_cast<uint32_t>(c);
        fw::getBoolField(L, 5, "mask", mask);
        fw::getBoolField(L, 5, "alphachannel", alpha);
        fw::getBoolField(L, 5, "clear", clear);
        fw::getIntField(L, 5, "frames", frames);
    }
    // A layer picture carries at most one of mask and alpha channel, so asking for both is
    // refused.
    if ((mask && alpha) || frames < 0) return ERR_WRONGUSAGE;
    if (frames > 0) return ERR_FINDANIM;  // anim layers come with anims
    auto brush = std::make_unique<gfx::Brush>();
    raiseIfError(L, gfx::makeBrush(*brush, w, h));
    // Only the low 24 bits reach the bitmap: 0x80FF0000 fills with 0xFF0000.
    gfx::fillBitmap(*brush->bitmap, color & 0xFFFFFF);
    if (mask) {
        brush->mask = gfx::AllocMask(w, h, clear);
        if (!brush->mask) return ERR_MEM;
        // Without clear, each bit of the mask is set, row padding included. Widening to size_t
        // before multiplying keeps the byte count from overflowing 32 bits.
        if (!clear) std::fill_n(brush->mask->rows, size_t(brush->mask->bytesPerRow) * h, uint8_t{0xFF});
    } else if (alpha) {
        brush->alpha = gfx::AllocAlphaChannel(w, h, clear);
        if (!brush->alpha) return ERR_MEM;
        if (!clear) std::fill_n(brush->alpha->rows, size_t(brush->alpha->bytesPerRow) * h, uint8_t{255});
    }
    brush->header.type = fw::OT_BRUSH;
    brush->header.handle = brush.get();
    auto layer = std::make_unique<Layer>();
    layer->type = LT_BRUSH;
    // The source pointer must be taken before the next line, which leaves the local brush pointer
    // null.
    layer->source = &brush->header;
    layer->ownBrush = std::move(brush);
    // Only the type is recorded here. There is no public object behind this brush, so the undo id
    // and handle keep their defaults of 0 and null.
    layer->undoType = LT_BRUSH;
    layer->state.x = x;
    layer->state.y = y;
    LayerStack& stack = layerTargetStack(d);
    InsertOptions opts;
    // The options are written to the layer while it is still held here, before addLayer puts it in
    // the stack.
    if (hasOptions) readInsertOptions(L, 5, stack, *layer, opts);
    raiseIfError(L, addLayer(d, stack, std::move(layer), opts.position));
    return 0;
}

int cmdRemoveLayer(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Display& d = checkLayerDisplay(L);
    LayerStack& stack = layerTargetStack(d);
    removeLayers(L, d, stack, checkLayers(L, 1, stack));
    return 0;
}

int cmdFreeLayers(VmState* L) {
    fw::checkArgCount(L, 0, 1);
    Display& d = checkLayerDisplay(L);
    bool all = fw::optFlag(L, 1, false);
    LayerStack& stack = layerTargetStack(d);
    for (auto& l : stack.layers)
        if (l->asyncUsers > 0) return ERR_REMADLAYER;
    if (all)
        for (LayerStack* other : allStacks())
            if (other != &stack)
                while (!other->layers.empty()) removeLayer(*other, other->layers.back().get());
    // An empty target stack needs no redraw, even when other stacks were emptied above.
    if (stack.layers.empty()) return 0;
    while (!stack.layers.empty()) removeLayer(stack, stack.layers.back().get());
    // One invalidation of the whole BGPic stands in for a box per layer.
    invalidateLayers(d, {0, 0, d.bgpicWidth(), d.bgpicHeight()});
    return 0;
}

int cmdShowLayer(VmState* L) {
    setHidden(L, false);
    return 0;
}

int cmdHideLayer(VmState* L) {
    setHidden(L, true);
    return 0;
}

int cmdLayerToFront(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Display& d = checkLayerDisplay(L);
    LayerStack& stack = layerTargetStack(d);
    LayerBatch batch;
    // Moving the members to the top in stack order keeps their order. With A and C of A B C D, the
    // stack becomes B C D A and then B D A C.
    for (Layer* l : checkLayers(L, 1, stack)) reorder(d, stack, *l, stack.count());
    return 0;
}

int cmdLayerToBack(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Display& d = checkLayerDisplay(L);
    LayerStack& stack = layerTargetStack(d);
    LayerBatch batch;
    // The list is walked backwards below. With B and D of A B C D, the stack becomes D A B C and
    // then B D A C, so B stays beneath D.
    std::vector<Layer*> layers = checkLayers(L, 1, stack);
    // A group keeps its order at the bottom.
    for (size_t i = layers.size(); i-- > 0;) reorder(d, stack, *layers[i], 1);
    return 0;
}

int cmdSwapLayers(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    Display& d = checkLayerDisplay(L);
    LayerStack& stack = layerTargetStack(d);
    Layer& a = checkOneLayer(L, 1, stack);
    Layer& b = checkOneLayer(L, 2, stack);
    if (&a == &b) return ERR_WRONGUSAGE;
    swapLayers(stack, &a, &b);
    LayerBatch batch;
    // The swap changes neither rectangle, so the two boxes can be read after it.
    if (!a.hidden) invalidateLayers(d, boundingBox(a));
    if (!b.hidden) invalidateLayers(d, boundingBox(b));
    return 0;
}

int cmdSetLayerZPos(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    Display& d = checkLayerDisplay(L);
    LayerStack& stack = layerTargetStack(d);
    Layer& l = checkOneLayer(L, 1, stack);
    int32_t position = fw::checkInteger(L, 2);
    // Zero and positions past the top both mean the top: in a stack of 5, a 9 becomes 5.
    if (position == 0 || position > stack.count()) position = stack.count();
    // The comparison comes after that adjustment, so sending the top layer to the top is an error
    // too, not a silent no-op.
    if (position < 0 || position == stack.positionOf(&l)) return ERR_WRONGUSAGE;
    reorder(d, stack, l, position);
    return 0;
}

int cmdSetLayerName(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    Display& d = checkLayerDisplay(L);
    Layer& l = checkOneLayer(L, 1, layerTargetStack(d));
    l.name = fw::checkStringView(L, 2);
    return 0;
}

int cmdLayerExists(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Display& d = checkLayerDisplay(L);
    LayerStack& stack = layerTargetStack(d);
    std::vector<Layer*> found;
    int type = vm::vmType(L, 1);
    int32_t err = ERR_STRORNUM;
    if (type == vm::VT_NUMBER) err = addressByPosition(stack, static_cast<int64_t>(vm::vmToNumber(L, 1)), found);
    else if (type == vm::VT_STRING) err = addressByName(stack, fw::checkStringView(L, 1), found);
    else fw::raiseErrorNumber(L, ERR_STRORNUM, 1);
    // A failed lookup becomes false here, where checkLayers would raise it. Only an argument that
    // is neither number nor string is an error.
    vm::vmPushBoolean(L, err == ERR_NONE);
    return 1;
}

int cmdSelectLayer(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    Display& d = checkLayerDisplay(L);
    Layer& l = checkOneLayer(L, 1, layerTargetStack(d));
    // A nonzero second argument is accepted for anim layers only.
    if (fw::optInteger(L, 2, 0) != 0 && l.type != LT_ANIM) return ERR_NOANMLAYER;
    // This has to succeed first, because the return below uses the layer's own brush without
    // testing it.
    raiseIfError(L, ownPicture(l));
    // Drawing into a layer changes its colours only; its mask and alpha
    // channel keep the shape it shows.
    return gfx::selectLayerPlanes(&l, *l.ownBrush->bitmap);
}

int cmdGetLayerAtPos(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    Display& d = checkLayerDisplay(L);
    // The point comes in BGPic coordinates; on a display that scales layers
    // it is scaled and tested against the placed rectangles as shown.
    double x = fw::checkNumber(L, 1), y = fw::checkNumber(L, 2);
    LayerStack& stack = layerTargetStack(d);
    // The factors apply only when the target is the stack this display shows; another BGPic's
    // layers are tested in plain BGPic coordinates.
    const bool shown = &stack == &displayStack(d);
    if (shown) {
        // With a factor of 2 a point at x 50 is tested at 100, the scale in which the display
        // view's rectangle is given.
        x *= d.layerScaleX;
        y *= d.layerScaleY;
    }
    // Searched from the top down, so the first hit is the topmost layer at the point.
    for (int32_t i = stack.count(); i >= 1; --i) {
        LayerView v = scriptView(*stack.layers[i - 1]);
        if (shown) displayView(*stack.layers[i - 1], d, v);
        const Rect& p = v.state->placed;
        // The far edges are excluded: x 10 with width 20 takes 10 up to, but not including, 30.
        // Adding in double avoids int32 overflow. Only the rectangle counts, not the mask or alpha
        // channel.
        if (x >= p.x && y >= p.y && x < double(p.x) + p.width && y < double(p.y) + p.height) {
            vm::vmPushNumber(L, i);
            const std::string& name = stack.layers[i - 1]->name;
            vm::vmPushBytes(L, name.data(), name.size());
            return 2;
        }
    }
    // A miss still returns two values, position 0 and an empty name.
    vm::vmPushNumber(L, 0);
    vm::vmPushString(L, "");
    return 2;
}

int cmdUndo(VmState* L) {
    fw::checkArgCount(L, 1, 4);
    Display& d = checkLayerDisplay(L);
    int32_t type = fw::checkInteger(L, 1);
    // A missing or nil id matches any object of the given type.
    bool anyId = !fw::hasArg(L, 2) || vm::vmType(L, 2) == vm::VT_NIL;
    fw::ObjectRef ref = anyId ? fw::ObjectRef{} : fw::readObjectRef(L, 2);
    int32_t level = fw::optInteger(L, 3, 1);
    // The effect argument is accepted; transitions come with their library.
    if (level < 1) return ERR_WRONGUSAGE;
    LayerStack& stack = layerTargetStack(d);
    int32_t seen = 0;
    for (int32_t i = stack.count(); i >= 1; --i) {
        Layer* l = stack.layers[i - 1].get();
        if (l->undoType != type) continue;
        // A reference that carries a handle is compared by handle, any other by id.
        if (!anyId && (ref.handle ? l->undoHandle != ref.handle : l->undoId != ref.id)) continue;
        // Matches are counted from the top, so level 2 passes over the topmost one and removes the
        // next. With fewer matches than the level nothing is removed and the command still
        // succeeds.
        if (++seen < level) continue;
        // The loop must end here, as the removal shifts the stack and deletes the layer.
        removeLayers(L, d, stack, {l});
        return 0;
    }
    return 0;
}

namespace {

// Anim layers do not exist yet: the layer is checked, then every layer is
// "not an anim layer".
int refuseAnimFrameCommand(VmState* L, int32_t minArgs, int32_t maxArgs) {
    fw::checkArgCount(L, minArgs, maxArgs);
    Display& d = checkLayerDisplay(L);
    // Called only for its errors, so a layer that does not exist is reported as such before the
    // anim error.
    checkOneLayer(L, 1, layerTargetStack(d));
    return ERR_NOANMLAYER;
}

}  // namespace

int cmdModifyLayerFrames(VmState* L) { return refuseAnimFrameCommand(L, 2, 3); }

int cmdNextFrame(VmState* L) { return refuseAnimFrameCommand(L, 1, 4); }

int cmdDumpLayers(VmState* L) {
    fw::checkArgCount(L, 0, 1);
    Display& d = checkLayerDisplay(L);
    int32_t state = fw::optInteger(L, 1, 0);
    if (state < 0 || state > 2) return ERR_WRONGUSAGE;
    LayerStack& stack = layerTargetStack(d);
    // Script and logical coordinates are the BGPic's (one record); the
    // display state differs only on a display that scales layers.
    const bool displayState = state == 2 && &stack == &displayStack(d);
    char line[1024];
    std::snprintf(line, sizeof line, "LAYER SYSTEM INFO - BGPIC: %d (%p)\nsizeof(lvLayer): %d\nLayers: %d\n", stack.bgpicId,
                  stack.bgpicHandle, kLayerRecordSize, stack.count());
    std::string text = line;
    for (int32_t i = 0; i < stack.count(); ++i) {
        Layer& l = *stack.layers[i];
        LayerView v = scriptView(l);
        if (displayState) displayView(l, d, v);
        const LayerState& s = *v.state;
        // In each pair the requested value comes first and the placed one follows in parentheses.
        // Output is bounded by the buffer, so a very long name shortens the line instead of
        // overrunning it.
        std::snprintf(line, sizeof line,
                      "(%d) %s #%d (%p / \"%s\") - X: %d (%d) - Y: %d (%d) - Width: %d (%d) - Height: %d (%d) - Visible: %d\n",
                      i + 1, layerTypeName(l.type), l.sourceId, static_cast<void*>(l.source), l.name.c_str(), s.x,
                      s.placed.x, s.y, s.placed.y, s.width, s.placed.width, s.height, s.placed.height, l.hidden ? 0 : 1);
        text += line;
    }
    gfx::writeDiagnostic(text);
    return 0;
}

}  // namespace disp
