// Handlers of the system library, grouped by the file that implements them.
#pragma once

#include "vm/vm.h"

namespace core {

using vm::VmState;

// VM-level commands (vm_commands.cpp).
int cmdGetType(VmState* L);
int cmdSetMetaTable(VmState* L);
int cmdGetMetaTable(VmState* L);
int cmdRawEqual(VmState* L);
int cmdRawGet(VmState* L);
int cmdRawSet(VmState* L);
int cmdNextItem(VmState* L);
int cmdPairs(VmState* L);
int cmdIPairs(VmState* L);
int cmdForEach(VmState* L);
int cmdForEachI(VmState* L);
int cmdUnpack(VmState* L);
int cmdGCInfo(VmState* L);
int cmdCollectGarbage(VmState* L);

// Debugging and error policy (debug_commands.cpp).
int cmdDebugPrint(VmState* L);
int cmdDebugOutput(VmState* L);
int cmdAssert(VmState* L);
int cmdEnd(VmState* L);
int cmdError(VmState* L);
int cmdGetErrorName(VmState* L);
int cmdGetLastError(VmState* L);
int cmdExitOnError(VmState* L);
int cmdRaiseOnError(VmState* L);
int cmdGetConstant(VmState* L);

// Generic object commands (object_commands.cpp).
int cmdGetObjects(VmState* L);
int cmdHaveObject(VmState* L);
int cmdGetObjectType(VmState* L);
int cmdSetObjectData(VmState* L);
int cmdGetObjectData(VmState* L);
int cmdClearObjectData(VmState* L);
int cmdCopyObjectData(VmState* L);

}  // namespace core
