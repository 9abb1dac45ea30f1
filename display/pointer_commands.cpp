// Pointer commands: pointer objects and the pointer over the current display.
#include "base/error_codes.h"
#include "display/display.h"
#include "display/display_handlers.h"
#include "display/display_lookup.h"
#include "display/display_window.h"
#include "display/pointer.h"
#include "framework/args.h"
#include "graphics/brush_handlers.h"
#include "graphics/position.h"
#include "platform/backend.h"

namespace disp {
namespace {

Pointer& checkPointer(VmState* L, int index) {
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    if (Pointer* p = findPointer(ref)) return *p;
    if (ref.handle) fw::raiseError(L, ERR_FINDARRAY);
    fw::raiseErrorNumber(L, ERR_FINDPOINTER, ref.id);
}

gfx::PositionTarget targetFor(const gfx::OutputDevice& out, gfx::Axis axis) {
    if (const gfx::ClipRegion* clip = out.clip)
        return axis == gfx::Axis::X ? gfx::PositionTarget{clip->width, clip->x} : gfx::PositionTarget{clip->height, clip->y};
    return axis == gfx::Axis::X ? gfx::PositionTarget{out.width, 0} : gfx::PositionTarget{out.height, 0};
}

}  // namespace

// CreatePointer(id, type [, source [, hotx, hoty [, frame]]]): STDPTR_SYSTEM
// or STDPTR_BUSY make a standard pointer; #BRUSH makes an image pointer
// from brush `source` with its hot spot at hotx, hoty (default 0, 0). Sprite
// frames come with the sprite library: until then #SPRITE is refused.
int cmdCreatePointer(VmState* L) {
    fw::checkArgCount(L, 2, 6);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    int32_t type = fw::checkInteger(L, 2);
    int32_t kind = type;
    platform::PointerImage image;
    if (type == fw::OT_BRUSH) {
        gfx::Brush& brush = gfx::checkBrush(L, 3);
        int32_t hotX = fw::optInteger(L, 4, 0), hotY = fw::optInteger(L, 5, 0);
        if (brush.imageType != gfx::IMAGETYPE_RASTER) return ERR_BRUSHTYPE;
        if (int32_t err = pointerImageFromBrush(brush, hotX, hotY, image)) return err;
        kind = STDPTR_CUSTOM;
    } else if (type == fw::OT_SPRITE) {
        return ERR_UNIMPLCMD;
    } else if (type != STDPTR_SYSTEM && type != STDPTR_BUSY) {
        return ERR_WRONGUSAGE;
    }
    if (!id.isNil)
        if (Pointer* old = findPointer({id.id, nullptr}))
            if (int32_t err = freePointer(*old)) return err;
    Pointer* p = createPointer(id, kind, std::move(image));
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, p->header.handle);
    return 1;
}

int cmdFreePointer(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    return freePointer(checkPointer(L, 1));
}

// SetPointer(id) shows pointer object id over the current display;
// SetPointer(Nil) goes back to the system pointer.
int cmdSetPointer(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Pointer* p = vm::vmType(L, 1) == vm::VT_NIL ? nullptr : &checkPointer(L, 1);
    setDisplayPointer(checkCurrentDisplay(L), p);
    return 0;
}

int cmdShowPointer(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    setPointerHidden(checkCurrentDisplay(L), false);
    return 0;
}

int cmdHidePointer(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    setPointerHidden(checkCurrentDisplay(L), true);
    return 0;
}

// Positions are the script's (BGPic) coordinates; the window shows them
// scaled and offset by the letterbox margins.
int cmdMovePointer(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t x = fw::checkInteger(L, 1), y = fw::checkInteger(L, 2);
    Display& d = checkCurrentDisplay(L);
    x = gfx::resolvePosition(x, gfx::Axis::X, 0, targetFor(d.output, gfx::Axis::X));
    y = gfx::resolvePosition(y, gfx::Axis::Y, 0, targetFor(d.output, gfx::Axis::Y));
    double fx = d.scale.width > 0 ? static_cast<double>(d.scale.width) / d.bgpicWidth() : 1.0;
    double fy = d.scale.height > 0 ? static_cast<double>(d.scale.height) / d.bgpicHeight() : 1.0;
    Margins m = pictureOffset(d);
    if (d.state == DISPSTATE_OPEN)
        platform::activeBackend().window().movePointer(d.window, m.left + static_cast<int>(x * fx), m.top + static_cast<int>(y * fy));
    return 0;
}

}  // namespace disp
