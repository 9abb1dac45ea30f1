// Hit tests of layers against their placed box, clip region and shape.
#include "display/layer_hit.h"

#include "display/layer_clip.h"
#include "display/layer_filters.h"
#include "graphics/graphics_library.h"

namespace disp {

bool hitLayerBox(const Layer& layer, int32_t x, int32_t y) {
    // The point counts as a 1 x 1 rectangle, so the right and bottom edges are outside: placed at
    // x 10 with width 8, columns 10 to 17 hit.
    if (intersect(layer.state.placed, {x, y, 1, 1}).empty()) return false;
    LayerClip clip;
    if (!layerClipOf(const_cast<Layer&>(layer), clip)) return true;
    // A region that follows the transformation is tested at the pixel's centre, as the drawing
    // does, so hits match the pixels shown.
    return clip.follows ? clip.hitPoint(x + 0.5, y + 0.5) : clip.hit(x, y);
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
    // From BGPic to bitmap coordinates: with sx 4 and the layer placed at x 10, point 12 reads
    // column 6.
    int32_t ix = img.sx + x - p.x, iy = img.sy + y - p.y;
    if (ix < 0 || iy < 0 || ix >= img.view.bitmap->width || iy >= img.view.bitmap->height) return false;
    // Alpha decides before the mask, and even 1 counts as a hit.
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
