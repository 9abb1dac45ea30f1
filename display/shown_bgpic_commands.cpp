// DisplayBGPic: another BGPic on the current display.
#include "base/error_codes.h"
#include "display/display_handlers.h"
#include "display/display_lookup.h"
#include "display/shown_bgpic.h"
#include "framework/args.h"
#include "graphics/brush_handlers.h"

namespace disp {

// DisplayBGPic(id [, type [, speed [, parameter]]]) or DisplayBGPic(id, table):
// the transition arguments are those of the transition effects. The effects
// are not in this player yet, so every transition shows the BGPic at once.
int cmdDisplayBGPic(VmState* L) {
    fw::checkArgCount(L, 1, 4);
    gfx::BGPic& bgpic = gfx::checkBGPic(L, 1);
    if (fw::hasArg(L, 2)) {
        int type = vm::vmType(L, 2);
        if (type == vm::VT_TABLE) {
            int32_t effect = 0;
            fw::getIntField(L, 2, "type", effect);
        } else if (type != vm::VT_NIL) {
            fw::checkInteger(L, 2);
            fw::optInteger(L, 3, -1);
            fw::optInteger(L, 4, -1);
        }
    }
    return displayBGPic(checkCurrentDisplay(L), bgpic);
}

}  // namespace disp
