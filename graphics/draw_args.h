// Reading gradient descriptions and draw tags from script arguments: shared
// by the draw library and by every command with gradient option keys.
#pragma once

#include "graphics/draw_raster.h"
#include "graphics/draw_state.h"
#include "graphics/gradient.h"
#include "vm/vm.h"

namespace gfx {

// The flat list colour, position, colour, position, ... at stack index
// `list` (positions from key 0 on). Raises ERR_MISSINGPARAMTR for a colour
// without position, ERR_NUMTABLEARG (naming `key`) for a non-number,
// ERR_INTERNAL for more than 64 stops, ERR_WRONGUSAGE for one stop or a
// position outside 0.0..1.0. An empty list means start and end colour.
void readGradientStops(vm::VmState* L, int list, const char* key, std::vector<GradientStop>& stops);
// The keys centerx, centery, balance, border and colors of an option table.
void readGradientOptions(vm::VmState* L, int table, Gradient& gradient);
// The keys gradientstyle, gradientstartcolor, gradientendcolor,
// gradientangle, gradientcenterx, gradientcentery, gradientbalance,
// gradientborder and gradientcolors; true when any was present.
bool readGradientFields(vm::VmState* L, int table, Gradient& gradient);

// `count` vertices (x, y pairs from key 0 on) of the table at `table`,
// truncated. ERR_WRONGUSAGE when one is missing or not a finite number.
int32_t readPolygonVertices(vm::VmState* L, int table, int32_t count, std::vector<PointF>& out);
// The insert, transformation, shadow and border keys of a draw-tag table
// over `tags` (the layer checks the shadow and border values).
void readDrawTags(vm::VmState* L, int table, DrawTags& tags);

}  // namespace gfx
