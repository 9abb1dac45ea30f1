// Handlers of the display library and of the display commands of the
// graphics library, by file.
#pragma once

#include "vm/vm.h"

namespace disp {

using vm::VmState;

// display_commands.cpp
int cmdCreateDisplay(VmState* L);
// The int is either an error code or the number of results left on the stack: cmdOpenDisplay
// passes on openDisplay's code, 0 for success, while cmdGetPubScreens returns 1 for its table.
int cmdOpenDisplay(VmState* L);
int cmdCloseDisplay(VmState* L);
int cmdFreeDisplay(VmState* L);
int cmdSelectDisplay(VmState* L);
int cmdActivateDisplay(VmState* L);
// From here to cmdSetDisplayAttributes the handlers take no display argument; they work on the
// current display and raise ERR_FINDDISPLAY when there is none.
int cmdMoveDisplay(VmState* L);
int cmdShowDisplay(VmState* L);
int cmdHideDisplay(VmState* L);
int cmdSetTitle(VmState* L);
int cmdChangeDisplaySize(VmState* L);
int cmdChangeDisplayMode(VmState* L);
int cmdSetDisplayAttributes(VmState* L);
int cmdGetDisplayModes(VmState* L);
int cmdGetPubScreens(VmState* L);
int cmdShowScreen(VmState* L);

// frame_commands.cpp
int cmdBeginRefresh(VmState* L);
int cmdEndRefresh(VmState* L);
int cmdVWait(VmState* L);
int cmdSetFPSLimit(VmState* L);
int cmdGetFPSLimit(VmState* L);
int cmdBeginDoubleBuffer(VmState* L);
int cmdEndDoubleBuffer(VmState* L);
int cmdFlip(VmState* L);

// pointer_commands.cpp
int cmdCreatePointer(VmState* L);
int cmdFreePointer(VmState* L);
int cmdSetPointer(VmState* L);
int cmdShowPointer(VmState* L);
int cmdHidePointer(VmState* L);
int cmdMovePointer(VmState* L);

// snapshot_commands.cpp
int cmdSaveSnapshot(VmState* L);

// shown_bgpic_commands.cpp
int cmdDisplayBGPic(VmState* L);

}  // namespace disp
