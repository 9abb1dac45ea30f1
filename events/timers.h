// Intervals and timeouts on the script side: the entries with their
// callbacks, and their dispatch (the timer step of the dispatcher).
#pragma once

#include <cstdint>

#include "events/event_hooks.h"
#include "events/timer_set.h"
#include "framework/objects.h"
#include "vm/vm.h"

namespace events {

struct TimerEntry {
    fw::ObjectHeader header;  // type OT_INTERVAL or OT_TIMEOUT
    int32_t callback = -1;
    int32_t userdata = -1;
    int32_t periodMillis = 0;
};

fw::ObjectList& timerList(TimerKind kind);
TimerSet& timerSet();

// Starts a timer; a numeric id of a timer of the same kind replaces it.
// The callback is at stack index fn, userdata (or none, 0) at ud.
// Returns the new entry.
TimerEntry* startTimer(vm::VmState* L, TimerKind kind, fw::ObjectIdArg id, int fn, int32_t periodMillis, int ud);
// Stops and frees a timer; false when the list has no such entry.
bool clearTimer(vm::VmState* L, TimerKind kind, fw::ObjectRef ref);
TimerEntry* findTimer(TimerKind kind, fw::ObjectRef ref);

// Step 2: runs the callback of the next expired timer.
StepOutcome dispatchTimers(vm::VmState* L, int32_t& error);

void clearAllTimers(vm::VmState* L);

}  // namespace events
