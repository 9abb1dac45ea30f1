// Clip region commands: CreateClipRegion, SetClipRegion, FreeClipRegion.
#include <new>

#include "base/error_codes.h"
#include "framework/args.h"
#include "framework/error_report.h"
#include "graphics/graphics_handlers.h"
#include "graphics/graphics_library.h"
#include "graphics/output.h"
#include "graphics/position.h"

namespace gfx {
namespace {

constexpr int32_t kBox = 14;    // BOX
constexpr int32_t kShape = 28;  // SHAPE

// Special positions resolve against the active clip region when there is
// one, else against the whole output (no output: a target of size 0).
PositionTarget targetFor(Axis axis) {
    const OutputDevice* out = currentOutput();
    if (!out) return {};
    // The region gives both size and offset: with x = 100 and width = 200 a special position is
    // worked out within 200 pixels and then counted from 100.
    if (const ClipRegion* clip = out->clip)
        return axis == Axis::X ? PositionTarget{clip->width, clip->x} : PositionTarget{clip->height, clip->y};
    return axis == Axis::X ? PositionTarget{out->width, 0} : PositionTarget{out->height, 0};
}

// Reports through the return value and does not raise: null means not found, with the code in
// `err`. On success `err` is left alone. The number is stored so that the error message can name
// the region.
ClipRegionRecord* checkClipRegion(VmState* L, int index, int32_t& err) {
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    if (ClipRegionRecord* record = findClipRegion(ref)) return record;
    fw::setErrorNumber(ref.id);
    err = ERR_FINDCLIPREGION;
    return nullptr;
}

// Reads the region of CreateClipRegion from argument 2 on.
int32_t readRegion(VmState* L, ClipRegion& region) {
    int32_t type = fw::checkInteger(L, 2);
    if (type == kBox) {
        // Width and height come last in the argument list but are read first, since resolving a
        // special position needs the size of the box.
        int32_t width = fw::checkInteger(L, 5), height = fw::checkInteger(L, 6);
        int32_t x = resolvePosition(fw::checkInteger(L, 3), Axis::X, width, targetFor(Axis::X));
        int32_t y = resolvePosition(fw::checkInteger(L, 4), Axis::Y, height, targetFor(Axis::Y));
        return makeBoxRegion(region, x, y, width, height);
    }
    if (type != kShape) return ERR_WRONGUSAGE;
    fw::ObjectRef brushRef = fw::readObjectRef(L, 3);
    BrushShape brush;
    // Without a hook no brush can be found, so this ends in the same error as an unknown brush.
    if (!libraryHooks().findBrush || !libraryHooks().findBrush(brushRef, brush)) {
        fw::setErrorNumber(brushRef.id);
        return ERR_FINDBRUSH;
    }
    // The shape is taken from the mask, which is dereferenced below, so a brush without one has to
    // stop here.
    if (!brush.mask) return ERR_NOMASKBRUSH;
    int32_t x = resolvePosition(fw::checkInteger(L, 4), Axis::X, brush.width, targetFor(Axis::X));
    int32_t y = resolvePosition(fw::checkInteger(L, 5), Axis::Y, brush.height, targetFor(Axis::Y));
    return makeShapeRegion(region, *brush.mask, x, y);
}

}  // namespace

int cmdCreateClipRegion(VmState* L) {
    fw::checkArgCount(L, 5, 6);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    // The new region is completed before an old one with the same number is freed. If readRegion
    // returns an error, the old region is still there.
    auto* record = new (std::nothrow) ClipRegionRecord;
    if (!record) return ERR_MEM;
    if (int32_t err = readRegion(L, record->region)) {
        // The list does not own the record until linkNewObject, so this path has to delete it.
        delete record;
        return err;
    }
    if (!id.isNil)
        if (fw::ObjectHeader* old = fw::findById(clipRegionList(), id.id))
            freeClipRegion(L, reinterpret_cast<ClipRegionRecord*>(old));
    fw::linkNewObject(clipRegionList(), &record->header, OT_CLIPREGION, id);
    // A numbered region returns nothing to the script; for Nil the handle is pushed as the single
    // result.
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, fw::objectHandle(&record->header));
    return 1;
}

int cmdSetClipRegion(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    OutputDevice* out = currentOutput();
    if (!out) return ERR_FINDDISPLAY;
    if (out->kind == OUTPUT_MASK || out->kind == OUTPUT_ALPHACHANNEL) return ERR_WRONGUSAGE;
    fw::ObjectRef ref = fw::readObjectRef(L, 1);
    // Both conditions matter: a region addressed by handle may also carry the number 0 and must
    // not be mistaken for NONE.
    if (!ref.handle && (ref.id == -1 || ref.id == 0)) {  // NONE
        activateClipRegion(*out, nullptr);
        return 0;
    }
    int32_t err = 0;
    ClipRegionRecord* record = checkClipRegion(L, 1, err);
    if (!record) return err;
    const ClipRegion& r = record->region;
    // Added in 64 bits, as x plus width can exceed an int32_t. A region that ends exactly at the
    // edge, such as 540 + 100 on a width of 640, is accepted.
    if (int64_t{r.x} + r.width > out->width || int64_t{r.y} + r.height > out->height) return ERR_WRONGCLIPREG;
    activateClipRegion(*out, &record->region);
    return 0;
}

int cmdFreeClipRegion(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    ClipRegionRecord* record = checkClipRegion(L, 1, err);
    // Freeing an unknown region is an error and not silently ignored.
    if (!record) return err;
    freeClipRegion(L, record);
    return 0;
}

}  // namespace gfx
