// Engine of the table helper commands: the length rule and the sort.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace core {

// The number of consecutive non-Nil entries at the keys 0, 1, 2, ... of the
// table at index (raw access).
int64_t tableLength(vm::VmState* L, int table);

// Sorts the entries 0..n-1 of the table at index in place: quicksort with a
// median-of-three pivot. compare is the stack index of the order function,
// or 0 for the VM's less-than with case-insensitive texts. Returns ERR_NONE,
// ERR_STACK, ERR_SORTFUNC for an order function that contradicts itself, or
// the error of the order function.
int32_t sortTable(vm::VmState* L, int table, int compare, int64_t n);

}  // namespace core
