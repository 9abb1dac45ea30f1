// How the rest of the player hands time to the event system: the line hook
// (collects input while a script runs), the wait service of the system
// library, and the blocking waits of the event commands.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace events {

// Called by the runtime's line hook while the platform has messages waiting.
void serviceLineHook(vm::VmState* L);

// Waits up to micros for input, collects it; ERR_USERABORT once a quit was
// requested. The system library's Wait, WaitTimer and requesters wait here.
int32_t serviceWait(vm::VmState* L, int64_t micros);

// After Execute/Run: the other program had the input, so keys and buttons
// held, presses on buttons and queued input are forgotten (nothing stays
// down for a release that went to the other program).
void resetInputAfterProgram(vm::VmState* L);

// Long file operations (ApplyPatch) call this between pieces: input is
// collected and a quit request ends them (ERR_USERABORT).
int32_t serviceDuringOperation(vm::VmState* L);

// Once per run, when the applet's labels are known.
void prepareEvents(vm::VmState* L);

// Starts and stops the watcher that raises the platform's message flag
// regularly, so that the line hook collects window-system input that no
// thread announces.
void startInputWatcher();
void stopInputWatcher();

}  // namespace events
