// Waiting on the script thread. Wait, WaitTimer and the inter-program
// commands hand their waiting time to one service, which the event system
// installs so that displays and events are handled while a script waits.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace core {

// Waits up to `micros` (the service may return earlier, for example when an
// event arrived) and handles what is pending. Returns 0, or the error code
// that ends the wait (ERR_USERABORT when the user closed the display).
using WaitService = int32_t (*)(vm::VmState* L, int64_t micros);

// nullptr restores the default, a plain sleep of the platform clock.
void setWaitService(WaitService service);

// One slice of waiting through the service.
int32_t waitSlice(vm::VmState* L, int64_t micros);

// Waits until `micros` have passed on the platform clock; returns 0 or the
// service's error code.
int32_t waitMicros(vm::VmState* L, int64_t micros);

}  // namespace core
