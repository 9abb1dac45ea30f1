// The event library: event handlers, the dispatcher, label events, polling
// and waiting, intervals and timeouts, and the program's message port.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace events {

int32_t registerEventLibrary(vm::VmState* L);

int cmdSendMessage(vm::VmState* L);

}  // namespace events
