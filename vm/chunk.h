// Internal interface of the chunk loader, writer and code verifier.
#pragma once

#include "vm/state.h"

namespace vm {

// Deepest nesting of prototypes a chunk may have (protects the native stack).
inline constexpr int MAX_PROTO_NESTING = 200;

// The code verifier: true when the prototype may run. Its nested prototypes
// must already be loaded (they are verified on their own).
bool verifyPrototype(const VmPrototype* p);

// Runs body in protected mode without a call; 0 or the error code.
int protectedRun(VmState* L, int (*body)(VmState*, void*), void* data);

}  // namespace vm
