// Hit tests of layers against their placed box, clip region and shape.
#include "display/layer_hit.h"

#include "display/layer_filters.h"
#include "graphics/graphics_library.h"

namespace disp {

bool hitLayerBox(const Layer& layer, int32_t x, int32_t y) {
    if (intersect(layer.state.placed, {x, y, 1, 1}).empty()) return false;
    if (layer.state.clipRegionId) {
        if (gfx::ClipRegionRecord* rec = gfx::findClipRegion({layer.state.clipRegionId, nullptr})) {
            const gfx::ClipRegion& c = rec->region;
            if (intersect({c.x, c.y, c.width, c.height}, {x, y, 1, 1}).empty()) return false;
            if (c.shape && !c.shape->bit(x - c.x, y - c.y)) return false;
        }
    }
    return true;
}

bool hitLayer(Layer& layer, int32_t x, int32_t y) {
    if (!hitLayerBox(layer, x, y)) return false;
    const Rect& p = layer.state.placed;
    DrawSource img;
    if (movesPixels(layer)) {
        if (finalImage(layer, img) != 0) return false;
    } else if (!baseImageOf(layer, img)) {
        return false;
    }
    if (!img.view.bitmap) return false;
    int32_t ix = img.sx + x - p.x, iy = img.sy + y - p.y;
    if (ix < 0 || iy < 0 || ix >= img.view.bitmap->width || iy >= img.view.bitmap->height) return false;
    if (img.view.alpha) return img.view.alpha->row(iy)[ix] > 0;
    if (img.view.mask) return img.view.mask->bit(ix, iy);
    return true;
}

bool hitLayerAt(const void* holder, int32_t position, int32_t x, int32_t y) {
    LayerStack* stack = findStack(holder);
    if (!stack || position < 1 || position > stack->count()) return false;
    return hitLayer(*stack->layers[position - 1], x, y);
}

}  // namespace disp
