// Raising lookups of displays for command handlers.
#pragma once

#include "display/display.h"
#include "vm/vm.h"

namespace disp {

// The display named by argument `index`; raises ERR_FINDDISPLAY (a number)
// or ERR_FINDARRAY (a handle).
Display& checkDisplay(vm::VmState* L, int index);
// The current display; raises ERR_FINDDISPLAY when there is none.
Display& checkCurrentDisplay(vm::VmState* L);

}  // namespace disp
