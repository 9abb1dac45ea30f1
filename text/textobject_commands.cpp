// The text object commands: create, display, rotate, scale, copy and free.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "base/error_codes.h"
#include "display/layer_handlers.h"
#include "framework/args.h"
#include "text/text_handlers.h"
#include "text/text_object.h"
#include "text/text_ops.h"
#include "text/textobject_layer.h"

namespace text {
namespace {

// Implements the script commands for text objects, which keep a text together with its rendered
// image. A command first turns its argument into an object of the shared list, by handle or by
// number, and raises an error when there is none. Create and copy fill a new object held by a
// unique_ptr and pass it to linkTextObject as the last step, so a failure before that leaves the
// list as it was. Rotate and scale store the new value and then call updateTransformed, while
// display either makes a layer or draws what shown() returns.
TextObject& checkTextObject(VmState* L, int index) {
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    if (fw::ObjectHeader* h = fw::findInList(textObjectList(), ref)) return *asTextObject(h);
    if (ref.handle) fw::raiseError(L, ERR_FINDARRAY);
    fw::raiseErrorNumber(L, ERR_FINDTEXTOBJECT, ref.id);
}

// Used by the commands that change or free an object. Display and copy go through checkTextObject
// instead, so they also accept a locked object.
TextObject& checkUnlocked(VmState* L, int index) {
    TextObject& o = checkTextObject(L, index);
    if (o.locked) fw::raiseError(L, ERR_LOCKEDOBJ);
    return o;
}

// Links a new object under id (replacing an object of the same number) and
// pushes its handle for a Nil id.
int linkTextObject(VmState* L, fw::ObjectIdArg id, TextObject* object) {
    // The previous holder of the number is freed before the new object is linked, so a reference
    // to the old object must not be used after this call.
    if (!id.isNil)
        if (fw::ObjectHeader* old = fw::findById(textObjectList(), id.id)) freeTextObject(L, asTextObject(old));
    fw::linkNewObject(textObjectList(), &object->header, fw::OT_TEXTOBJECT, id);
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, fw::objectHandle(&object->header));
    return 1;
}

// Reads "align"/"wordwrap"/"encoding"/"color" or the plain values.
void readObjectLayout(VmState* L, int index, TextRequest& r) {
    // Set before the early return, so a call without layout arguments still gets the program-wide
    // encoding.
    r.encoding = textSettings().encoding;
    if (!fw::hasArg(L, index)) return;
    if (vm::vmType(L, index) == vm::VT_TABLE) {
        fw::getIntField(L, index, "align", r.layout.align);
        fw::getIntField(L, index, "wordwrap", r.layout.wrap);
        fw::getIntField(L, index, "encoding", r.encoding);
        int32_t color;
        // The local has no initial value, so it is used only when getIntField reports that it read
        // the field.
        if (fw::getIntField(L, index, "color", color)) r.color = static_cast<uint32_t>(color);
    } else {
        r.layout.align = fw::optInteger(L, index, ALIGN_LEFT);
        r.layout.wrap = fw::optInteger(L, index + 1, 0);
        r.encoding = fw::optInteger(L, index + 2, r.encoding);
    }
    // Checked after both branches, so table fields and plain values obey the same limits.
    if (r.layout.wrap < 0 || (r.encoding != 0 && r.encoding != 1)) fw::raiseError(L, ERR_WRONGUSAGE);
}

// Anchors are clamped to 0..1 as layers take them; not a number is refused.
double unitAnchor(VmState* L, double v) {
    // NaN compares false with both bounds, so std::clamp would hand it back unchanged. Other
    // values are clamped: 1.5 becomes 1 and -0.2 becomes 0.
    if (std::isnan(v)) fw::raiseError(L, ERR_WRONGUSAGE);
    return std::clamp(v, 0.0, 1.0);
}

}  // namespace

int cmdCreateTextObject(VmState* L) {
    fw::checkArgCount(L, 2, 5);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    auto object = std::make_unique<TextObject>();
    object->text = fw::checkString(L, 2);
    checkCurrentFont(L);
    TextRequest r;
    readObjectLayout(L, 3, r);
    r.bytes = object->text;
    StyledText styled;
    TextLayout layout;
    // On an error here or in renderText the unique_ptr destroys the unfinished object, and an
    // existing object with the wanted number stays in place.
    if (int32_t err = prepareText(r, scriptConstants(L), styled, layout)) return err;
    if (int32_t err = renderText(styled, layout, object->image)) return err;
    object->attributes = styled.attrs.front();
    object->layout = r.layout;
    object->encoding = r.encoding;
    return linkTextObject(L, id, object.release());
}

int cmdDisplayTextObject(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    TextObject& o = checkTextObject(L, 1);
    int32_t x = fw::checkInteger(L, 2), y = fw::checkInteger(L, 3);
    double ax = 0, ay = 0;
    if (fw::hasArg(L, 4) && vm::vmType(L, 4) == vm::VT_TABLE) {
        fw::getNumberField(L, 4, "anchorx", ax);
        fw::getNumberField(L, 4, "anchory", ay);
        ax = unitAnchor(L, ax), ay = unitAnchor(L, ay);
    }
    if (textLayersOn()) {
        // A TEXTOBJECT layer with the insert options, as DisplayBrush makes one.
        disp::Display& d = disp::checkLayerDisplay(L);
        std::unique_ptr<disp::Layer> layer;
        disp::raiseIfError(L, makeTextObjectLayer(o, x, y, ax, ay, layer));
        disp::insertWithOptions(L, d, std::move(layer), 4);
        return 0;
    }
    const TextImage& image = o.shown();
    // An image without width has nothing to draw and counts as success.
    if (image.width == 0) return 0;
    // The corner a layer of the object would get.
    x = resolveOutputPosition(x, image.width, false, ax) - disp::anchorOffset(image.width, ax) + image.originX;
    // Subtracting the anchor offset gives the corner of the picture. Adding the image origin turns
    // that into the block origin, which is what drawTextImage expects.
    y = resolveOutputPosition(y, image.height, true, ay) - disp::anchorOffset(image.height, ay) + image.originY;
    return drawTextImage(image, x, y, TextDrawKind::TextObject);
}

// The layer is only built here, without an anchor. The caller owns it and has to insert it.
std::unique_ptr<disp::Layer> insertedTextObjectLayer(VmState* L, int idIndex, int32_t x, int32_t y) {
    TextObject& o = checkTextObject(L, idIndex);
    std::unique_ptr<disp::Layer> layer;
    disp::raiseIfError(L, makeTextObjectLayer(o, x, y, 0, 0, layer));
    return layer;
}

int cmdRotateTextObject(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    TextObject& o = checkUnlocked(L, 1);
    // The angle replaces the stored one and is not added to it: setting 30 twice leaves 30.
    o.angle = fw::checkNumber(L, 2);
    return updateTransformed(o);
}

int cmdScaleTextObject(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    TextObject& o = checkUnlocked(L, 1);
    // Percentages refer to the unscaled image, not to what is shown now, so repeated scaling does
    // not add up: with an image 200 wide, 50% means 100 each time.
    double w = fw::checkNumberOrPercent(L, 2, o.image.width, true);
    double h = fw::checkNumberOrPercent(L, 3, o.image.height, true);
    // Written as a negation so that NaN is refused too. The check comes before the casts and
    // assignments, so the values fit an int32_t and a refused call keeps the old size.
    if (!(w >= 1 && h >= 1) || w > 65536 || h > 65536) return ERR_WRONGUSAGE;
    o.scaledWidth = static_cast<int32_t>(w);
    o.scaledHeight = static_cast<int32_t>(h);
    return updateTransformed(o);
}

int cmdCopyTextObject(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    TextObject& from = checkTextObject(L, 1);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 2);
    auto copy = std::make_unique<TextObject>();
    copy->text = from.text;
    copy->attributes = from.attributes;
    copy->layout = from.layout;
    copy->encoding = from.encoding;
    copy->image = from.image;
    copy->transformed = from.transformed;
    copy->angle = from.angle;
    copy->scaledWidth = from.scaledWidth;
    copy->scaledHeight = from.scaledHeight;
    // linkTextObject would free the holder of this number, which here is the source itself, so
    // copying an object onto its own number is refused.
    if (!id.isNil && &from.header == fw::findById(textObjectList(), id.id)) return ERR_WRONGUSAGE;
    fw::copyObjectData(L, from.header.objectData, copy->header.objectData);
    return linkTextObject(L, id, copy.release());
}

int cmdFreeTextObject(VmState* L) {
    fw::checkArgCount(L, 1, -1);
    for (int i = 1, n = vm::vmGetTop(L); i <= n; ++i) {
        // Arguments are checked and freed one at a time, so an error at the third one comes after
        // the first two are already gone.
        TextObject& o = checkUnlocked(L, i);
        freeTextObject(L, &o);
    }
    return 0;
}

}  // namespace text
