// The 22 command libraries in their fixed registration order.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace rt {

// Registers every library that exists, in order, each with the globals table
// on top of the stack; the stack is cleared after each. Returns 0 or the
// first library's error.
int32_t registerLibraries(vm::VmState* L);

}  // namespace rt
