// Display commands of the graphics library: refresh batching, frame pacing
// and double buffering.
#include "base/error_codes.h"
#include "display/display.h"
#include "display/display_handlers.h"
#include "display/display_lookup.h"
#include "display/double_buffer.h"
#include "framework/args.h"
#include "platform/backend.h"

namespace disp {

// Handles script commands that check their arguments, resolve the current display and pass the
// work to the refresh, pacing or double-buffer functions. A handler returns either its callee's
// result passed straight through or the number of values it pushed, 0 or 1. Setting the frame
// limit is the one command here that does not depend on which display is current.
int cmdBeginRefresh(VmState* L) {
    fw::checkArgCount(L, 0, 1);
    bool force = fw::optInteger(L, 1, 0) != 0;
    return beginRefresh(checkCurrentDisplay(L), force);
}

int cmdEndRefresh(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    endRefresh(checkCurrentDisplay(L));
    return 0;
}

int cmdVWait(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    checkCurrentDisplay(L).pacer.vwait(platform::activeBackend().window());
    return 0;
}

// The limit is one for all displays.
int cmdSetFPSLimit(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t n = fw::checkInteger(L, 1);
    // Each pacer keeps its own copy of the limit, so the getter can read the current display's
    // alone. The cast needs the object header at the very start of Display.
    for (fw::ObjectHeader* h = displayList().head; h; h = h->next) reinterpret_cast<Display*>(h)->pacer.setLimit(n);
    return 0;
}

int cmdGetFPSLimit(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    vm::vmPushNumber(L, checkCurrentDisplay(L).pacer.limit);
    return 1;
}

int cmdBeginDoubleBuffer(VmState* L) {
    fw::checkArgCount(L, 0, 1);
    bool hardware = fw::optInteger(L, 1, 0) != 0;
    return beginDoubleBuffer(checkCurrentDisplay(L), hardware);
}

int cmdEndDoubleBuffer(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    return endDoubleBuffer(checkCurrentDisplay(L));
}

int cmdFlip(VmState* L) {
    fw::checkArgCount(L, 0, 1);
    bool sync = fw::optInteger(L, 1, 1) != 0;
    return flip(checkCurrentDisplay(L), sync);
}

}  // namespace disp
