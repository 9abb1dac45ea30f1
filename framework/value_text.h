// The VM's tostring as commands use it (DebugPrint, ToString, Print).
#pragma once

#include <string>

#include "vm/vm.h"

namespace fw {

// A "__tostring" metamethod's result; else Nil "Nil", booleans "true"/"false",
// numbers "%.14g", strings themselves, "Table: %p", "Function: %p",
// "UserData: %p" (full and light) and "Thread: %p".
std::string valueToText(vm::VmState* L, int index);

// Numbers as the language writes them: "%.14g".
std::string numberToText(double number);

}  // namespace fw
