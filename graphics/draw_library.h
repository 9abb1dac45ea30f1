// The draw library: registration of the shape and drawing-state commands.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace gfx {

int32_t registerDrawLibrary(vm::VmState* L);

}  // namespace gfx
