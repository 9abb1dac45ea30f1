// Script callbacks of the event system: registry references, the handler
// names, and the protected call with its message table.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "events/input_state.h"
#include "vm/vm.h"

namespace events {

// References to script values kept for callbacks; -1 stands for none.
int32_t makeReference(vm::VmState* L, int index);
void pushReference(vm::VmState* L, int32_t ref);
// Releases the reference and sets it to -1.
void releaseReference(vm::VmState* L, int32_t& ref);
void releaseSlot(vm::VmState* L, EventHandlerSlot& slot);

// The 27 display handler names and the 11 program handler names, lower case,
// in slot order.
extern const char* const kDisplayHandlerNames[kDisplaySlotCount];
extern const char* const kProgramHandlerNames[kProgramSlotCount];
enum DisplaySlot {
    DS_ONKEYDOWN, DS_ONKEYUP, DS_ONMOUSEMOVE, DS_CLOSEWINDOW, DS_MOVEWINDOW, DS_SIZEWINDOW, DS_ACTIVEWINDOW,
    DS_INACTIVEWINDOW, DS_HIDEWINDOW, DS_SHOWWINDOW, DS_ONMOUSEDOWN, DS_ONMOUSEUP, DS_ONRIGHTMOUSEDOWN,
    DS_ONRIGHTMOUSEUP, DS_ONWHEELDOWN, DS_ONWHEELUP, DS_MODESWITCH, DS_ONDROPFILE, DS_CLIPBOARDCHANGE,
    DS_ONMIDMOUSEDOWN, DS_ONMIDMOUSEUP, DS_ORIENTATIONCHANGE, DS_SHOWKEYBOARD, DS_HIDEKEYBOARD, DS_HOTKEY,
    DS_TRAYICON, DS_ONTOUCH,
};
enum ProgramSlot {
    PS_ONSAMPLELOOP, PS_ONSAMPLEEND, PS_ONMUSICEND, PS_ONAREXX, PS_ONCONNECT, PS_ONDISCONNECT, PS_ONRECEIVEDATA,
    PS_ONRECEIVEUDPDATA, PS_ONVIDEOEND, PS_ONUSERMESSAGE, PS_FILLMUSICBUFFER,
};
// The program-wide slots (sound, network, ports).
std::array<EventHandlerSlot, kProgramSlotCount>& programSlots();

// Calls the callback `callbackRef` with a new message table holding
// "action" (the event's name: "OnMouseDown", "Interval", ...), what `fill` sets into the table on top of the stack, and
// "userdata" when userdataRef is not -1. On success the message table, with
// "nresults", "results" and "triggered" added, is left on the stack for
// WaitEvent/CheckEvent, and 0 is returned; otherwise the error code (the
// stack is as before). A quit asked for during the callback gives
// ERR_USERABORT.
int32_t callEventCallback(vm::VmState* L, int32_t callbackRef, int32_t userdataRef, std::string_view action,
                          const std::function<void(vm::VmState*)>& fill);

// Whether a callback of the event system is running (WaitEvent inside a
// callback is refused).
bool insideEventCallback();

}  // namespace events
