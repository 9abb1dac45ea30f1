// The math library: registration of its commands and its constant.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace core {

// Also seeds the random generator from the clock.
int32_t registerMathLibrary(vm::VmState* L);

}  // namespace core
