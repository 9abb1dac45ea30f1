// The event dispatcher: a resumable scan that runs at most one callback per
// call. Its order: music buffer, timers, media notifications, mouse moves,
// network, inter-program commands, user messages, then the queue (ageing,
// label jumps, display handlers, buttons, key and window handlers), the
// ONBUTTONOVER labels and button hover.
#pragma once

#include <cstdint>

#include "events/event_hooks.h"
#include "vm/vm.h"

namespace events {

struct DispatchResult {
    StepOutcome outcome = StepOutcome::Done;
    int32_t error = 0;
    int32_t labelTarget = -1;  // Jump
};

// Runs the scan until one callback ran (its message table is then on the
// stack), a label jump was found, or the scan ended (Done; it starts over
// next time).
DispatchResult dispatchStep(vm::VmState* L);
// Whether a scan is in progress (not at its start).
bool scanInProgress();
// Abandons the scan in progress (BreakEventHandler).
void breakScan();
// Microseconds until the dispatcher has something due without input (the
// next timer); a large number when nothing.
int64_t microsUntilDue();

// The event timeout in microseconds (ageing, mouse moves).
int64_t eventTimeoutMicros();

}  // namespace events
