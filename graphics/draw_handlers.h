// Handlers of the draw library, and SetDrawTagsDefault of the graphics
// library, by file.
#pragma once

#include "vm/vm.h"

namespace gfx {

using vm::VmState;

// draw_commands.cpp
int cmdBox(VmState* L);
int cmdCircle(VmState* L);
int cmdEllipse(VmState* L);
int cmdArc(VmState* L);
int cmdLine(VmState* L);
int cmdPlot(VmState* L);
int cmdPolygon(VmState* L);
int cmdCls(VmState* L);
int cmdReadPixel(VmState* L);

// draw_state_commands.cpp
int cmdSetFillStyle(VmState* L);
int cmdSetFormStyle(VmState* L);
int cmdSetLineWidth(VmState* L);
int cmdSetDrawTagsDefault(VmState* L);

}  // namespace gfx
