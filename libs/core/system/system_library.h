// The system library: registration of its commands and constants.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace core {

int32_t registerSystemLibrary(vm::VmState* L);

}  // namespace core
