// The arexx library: the player's public port and commands or scripts sent
// to other programs and to the script server that owns the port "REXX".
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace core {

int32_t registerArexxLibrary(vm::VmState* L);

// Opens the program's public port; the event library registers it as
// CreatePort, the arexx library as CreateRexxPort.
int cmdCreatePublicPort(vm::VmState* L);
int cmdSendRexxCommand(vm::VmState* L);
int cmdRunRexxScript(vm::VmState* L);

}  // namespace core
