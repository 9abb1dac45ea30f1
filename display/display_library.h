// The display library: registration, shutdown of displays and pointers.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace disp {

// Registers the display library's commands and constants and the display
// commands of the graphics library; installs SAFEBLT's display steps.
int32_t registerDisplayLibrary(vm::VmState* L);

}  // namespace disp
