// Brush commands: lookups and the guard, creation, copies, links,
// conversions to and from BGPics, gradient and textured brushes.
#include <new>

#include "base/error_codes.h"
#include "framework/args.h"
#include "graphics/brush_handlers.h"
#include "graphics/output_select.h"

namespace gfx {
namespace {

// A set handle means the script passed the object itself, so there is no number to put in the
// message and the general lookup error is raised. Otherwise the message carries the number that
// was not found. Neither raise returns, which the attribute promises to the callers.
[[noreturn]] void raiseNotFound(VmState* L, fw::ObjectRef ref, int32_t code) {
    if (ref.handle) fw::raiseError(L, ERR_FINDARRAY);
    fw::raiseErrorNumber(L, code, ref.id);
}

// The nothrow form turns a failed allocation into a null pointer, which is raised as a script
// error instead of a C++ exception. Callers therefore use the result without testing it.
std::unique_ptr<Brush> newBrush(VmState* L) {
    auto brush = std::unique_ptr<Brush>(new (std::nothrow) Brush);
    if (!brush) fw::raiseError(L, ERR_MEM);
    return brush;
}

// Bridges helpers that return an error code, with 0 for success, to callers that report by
// raising.
void raiseIf(VmState* L, int32_t err) {
    if (err) fw::raiseError(L, err);
}

}  // namespace

// A failed lookup leaves through raiseNotFound, so callers always get a reference to an existing
// brush. Nothing is tested about its type, selection or locks; commands that alter the brush go
// through checkBrushForChange.
Brush& checkBrush(VmState* L, int index) {
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    Brush* brush = findBrush(ref);
    if (!brush) raiseNotFound(L, ref, ERR_FINDBRUSH);
    return *brush;
}

BGPic& checkBGPic(VmState* L, int index) {
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    BGPic* bgpic = findBGPic(ref);
    if (!bgpic) raiseNotFound(L, ref, ERR_FINDBGPIC);
    return *bgpic;
}

// The first failing test decides which error the script sees.
Brush& checkBrushForChange(VmState* L, int index) {
    Brush& brush = checkBrush(L, index);
    if (isSelected(&brush)) fw::raiseError(L, ERR_MODIFYABR);
    if (brush.imageType == IMAGETYPE_VECTOR) fw::raiseError(L, ERR_BRUSHTYPE);
    if (brush.hardware) fw::raiseError(L, ERR_LVBRUSH);
    if (brush.lockCount) fw::raiseError(L, ERR_LOCKEDOBJ);
    // Detaching comes last because it can alter the brush: one refused by a test above stays as it
    // was. Callers should read their other arguments before coming here, for the same reason.
    raiseIf(L, detachForLayers(brush));
    return brush;
}

// Follows the same order as checkBrushForChange, without a hardware test.
BGPic& checkBGPicForChange(VmState* L, int index) {
    BGPic& bgpic = checkBGPic(L, index);
    if (isSelected(&bgpic)) fw::raiseError(L, ERR_MODIFYABGPIC);
    if (bgpic.imageType == IMAGETYPE_VECTOR) fw::raiseError(L, ERR_BGPICTYPE);
    if (bgpic.lockCount) fw::raiseError(L, ERR_LOCKEDOBJ);
    raiseIf(L, detachForLayers(bgpic));
    return bgpic;
}

// Run before a new brush is built, so that an id that cannot be reused fails before any planes are
// allocated. A nil id asks for a handle instead of a number and an unknown id has no old brush, so
// both pass. Image type does not matter here, since the old brush is not edited. This only tests;
// linking happens in finishNewBrush.
void checkBrushReplaceable(VmState* L, fw::ObjectIdArg id) {
    if (id.isNil) return;
    // reinterpret_cast does not adjust the address, so what the list returns must already be the
    // address of the Brush itself.
    auto* old = reinterpret_cast<Brush*>(fw::findById(brushList(), id.id));
    if (!old) return;
    if (isSelected(old)) fw::raiseError(L, ERR_MODIFYABR);
    if (old->lockCount) fw::raiseError(L, ERR_LOCKEDOBJ);
}

void checkBGPicReplaceable(VmState* L, fw::ObjectIdArg id) {
    if (id.isNil) return;
    auto* old = reinterpret_cast<BGPic*>(fw::findById(bgpicList(), id.id));
    if (!old) return;
    if (isSelected(old)) fw::raiseError(L, ERR_MODIFYABGPIC);
    if (old->lockCount) fw::raiseError(L, ERR_LOCKEDOBJ);
}

// Takes over the finished brush. The return value is the number of results pushed for the script:
// 0 when it chose the id itself, 1 for a nil id, where the handle is the only way to reach the new
// brush.
int finishNewBrush(VmState* L, std::unique_ptr<Brush> brush, fw::ObjectIdArg id) {
    // Taken before the move, which leaves the unique_ptr empty; the handle below still needs the
    // record.
    Brush* record = brush.get();
    linkBrush(L, std::move(brush), id);
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, fw::objectHandle(&record->header));
    return 1;
}

int finishNewBGPic(VmState* L, std::unique_ptr<BGPic> bgpic, fw::ObjectIdArg id) {
    BGPic* record = bgpic.get();
    linkBGPic(L, std::move(bgpic), id);
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, fw::objectHandle(&record->header));
    return 1;
}

int cmdCreateBrush(VmState* L) {
    fw::checkArgCount(L, 3, 5);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    int32_t width = fw::checkInteger(L, 2), height = fw::checkInteger(L, 3);
    uint32_t color = static_cast<uint32_t>(fw::optInteger(L, 4, 0));
    bool withMask = false, withAlpha = false, clear = false;
    // An explicit nil counts as no options table.
    if (fw::hasArg(L, 5) && vm::vmType(L, 5) != vm::VT_NIL) {
        fw::checkTable(L, 5);
        fw::getBoolField(L, 5, "mask", withMask);
        fw::getBoolField(L, 5, "alphachannel", withAlpha);
        fw::getBoolField(L, 5, "clear", clear);
    }
    // A brush created here gets a mask or an alpha channel, not both.
    if (withMask && withAlpha) return ERR_WRONGUSAGE;
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    checkBrushReplaceable(L, id);
    auto brush = newBrush(L);
    raiseIf(L, makeBrush(*brush, width, height));
    // An early return destroys the unique_ptr and with it the half-built brush, which has not been
    // linked yet.
    if (withMask && !(brush->mask = AllocMask(width, height, clear))) return ERR_MEM;
    if (withAlpha && !(brush->alpha = AllocAlphaChannel(width, height, clear))) return ERR_MEM;
    // Only the low 24 bits decide, so 0xFF000000 counts as black and is not painted; this leans on
    // makeBrush to deliver a black bitmap. With clear set, a colour such as 0xFF0000 is ignored.
    if (!clear && (color & 0xFFFFFF)) fillBitmap(*brush->bitmap, color);
    return finishNewBrush(L, std::move(brush), id);
}

int cmdCopyBrush(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    Brush& source = checkBrush(L, 1);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 2);
    // Copying a brush onto its own number is refused. The numbers are compared only when the
    // source has no handle, because a brush made with a nil id is identified by its handle.
    if (!id.isNil && !source.header.handle && source.header.id == id.id) return ERR_WRONGUSAGE;
    bool hardware = false;
    // A third argument that is not a table is passed over without an error, unlike in
    // cmdCreateBrush.
    if (fw::hasArg(L, 3) && vm::vmType(L, 3) == vm::VT_TABLE) fw::getBoolField(L, 3, "hardware", hardware);
    checkBrushReplaceable(L, id);
    auto brush = newBrush(L);
    raiseIf(L, copyBrushPlanes(source, *brush));
    brush->hardware = false;  // no display memory in this build
    return finishNewBrush(L, std::move(brush), id);
}

int cmdFreeBrush(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Brush& brush = checkBrush(L, 1);
    // The current output device and a locked brush must stay in place, so both are refused before
    // anything is freed.
    if (isSelected(&brush)) return ERR_MODIFYABR;
    if (brush.lockCount) return ERR_LOCKEDOBJ;
    freeBrush(L, &brush);
    return 0;
}

namespace {

// The planes of the source of GetBrushLink and ConvertToBrush: a BGPic's
// logical set or a brush. Anims, text objects and layers come with their
// own libraries.
void sourcePlanes(VmState* L, int32_t type, int index, Brush& out) {
    // Assigning the plane pointers shares the planes with the source and copies no pixels. The
    // caller decides whether to keep sharing or to duplicate them. Vector images are refused
    // because only pixel planes are passed on.
    if (type == fw::OT_BRUSH) {
        Brush& b = checkBrush(L, index);
        if (b.imageType == IMAGETYPE_VECTOR) fw::raiseError(L, ERR_BRUSHTYPE);
        out.bitmap = b.bitmap;
        out.mask = b.mask;
        out.alpha = b.alpha;
        out.width = b.width;
        out.height = b.height;
        out.transparentColor = b.transparentColor;
    } else if (type == fw::OT_BGPIC) {
        BGPic& p = checkBGPic(L, index);
        if (p.imageType == IMAGETYPE_VECTOR) fw::raiseError(L, ERR_BGPICTYPE);
        // The logical set is used, not source or current, so the brush gets the BGPic's logical
        // size.
        out.bitmap = p.logical.bitmap;
        out.mask = p.logical.mask;
        out.alpha = p.logical.alpha;
        out.width = p.logical.width;
        out.height = p.logical.height;
        out.transparentColor = p.transparentColor;
    } else if (type == fw::OT_ANIM || type == fw::OT_TEXTOBJECT || type == fw::OT_LAYER) {
        // No such object can exist before its library does: the lookup's
        // own not-found error, as it will be for a missing one then.
        // Layers are numbered on the BGPic: a missing one is out of range.
        if (type == fw::OT_LAYER) fw::raiseError(L, ERR_LAYERRANGE);
        fw::ObjectRef ref = fw::readObjectRef(L, index);
        if (ref.handle) fw::raiseError(L, ERR_FINDARRAY);
        fw::raiseErrorNumber(L, type == fw::OT_ANIM ? ERR_FINDANIM : ERR_FINDTEXTOBJECT, ref.id);
    } else {
        fw::raiseError(L, ERR_WRONGUSAGE);
    }
    // The result counts as an uncut picture: for a 64 x 32 source, sourceWidth and sourceWidthPart
    // become 64 and sourceHeightPart 32.
    out.sourceWidth = out.sourceWidthPart = out.width;
    out.sourceHeightPart = out.height;
}

}  // namespace

// The filled record is linked directly, without copyBrushPlanes, so the new brush goes on sharing
// its planes with the source. The planes are taken before linking, which matters when id names the
// source itself.
int cmdGetBrushLink(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    int32_t type = fw::checkInteger(L, 2);
    checkBrushReplaceable(L, id);
    auto brush = newBrush(L);
    sourcePlanes(L, type, 3, *brush);
    return finishNewBrush(L, std::move(brush), id);
}

int cmdConvertToBrush(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    int32_t type = fw::checkInteger(L, 1);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 3);
    checkBrushReplaceable(L, id);
    // Only a temporary holder of the shared planes; copyBrushPlanes then gives the new brush its
    // own, which is the difference from cmdGetBrushLink.
    Brush shared;
    sourcePlanes(L, type, 2, shared);
    auto brush = newBrush(L);
    raiseIf(L, copyBrushPlanes(shared, *brush));
    return finishNewBrush(L, std::move(brush), id);
}

int cmdBrushToBGPic(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    Brush& brush = checkBrush(L, 1);
    if (brush.transformedVector) return ERR_TFVBRUSHBGPIC;
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 2);
    checkBGPicReplaceable(L, id);
    // The planes are duplicated into a temporary brush first, so the BGPic does not share pixels
    // with the brush it came from.
    Brush copy;
    raiseIf(L, copyBrushPlanes(brush, copy));
    auto bgpic = std::unique_ptr<BGPic>(new (std::nothrow) BGPic);
    if (!bgpic) return ERR_MEM;
    bgpic->source = PlaneSet{copy.bitmap, copy.mask, copy.alpha, copy.width, copy.height};
    // All three sets start out pointing at the same planes, so the pixels are stored once.
    bgpic->logical = bgpic->current = bgpic->source;
    bgpic->sourceWidth = copy.width;
    bgpic->transparentColor = brush.transparentColor;
    bgpic->imageType = brush.imageType;
    bgpic->vectorSource = brush.vectorSource;
    return finishNewBGPic(L, std::move(bgpic), id);
}

int cmdBGPicToBrush(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    BGPic& bgpic = checkBGPic(L, 1);
    // A vector BGPic converts only at its original size: with a 640 x 480 source and a 320 x 240
    // logical set it is refused. Other image types convert at the logical size.
    if (bgpic.imageType == IMAGETYPE_VECTOR &&
        (bgpic.logical.width != bgpic.source.width || bgpic.logical.height != bgpic.source.height))
        return ERR_TFVBGPICBRUSH;
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 2);
    checkBrushReplaceable(L, id);
    // Filled by hand because sourcePlanes refuses vector BGPics and does not pass on the image
    // type.
    Brush shared;
    shared.bitmap = bgpic.logical.bitmap;
    shared.mask = bgpic.logical.mask;
    shared.alpha = bgpic.logical.alpha;
    shared.width = shared.sourceWidth = shared.sourceWidthPart = bgpic.logical.width;
    shared.height = shared.sourceHeightPart = bgpic.logical.height;
    shared.transparentColor = bgpic.transparentColor;
    shared.imageType = bgpic.imageType;
    auto brush = newBrush(L);
    raiseIf(L, copyBrushPlanes(shared, *brush));
    return finishNewBrush(L, std::move(brush), id);
}

// Reads the type at first, the two colours after it, then the optional arguments. Only linear and
// conical types take an angle, so the table's place varies: with first = 4 it is argument 8 for
// those and argument 7 for radial and the two legacy types.
void readGradientArgs(VmState* L, int first, Gradient& gradient) {
    int32_t type = fw::checkInteger(L, first);
    gradient.startColor = static_cast<uint32_t>(fw::checkInteger(L, first + 1)) & 0xFFFFFF;
    gradient.endColor = static_cast<uint32_t>(fw::checkInteger(L, first + 2)) & 0xFFFFFF;
    int next = first + 3;
    switch (type) {
    case 0: gradient.style = GRADIENT_LINEAR; gradient.angle = 0; break;  // legacy: horizontal
    case 1: gradient.style = GRADIENT_LINEAR; gradient.angle = 90; break;  // legacy: vertical
    case GRADIENT_LINEAR:
    case GRADIENT_CONICAL:
        gradient.style = type;
        gradient.angle = fw::optNumber(L, next++, 0);
        break;
    case GRADIENT_RADIAL: gradient.style = type; break;
    default: fw::raiseError(L, ERR_WRONGUSAGE);
    }
    // Without a table the remaining gradient fields keep their defaults.
    if (!fw::hasArg(L, next) || vm::vmType(L, next) == vm::VT_NIL) return;
    fw::checkTable(L, next);
    fw::getNumberField(L, next, "centerx", gradient.centerX);
    fw::getNumberField(L, next, "centery", gradient.centerY);
    fw::getNumberField(L, next, "balance", gradient.balance);
    fw::getNumberField(L, next, "border", gradient.border);
    vm::vmPushString(L, "colors");
    vm::vmRawGet(L, next);
    if (vm::vmType(L, -1) == vm::VT_TABLE) {
        // Colour and position alternate at 0, 1, 2, ...
        for (int i = 0;; i += 2) {
            // The first push moves the table one slot down, hence -1 for the colour and -2 for the
            // position.
            vm::vmRawGetIndex(L, -1, i);
            vm::vmRawGetIndex(L, -2, i + 1);
            int colorType = vm::vmType(L, -2), positionType = vm::vmType(L, -1);
            // A missing colour ends the list. Both values are popped, leaving the table on top for
            // the final pop.
            if (colorType == vm::VT_NIL) {
                vm::vmSetTop(L, -3);
                break;
            }
            // An odd entry count ends here: with entries 0 to 2 filled, the second colour has no
            // position.
            if (positionType == vm::VT_NIL) fw::raiseError(L, ERR_MISSINGPARAMTR);
            if (colorType != vm::VT_NUMBER || positionType != vm::VT_NUMBER) fw::raiseError(L, ERR_NUMTABLEARG);
            double position = vm::vmToNumber(L, -1);
            if (position < 0.0 || position > 1.0) fw::raiseError(L, ERR_WRONGUSAGE);
            if (gradient.stops.size() == kMaxGradientStops) fw::raiseError(L, ERR_INTERNAL);
            // Going through int64_t keeps negative numbers defined: -1 becomes 0xFFFFFF after the
            // mask.
            gradient.stops.push_back({static_cast<uint32_t>(static_cast<int64_t>(vm::vmToNumber(L, -2))) & 0xFFFFFF, position});
            vm::vmSetTop(L, -3);
        }
        // An empty table passes and adds no stops, but a single stop gives nothing to blend with.
        if (gradient.stops.size() == 1) fw::raiseError(L, ERR_WRONGUSAGE);
    }
    // Pops the value of "colors", whatever its type was.
    vm::vmSetTop(L, -2);
}

int cmdCreateGradientBrush(VmState* L) {
    fw::checkArgCount(L, 6, 8);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    int32_t width = fw::checkInteger(L, 2), height = fw::checkInteger(L, 3);
    Gradient gradient;
    readGradientArgs(L, 4, gradient);
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    checkBrushReplaceable(L, id);
    auto brush = newBrush(L);
    raiseIf(L, makeBrush(*brush, width, height));
    raiseIf(L, drawGradient(*brush->bitmap, 0, 0, width, height, gradient));
    return finishNewBrush(L, std::move(brush), id);
}

int cmdCreateTexturedBrush(VmState* L) {
    fw::checkArgCount(L, 4, 6);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    Brush& texture = checkBrush(L, 2);
    int32_t width = fw::checkInteger(L, 3), height = fw::checkInteger(L, 4);
    int32_t x = fw::optInteger(L, 5, 0), y = fw::optInteger(L, 6, 0);
    // The texture must outlive the drawing and keep its number, so the new brush may not take its
    // id.
    if (!id.isNil && !texture.header.handle && texture.header.id == id.id) return ERR_WRONGUSAGE;
    if (texture.imageType == IMAGETYPE_VECTOR) return ERR_BRUSHTYPE;
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    checkBrushReplaceable(L, id);
    auto brush = newBrush(L);
    raiseIf(L, makeBrush(*brush, width, height));
    // Only the texture's bitmap is used; its mask and alpha channel do not reach the new brush.
    tileTexture(*brush->bitmap, *texture.bitmap, x, y);
    return finishNewBrush(L, std::move(brush), id);
}

}  // namespace gfx
