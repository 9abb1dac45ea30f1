// The text library: registration of its commands.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace text {

int32_t registerTextLibrary(vm::VmState* L);

}  // namespace text
