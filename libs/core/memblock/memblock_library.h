// The memblock library: raw memory blocks (MEMORY objects) and their commands.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace core {

int32_t registerMemblockLibrary(vm::VmState* L);

int cmdAllocMem(vm::VmState* L);
int cmdFreeMem(vm::VmState* L);
int cmdPoke(vm::VmState* L);
int cmdPeek(vm::VmState* L);
int cmdFillMem(vm::VmState* L);
int cmdCopyMem(vm::VmState* L);
int cmdReadMem(vm::VmState* L);
int cmdWriteMem(vm::VmState* L);
int cmdDumpMem(vm::VmState* L);

}  // namespace core
