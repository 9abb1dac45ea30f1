// The wait service of the script thread.
#include "libs/core/system/system_wait.h"

#include <algorithm>

#include "platform/os/clock.h"

namespace core {
namespace {

WaitService& currentService() {
    static WaitService service = nullptr;
    return service;
}

// Slices keep the event service responsive during long waits.
constexpr int64_t kSliceMicros = 20'000;

}  // namespace

void setWaitService(WaitService service) { currentService() = service; }

int32_t waitSlice(vm::VmState* L, int64_t micros) {
    if (WaitService service = currentService()) return service(L, micros);
    platform::sleepMicros(micros);
    return 0;
}

int32_t waitMicros(vm::VmState* L, int64_t micros) {
    int64_t end = platform::monotonicMicros() + micros;
    for (int64_t left = micros; left > 0; left = end - platform::monotonicMicros())
        if (int32_t err = waitSlice(L, std::min(left, kSliceMicros))) return err;
    return 0;
}

}  // namespace core
