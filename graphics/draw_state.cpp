// The draw library's process-wide state and hooks.
#include "graphics/draw_state.h"

#include <algorithm>

namespace gfx {
namespace {

// Keeps one drawing state and one set of hooks for the whole process and hands out references to
// them, so what a setter changes is seen by the next reader.
ShapeState gState;
DrawHooks gHooks;

}  // namespace

ShapeState& shapeState() { return gState; }
void resetShapeState() { gState = ShapeState(); }

void setFormNormal() { gState.formStyle = FORM_NORMAL; }

// Drops only the NORMAL bit, so styles add up: from 1 this gives 16, from FORM_SHADOW (32) it
// gives 48.
void setFormAntialias() { gState.formStyle = (gState.formStyle & ~FORM_NORMAL) | FORM_ANTIALIAS; }

void setFormShadow(uint32_t color, int32_t distance, int32_t direction) {
    gState.formStyle = (gState.formStyle & ~FORM_NORMAL) | FORM_SHADOW;
    gState.shadowColor = color;
    gState.shadowDistance = std::clamp(distance, 1, kMaxShadowDistance);
    gState.shadowDirection = direction >= SHDWNORTH && direction <= SHDWNORTHWEST ? direction : SHDWSOUTHEAST;
}

void setFormEdge(uint32_t color, int32_t size) {
    gState.formStyle = (gState.formStyle & ~FORM_NORMAL) | FORM_EDGE;
    gState.edgeColor = color;
    gState.edgeSize = std::clamp(size, 1, kMaxEdgeSize);
}

void setDrawHooks(const DrawHooks& hooks) { gHooks = hooks; }
const DrawHooks& drawHooks() { return gHooks; }

}  // namespace gfx
