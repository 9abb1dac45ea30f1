// The layer stacks of BGPics: lookup, addressing, insertion and reordering,
// the renderers of the raster content types, and release of shown objects.
#include <algorithm>
#include <map>

#include "base/error_codes.h"
#include "display/layer.h"
#include "display/layer_scale.h"
#include "framework/error_report.h"
#include "graphics/output_select.h"

namespace disp {
namespace {

// Keyed by the BGPic record (or the display, for a picture it made itself).
std::map<const void*, std::unique_ptr<LayerStack>>& stacks() {
    // Built on first use. The map holds pointers, so a stack keeps its address while other stacks
    // come and go.
    static std::map<const void*, std::unique_ptr<LayerStack>> all;
    return all;
}

bool equalFolded(std::string_view a, std::string_view b) {
    // Each character is one byte, so strings of different length cannot match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Latin-1 folding: A-Z and À-Þ except ×.
        auto fold = [](unsigned char c) -> unsigned char {
            // Capitals and small letters lie 32 apart in both ranges: 0xC0 becomes 0xE0. The
            // multiplication sign at 0xD7 is left out because 32 further on is the division sign,
            // not a letter.
            if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<unsigned char>(c + 32);
            return c;
        };
        if (fold(x) != fold(y)) return false;
    }
    return true;
}

// Stacks whose layers are being released (see dropStack).
std::vector<std::unique_ptr<LayerStack>>& draining() {
    // A list, because releasing the layers of one stack can start the dropping of another.
    static std::vector<std::unique_ptr<LayerStack>> list;
    return list;
}

std::array<LayerRenderer, kLayerTypeLimit>& renderers() {
    // Zeroed at the start, so a type without a renderer gives null. Being local to the function,
    // it exists by the time a static constructor fills it.
    static std::array<LayerRenderer, kLayerTypeLimit> table{};
    return table;
}

// The planes are borrowed from the brush and are good only as long as it keeps them. The cast
// rests on the caller: the source must be a brush.
bool wholeBrush(Layer& layer, SourcePlanes& out) {
    auto* b = reinterpret_cast<const gfx::Brush*>(layer.source);
    if (!b || !b->bitmap) return false;
    out.view = {b->bitmap.get(), b->mask.get(), b->alpha.get()};
    out.x = out.y = 0;
    out.width = b->bitmap->width;
    out.height = b->bitmap->height;
    return true;
}

// Part layers show width × height of the source from the part offsets.
bool partOf(const gfx::PlaneView& view, Layer& layer, SourcePlanes& out) {
    if (!view.bitmap) return false;
    const LayerState& s = layer.state;
    // The part is cut to the picture: offset 80 and width 50 on a source 100 wide leave x 80 and
    // width 20. A part wholly outside shows nothing.
    Rect part = intersect({s.partX, s.partY, s.partWidth, s.partHeight}, {0, 0, view.bitmap->width, view.bitmap->height});
    if (part.empty()) return false;
    out.view = view;
    out.x = part.x;
    out.y = part.y;
    out.width = part.width;
    out.height = part.height;
    return true;
}

bool brushPart(Layer& layer, SourcePlanes& out) {
    auto* b = reinterpret_cast<const gfx::Brush*>(layer.source);
    // A brush without a bitmap passes a null plane, which partOf turns down.
    return b && partOf({b->bitmap.get(), b->mask.get(), b->alpha.get()}, layer, out);
}

bool bgpicPart(Layer& layer, SourcePlanes& out) {
    auto* p = reinterpret_cast<const gfx::BGPic*>(layer.source);
    return p && partOf({p->current.bitmap.get(), p->current.mask.get(), p->current.alpha.get()}, layer, out);
}

struct BuiltinRenderers {
    BuiltinRenderers() {
        renderers()[LT_BRUSH] = wholeBrush;
        renderers()[LT_BRUSHPART] = brushPart;
        renderers()[LT_BGPICPART] = bgpicPart;
    }
} gBuiltins;

}  // namespace

Rect unite(const Rect& a, const Rect& b) {
    // An empty rectangle must not count, or its position would stretch the result: an empty one at
    // 0,0 joined with 10 × 10 at 50,50 is just the latter.
    if (a.empty()) return b;
    if (b.empty()) return a;
    int32_t l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    // Right and bottom edges are summed in 64 bits, since position plus size may exceed 32.
    int64_t r = std::max(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
    int64_t bt = std::max(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
    return {l, t, static_cast<int32_t>(r - l), static_cast<int32_t>(bt - t)};
}

Rect intersect(const Rect& a, const Rect& b) {
    int64_t l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    int64_t r = std::min(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
    int64_t bt = std::min(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
    // Rectangles that only touch do not overlap: spans 0 to 10 and 10 to 20 give an empty result.
    if (r <= l || bt <= t) return {};
    return {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l), static_cast<int32_t>(bt - t)};
}

bool LayerState::transformed() const {
    // Compared exactly with the identity values; the position plays no part.
    return scaleX != 1 || scaleY != 1 || rotate != 0 || matrix.a != 1 || matrix.b != 0 || matrix.c != 0 || matrix.d != 1;
}

bool Layer::anyFilter() const {
    return std::any_of(filters.begin(), filters.end(), [](const FilterSlot& f) { return f.on; });
}

// Drops what was derived from the layer's picture. `rendered` is not among it; setLayerSource
// clears that when the source changes.
void Layer::clearCaches() {
    state.tinted.clear();
    state.filtered.clear();
    state.border.clear();
    state.shadow.clear();
    scaled.reset();
}

Layer::Layer() = default;
Layer::~Layer() = default;

// Positions count from 1, which leaves 0 free to mean that the layer is not in this stack.
int32_t LayerStack::positionOf(const Layer* layer) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].get() == layer) return static_cast<int32_t>(i + 1);
    return 0;
}

// Creates the stack when the holder has none; findStack is the way to ask without creating one.
LayerStack& stackOf(const void* holder) {
    auto& slot = stacks()[holder];
    if (!slot) {
        slot = std::make_unique<LayerStack>();
        slot->holder = holder;
    }
    return *slot;
}

LayerStack* findStack(const void* holder) {
    auto it = stacks().find(holder);
    return it == stacks().end() ? nullptr : it->second.get();
}

void dropStack(const void* holder) {
    auto it = stacks().find(holder);
    if (it == stacks().end()) return;
    // Layers go one by one while the stack is still among allStacks(), so
    // that a record two of them show is released with the last one only. It
    // is off the map first: releasing a layer may free a BGPic whose own
    // stack this is, and that must find nothing more to drop.
    draining().push_back(std::move(it->second));
    stacks().erase(it);
    // Refers to the stack itself, not to the list entry, so it holds even when a nested drop makes
    // the list grow.
    LayerStack& stack = *draining().back();
    while (!stack.layers.empty()) removeLayer(stack, stack.layers.back().get());
    // Looked up again by address, because nested drops may have changed the list since the push.
    auto self = std::find_if(draining().begin(), draining().end(), [&](auto& p) { return p.get() == &stack; });
    draining().erase(self);
}

// Starts over from the first entry each time: dropping one stack may take others off the map,
// which would break a running iterator.
void dropAllStacks() {
    while (!stacks().empty()) dropStack(stacks().begin()->first);
}

std::vector<LayerStack*> allStacks() {
    std::vector<LayerStack*> out;
    for (auto& [key, stack] : stacks()) out.push_back(stack.get());
    // Stacks being emptied are included so that shownElsewhere still sees their remaining layers.
    // The pointers are good until a stack is dropped.
    for (auto& stack : draining()) out.push_back(stack.get());
    return out;
}

// The position stays 64 bits wide up to the range check, so a huge number cannot wrap into a valid
// one.
int32_t addressByPosition(const LayerStack& stack, int64_t position, std::vector<Layer*>& out) {
    if (position < 1 || position > stack.count()) return ERR_LAYERRANGE;
    out.push_back(stack.layers[static_cast<size_t>(position - 1)].get());
    return ERR_NONE;
}

// A layer name wins over a group name and gives the first match alone; a group gives all its
// layers in stack order. `out` must come in empty, since a non-empty list counts as found.
int32_t addressByName(const LayerStack& stack, std::string_view name, std::vector<Layer*>& out) {
    for (const auto& l : stack.layers)
        if (!l->name.empty() && equalFolded(l->name, name)) {
            out.push_back(l.get());
            return ERR_NONE;
        }
    for (const auto& l : stack.layers)
        if (!l->group.empty() && equalFolded(l->group, name)) out.push_back(l.get());
    if (!out.empty()) return ERR_NONE;
    fw::setErrorText(name);
    return ERR_FINDLAYER;
}

int32_t insertLayer(LayerStack& stack, std::unique_ptr<Layer> layer, int32_t position, int32_t& err) {
    err = ERR_NONE;
    if (position < 0) {
        err = ERR_INVINSERT;
        return 0;
    }
    // Both 0 and a position past the end append: with three layers, 0 and 9 become 4, while 2 puts
    // the new layer before the second.
    if (position == 0 || position > stack.count()) position = stack.count() + 1;
    stack.layers.insert(stack.layers.begin() + (position - 1), std::move(layer));
    return position;
}

// Ownership passes to the caller and the source is not released, which lets moveLayer put the same
// layer back.
std::unique_ptr<Layer> takeLayer(LayerStack& stack, Layer* layer) {
    auto it = std::find_if(stack.layers.begin(), stack.layers.end(), [&](auto& p) { return p.get() == layer; });
    if (it == stack.layers.end()) return nullptr;
    std::unique_ptr<Layer> out = std::move(*it);
    stack.layers.erase(it);
    return out;
}

void moveLayer(LayerStack& stack, Layer* layer, int32_t position) {
    std::unique_ptr<Layer> l = takeLayer(stack, layer);
    if (!l) return;
    // The position counts in the stack without the layer: moving A to 2 in A, B, C gives B, A, C.
    position = std::clamp(position, 1, stack.count() + 1);
    stack.layers.insert(stack.layers.begin() + (position - 1), std::move(l));
}

void swapLayers(LayerStack& stack, Layer* a, Layer* b) {
    int32_t pa = stack.positionOf(a), pb = stack.positionOf(b);
    // Only the owning pointers change places, so pointers to the layers stay valid.
    if (pa && pb) std::swap(stack.layers[pa - 1], stack.layers[pb - 1]);
}

void setLayerRenderer(int32_t type, LayerRenderer renderer) {
    if (type >= 0 && type < kLayerTypeLimit) renderers()[type] = renderer;
}

LayerRenderer layerRenderer(int32_t type) {
    return type >= 0 && type < kLayerTypeLimit ? renderers()[type] : nullptr;
}

bool sourcePlanesOf(Layer& layer, SourcePlanes& out) {
    // A layer that owns its picture (made by CreateLayer, a primitive, or
    // drawn into with SelectLayer) shows all of it.
    if (layer.ownBrush && layer.source == &layer.ownBrush->header) return wholeBrush(layer, out);
    LayerRenderer r = layerRenderer(layer.type);
    // A type with no renderer gives false, the same answer as a source with nothing to show.
    return r && r(layer, out);
}

namespace {

// Whether another layer anywhere still shows the record.
bool shownElsewhere(const fw::ObjectHeader* record) {
    for (LayerStack* s : allStacks())
        for (auto& l : s->layers)
            if (l->source == record) return true;
    return false;
}

}  // namespace

namespace {
void (*gRemovedHook)(const void* holder, const Layer* layer) = nullptr;
}

void setLayerRemovedHook(void (*hook)(const void* holder, const Layer* layer)) { gRemovedHook = hook; }

// Clearing the source first lets go of the record if no layer in a stack shows it; the layer
// itself is freed on return.
void releaseLayer(std::unique_ptr<Layer> layer) {
    if (layer) setLayerSource(*layer, nullptr);
}

void removeLayer(LayerStack& stack, Layer* layer) {
    // Drawing must not go on into the planes of a layer that goes.
    if (gfx::isSelectedLayer(layer)) gfx::endSelect();
    std::unique_ptr<Layer> gone = takeLayer(stack, layer);
    if (!gone) return;
    // Called when the layer has left the stack but still has its source, so the hook can look at
    // both. The layer is freed right after, so its pointer must not be kept.
    if (gRemovedHook) gRemovedHook(stack.holder, gone.get());
    releaseLayer(std::move(gone));
}

void setLayerSource(Layer& layer, fw::ObjectHeader* next) {
    fw::ObjectHeader* record = layer.source;
    // Set before the search below, so that this layer no longer counts as showing the old record.
    layer.source = next;
    layer.sourceId = next ? next->id : 0;
    layer.rendered.clear();
    if (layer.ownBrush) {
        // The layer's own picture is freed once the source moves off it; setting the same source
        // again keeps it.
        if (record == &layer.ownBrush->header && next != record) layer.ownBrush.reset();
        return;
    }
    // The old record is let go only with the last layer that shows it.
    if (!record || record == next || shownElsewhere(record)) return;
    if (record->type == fw::OT_BRUSH) {
        auto* b = reinterpret_cast<gfx::Brush*>(record);
        // A record that is not detached is left alone here, even when no layer shows it any more.
        if (b->detached) gfx::releaseDetached(b);
    } else if (record->type == fw::OT_BGPIC) {
        auto* p = reinterpret_cast<gfx::BGPic*>(record);
        // A display may still show the picture without any layer, so the hook is asked first; with
        // no hook set, it counts as not shown.
        if (p->detached && !(gfx::objectUseHooks().displayShows && gfx::objectUseHooks().displayShows(p)))
            gfx::releaseDetached(p);
    }
}

}  // namespace disp
