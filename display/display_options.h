// The option tables of CreateDisplay and SetDisplayAttributes.
#pragma once

#include <cstdint>

#include "display/display.h"
#include "vm/vm.h"

namespace disp {

// Reads the options of the table at `table` into settings; creating adds
// the keys that only CreateDisplay reads. Raises on a wrong field type;
// returns 0 or an error code for a wrong value.
int32_t readDisplayOptions(vm::VmState* L, int table, DisplaySettings& settings, bool creating);

}  // namespace disp
