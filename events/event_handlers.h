// Command handlers of the event library, by the file that implements them.
#pragma once

#include "vm/vm.h"

namespace events {

// event_commands.cpp
int cmdInstallEventHandler(vm::VmState* L);
int cmdWaitEvent(vm::VmState* L);
int cmdCheckEvent(vm::VmState* L);
int cmdBreakEventHandler(vm::VmState* L);
int cmdClearEvents(vm::VmState* L);
int cmdFreeEventCache(vm::VmState* L);
int cmdSetEventTimeout(vm::VmState* L);
int cmdResetKeyStates(vm::VmState* L);
int cmdCtrlCQuit(vm::VmState* L);
int cmdEscapeQuit(vm::VmState* L);
int cmdLeftMouseQuit(vm::VmState* L);

// button_commands.cpp
int cmdMakeButton(vm::VmState* L);
int cmdDeleteButton(vm::VmState* L);
int cmdEnableButton(vm::VmState* L);
int cmdDisableButton(vm::VmState* L);
int cmdDumpButtons(vm::VmState* L);

// timer_commands.cpp
int cmdSetInterval(vm::VmState* L);
int cmdSetTimeout(vm::VmState* L);
int cmdClearInterval(vm::VmState* L);
int cmdClearTimeout(vm::VmState* L);
int cmdChangeInterval(vm::VmState* L);

// input_commands.cpp
int cmdIsLeftMouse(vm::VmState* L);
int cmdIsRightMouse(vm::VmState* L);
int cmdIsMidMouse(vm::VmState* L);
int cmdMouseX(vm::VmState* L);
int cmdMouseY(vm::VmState* L);
// Tells a qualifier name from a key name: a qualifier is tested against the backend's live
// modifiers, other keys against the current display's key table.
int cmdIsKeyDown(vm::VmState* L);
// Blocks until a press and its release have both arrived, then empties the event queue; a quit
// request ends it with ERR_USERABORT.
int cmdWaitLeftMouse(vm::VmState* L);
int cmdWaitRightMouse(vm::VmState* L);
int cmdWaitMidMouse(vm::VmState* L);
// Needs a fresh press and release: a key held at the call must come up first, and that release
// doesn't count. Unlike the mouse waits, it leaves the event queue as it is.
int cmdWaitKeyDown(vm::VmState* L);
int cmdWhileMouseDown(vm::VmState* L);
int cmdWhileRightMouseDown(vm::VmState* L);
// Takes no argument; the key comes from the label state's whileKey, and without a usable code
// there it returns at once.
int cmdWhileKeyDown(vm::VmState* L);
int cmdJoyDir(vm::VmState* L);
int cmdJoyFire(vm::VmState* L);
int cmdCountJoysticks(vm::VmState* L);

// label_commands.cpp
int cmdCreateButton(vm::VmState* L);
int cmdModifyButton(vm::VmState* L);
int cmdRemoveButton(vm::VmState* L);
int cmdCreateKeyDown(vm::VmState* L);
int cmdModifyKeyDown(vm::VmState* L);
int cmdRemoveKeyDown(vm::VmState* L);
int cmdEnableEvent(vm::VmState* L);
int cmdDisableEvent(vm::VmState* L);
int cmdGetEventCode(vm::VmState* L);
int cmdWhileMouseOn(vm::VmState* L);
int cmdBreakWhileMouseOn(vm::VmState* L);

}  // namespace events
