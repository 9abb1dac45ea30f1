// The event library. For now it holds the commands of the program's public
// message port (CreatePort, SendMessage); the event queue, dispatcher,
// buttons and handlers join it later.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace events {

int32_t registerEventLibrary(vm::VmState* L);

int cmdSendMessage(vm::VmState* L);

}  // namespace events
