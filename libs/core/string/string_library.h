// The string library: registration of its commands.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace core {

int32_t registerStringLibrary(vm::VmState* L);

}  // namespace core
