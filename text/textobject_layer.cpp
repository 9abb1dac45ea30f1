// TEXTOBJECT layers: the layer's picture and parameters from a text object.
#include "text/textobject_layer.h"

#include "base/error_codes.h"
#include "display/layer_content.h"
#include "graphics/output.h"
#include "text/text_layer.h"
#include "text/text_ops.h"
#include "text/text_output.h"

namespace text {
namespace {

// What the object was made from, with its scale and rotation of now.
std::shared_ptr<TextLayerParams> paramsOf(const TextObject& o) {
    auto p = std::make_shared<TextLayerParams>();
    p->object = true;
    p->bytes = o.text;
    p->encoding = o.encoding;
    p->attributes = o.attributes;
    p->align = o.layout.align;
    p->wrap = o.layout.wrap;
    p->wrapTable = o.layout.wrapTable;
    p->tabs = o.layout.tabs;
    p->angle = o.angle;
    if (o.scaledWidth > 0) {
        p->scaledWidth = o.scaledWidth, p->scaledHeight = o.scaledHeight;
        p->baseWidth = o.image.width, p->baseHeight = o.image.height;
    }
    return p;
}

}  // namespace

int32_t makeTextObjectLayer(const TextObject& o, int32_t x, int32_t y, double anchorX, double anchorY,
                            std::unique_ptr<disp::Layer>& out) {
    const gfx::OutputDevice* device = gfx::currentOutput();
    gfx::PixelFormat format = device && device->bitmap ? device->bitmap->format : gfx::processPixelFormat();
    gfx::ShapeImage image;
    // The picture the object shows now, not one drawn again from its text.
    if (int32_t err = textLayerPlanes(o.shown(), format, image)) return err;
    std::shared_ptr<TextLayerParams> p = paramsOf(o);
    p->blockX = resolveOutputPosition(x, image.bitmap->width, false, anchorX);
    p->blockY = resolveOutputPosition(y, image.bitmap->height, true, anchorY);
    image.type = disp::LT_TEXTOBJECT;
    image.x = p->blockX;
    image.y = p->blockY;
    image.params = std::move(p);
    if (int32_t err = disp::makeContentLayer(image, out)) return err;
    out->sourceId = out->undoId = o.header.id;
    out->undoHandle = o.header.handle;
    return ERR_NONE;
}

}  // namespace text
