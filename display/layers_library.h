// Registration of the layers library and of the layer hooks of graphics and displays.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace disp {

int32_t registerLayersLibrary(vm::VmState* L);
// The hooks alone (copy-on-write of shown objects, shape layers, redraws);
// registration installs them, tests call this directly.
void installLayerHooks();

}  // namespace disp
