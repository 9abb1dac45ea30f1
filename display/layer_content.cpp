// Content layers: the table of type-specific keys and how a layer takes a
// picture drawn again from its parameters.
#include "display/layer_content.h"

#include <array>

#include "base/error_codes.h"
#include "framework/args.h"

namespace disp {
namespace {

std::array<ContentKeys, kLayerTypeLimit>& contentTable() {
    static std::array<ContentKeys, kLayerTypeLimit> table{};
    return table;
}

}  // namespace

void setContentKeys(int32_t type, const ContentKeys& keys) {
    if (type >= 0 && type < kLayerTypeLimit) contentTable()[type] = keys;
}

const ContentKeys* contentKeysOf(const Layer& layer) {
    if (!layer.content || layer.type < 0 || layer.type >= kLayerTypeLimit) return nullptr;
    const ContentKeys& k = contentTable()[layer.type];
    return k.push && k.read ? &k : nullptr;
}

int32_t adoptContent(Layer& layer, gfx::ShapeImage& image) {
    // Content layers show their own brush; SelectLayer keeps it that way.
    gfx::Brush* own = layer.ownBrush.get();
    if (!own || layer.source != &own->header || !image.bitmap) return ERR_WRONGUSAGE;
    const int32_t dx = movedX(layer), dy = movedY(layer);
    own->width = image.bitmap->width;
    own->height = image.bitmap->height;
    own->bitmap = std::move(image.bitmap);
    own->mask = std::move(image.mask);
    own->alpha = std::move(image.alpha);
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
    if (!k->read(L, table, layer, image)) return false;
    if (int32_t err = adoptContent(layer, image)) fw::raiseError(L, err);
    return true;
}

}  // namespace disp
