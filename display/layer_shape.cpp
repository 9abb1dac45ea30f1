// Drawing primitives on a display with layers: each finished shape becomes
// a layer that owns its picture.
#include "display/layer_shape.h"

#include <algorithm>

#include "base/error_codes.h"
#include "display/layer.h"
#include "display/layer_redraw.h"
#include "graphics/draw_shape.h"

namespace disp {
namespace {

std::shared_ptr<gfx::Bitmap> copyOf(const gfx::Bitmap* b) {
    return b ? std::shared_ptr<gfx::Bitmap>(gfx::copyBitmap(*b)) : nullptr;
}

}  // namespace

int32_t insertShapeLayer(gfx::OutputDevice& output, const gfx::ShapeImage& image, const gfx::DrawTags& tags) {
    // The output is the current display, or a BGPic in layer mode on it.
    (void)output;
    Display* d = currentDisplay();
    if (!d || !image.bitmap) return ERR_NONE;
    if (tags.insertPos < 0) return ERR_INVINSERT;
    auto brush = std::make_unique<gfx::Brush>();
    brush->bitmap = copyOf(image.bitmap.get());
    if (!brush->bitmap) return ERR_MEM;
    if (image.mask && !(brush->mask = gfx::copyMask(*image.mask))) return ERR_MEM;
    if (image.alpha && !(brush->alpha = gfx::copyAlpha(*image.alpha))) return ERR_MEM;
    brush->width = brush->bitmap->width;
    brush->height = brush->bitmap->height;
    brush->header.type = fw::OT_BRUSH;
    brush->header.handle = brush.get();
    auto layer = std::make_unique<Layer>();
    layer->type = image.type;
    layer->source = &brush->header;
    layer->ownBrush = std::move(brush);
    layer->undoType = image.type;
    layer->hidden = tags.hidden;
    layer->transparency = std::clamp(tags.transparency, 0, 255);
    layer->name = tags.name;
    LayerState& s = layer->state;
    s.x = image.x;
    s.y = image.y;
    s.rotate = tags.rotate;
    s.scaleX = tags.scaleX > 0 ? tags.scaleX : 1;
    s.scaleY = tags.scaleY > 0 ? tags.scaleY : 1;
    LayerStack& stack = layerTargetStack(*d);
    if (int32_t err = placeLayer(stack, *layer)) return err;
    Layer* raw = layer.get();
    int32_t err;
    insertLayer(stack, std::move(layer), tags.insertPos, err);
    if (err) return err;
    if (!raw->hidden) invalidateLayers(*d, boundingBox(*raw));
    return ERR_NONE;
}

}  // namespace disp
