// Handlers of the graphics library, by file.
#pragma once

#include "vm/vm.h"

namespace gfx {

using vm::VmState;

// color_commands.cpp
int cmdRGB(VmState* L);
int cmdARGB(VmState* L);
int cmdRed(VmState* L);
int cmdGreen(VmState* L);
int cmdBlue(VmState* L);
int cmdMixRGB(VmState* L);
int cmdGetRealColor(VmState* L);
int cmdGetRandomColor(VmState* L);
int cmdGetPen(VmState* L);

// clip_commands.cpp
int cmdCreateClipRegion(VmState* L);
int cmdSetClipRegion(VmState* L);
int cmdFreeClipRegion(VmState* L);

}  // namespace gfx
