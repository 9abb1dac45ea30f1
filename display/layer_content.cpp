// Content layers: the table of type-specific keys and how a layer takes a
// picture drawn again from its parameters.
#include "display/layer_content.h"

#include <array>

#include "base/error_codes.h"
#include "display/layer_shape.h"
#include "framework/args.h"

namespace disp {
namespace {

// Lets layers that own their picture be created, restyled and drawn again. Per-type functions are
// registered in two tables indexed by layer type, and the style functions find a layer's entry
// through its type and its kept parameters. On a style change the entry's read function draws into
// a separate image, and adoptContent then moves the planes and parameters into the layer. The
// layer's brush object is reused for the new picture, so its source pointer stays valid.
std::array<ContentKeys, kLayerTypeLimit>& contentTable() {
    static std::array<ContentKeys, kLayerTypeLimit> table{};
    return table;
}

std::array<ObjectLayerMaker, kLayerTypeLimit>& makerTable() {
    static std::array<ObjectLayerMaker, kLayerTypeLimit> table{};
    return table;
}

}  // namespace

void setContentKeys(int32_t type, const ContentKeys& keys) {
    if (type >= 0 && type < kLayerTypeLimit) contentTable()[type] = keys;
}

const ContentKeys* contentKeysOf(const Layer& layer) {
    if (!layer.content || layer.type < 0 || layer.type >= kLayerTypeLimit) return nullptr;
    const ContentKeys& k = contentTable()[layer.type];
    // An entry counts only when both functions are set; a half-filled one is treated like a type
    // without content keys.
    return k.push && k.read ? &k : nullptr;
}

int32_t makeContentLayer(gfx::ShapeImage& image, std::unique_ptr<Layer>& out) {
    if (!image.bitmap) return ERR_WRONGUSAGE;
    auto brush = std::make_unique<gfx::Brush>();
    // The sizes are read first, because the move below leaves image.bitmap null.
    brush->width = image.bitmap->width;
    brush->height = image.bitmap->height;
    brush->bitmap = std::move(image.bitmap);
    brush->mask = std::move(image.mask);
    brush->alpha = std::move(image.alpha);
    brush->header.type = fw::OT_BRUSH;
    brush->header.handle = brush.get();
    auto layer = std::make_unique<Layer>();
    layer->type = image.type;
    layer->source = &brush->header;
    // Moving the unique_ptr keeps the brush at its address, so the source pointer set just above
    // still points into it.
    layer->ownBrush = std::move(brush);
    layer->undoType = image.type;
    layer->content = std::move(image.params);
    layer->drawnX = layer->state.x = image.x;
    layer->drawnY = layer->state.y = image.y;
    out = std::move(layer);
    return ERR_NONE;
}

void setObjectLayerMaker(int32_t type, ObjectLayerMaker maker) {
    if (type >= 0 && type < kLayerTypeLimit) makerTable()[type] = maker;
}

ObjectLayerMaker objectLayerMaker(int32_t type) {
    return type >= 0 && type < kLayerTypeLimit ? makerTable()[type] : nullptr;
}

void forgetLayerSourceId(int32_t type, int32_t id) {
    // Identifier 0 is what detached layers carry, so there is nothing to reset for it.
    if (id == 0) return;
    for (LayerStack* stack : allStacks())
        for (auto& l : stack->layers)
            if (l->type == type && l->sourceId == id) l->sourceId = 0;
}

int32_t adoptContent(Layer& layer, gfx::ShapeImage& image) {
    // Content layers show their own brush; SelectLayer keeps it that way.
    gfx::Brush* own = layer.ownBrush.get();
    if (!own || layer.source != &own->header || !image.bitmap) return ERR_WRONGUSAGE;
    // Taken before drawnX and state.x are overwritten. A picture drawn at x 3 and moved to 8 gives
    // dx 5; a new one with its corner at 2 then lands at 7.
    const int32_t dx = movedX(layer), dy = movedY(layer);
    own->width = image.bitmap->width;
    own->height = image.bitmap->height;
    own->bitmap = std::move(image.bitmap);
    own->mask = std::move(image.mask);
    own->alpha = std::move(image.alpha);
    if (image.styles) takeShapeStyles(layer, *image.styles);
    layer.content = std::move(image.params);
    layer.drawnX = image.x;
    layer.drawnY = image.y;
    layer.state.x = image.x + dx;
    layer.state.y = image.y + dy;
    layer.clearCaches();
    layer.state.own.clear();
    return ERR_NONE;
}

void pushContentKeys(vm::VmState* L, const Layer& layer) {
    if (const ContentKeys* k = contentKeysOf(layer)) k->push(L, layer);
}

bool applyContentKeys(vm::VmState* L, int table, Layer& layer) {
    const ContentKeys* k = contentKeysOf(layer);
    if (!k) return false;
    gfx::ShapeImage image;
    // False here means the table held none of the type's keys, so the layer keeps its picture and
    // its caches.
    if (!k->read(L, table, layer, image)) return false;
    if (int32_t err = adoptContent(layer, image)) fw::raiseError(L, err);
    return true;
}

}  // namespace disp
