// REDRAW: composing a rectangle of a display from its background and the
// layers of the shown BGPic, and where a layer change's rectangle goes
// (redrawn at once, collected for a batch, or noted as dirty).
#pragma once

#include <cstdint>

#include "display/display.h"
#include "display/layer.h"

namespace disp {

enum RedrawFlag : uint32_t {
    REDRAW_NOSPRITES = 0x01, REDRAW_SPRITESONLY = 0x02, REDRAW_DISPLAYBUFFER = 0x04, REDRAW_BGPICSET = 0x08,
    REDRAW_LOGICAL = 0x10,
};

// Composes x, y, width, height of the display into dst. Bad arguments print
// the engine's diagnostic line and draw nothing; a call from inside a
// redraw does the same instead of recursing.
void REDRAW(Display* display, LayerStack* stack, gfx::Bitmap* dst, int32_t x, int32_t y, int32_t width, int32_t height,
            uint32_t flags);

// Sees every composed rectangle (tests, benchmarks).
using RedrawObserver = void (*)(int32_t x, int32_t y, int32_t width, int32_t height);
void setRedrawObserver(RedrawObserver observer);

// The holder of a display's layers: the shown BGPic record or the display itself.
const void* layerHolder(const Display& display);
LayerStack& displayStack(Display& display);
// The stack that layer commands work on: the shown BGPic's, or that of the
// BGPic selected in layer mode.
LayerStack& layerTargetStack(Display& display);
// SelectBGPic in layer mode: 0, ERR_SELECTBGPIC when another display shows
// the BGPic, ERR_NOLAYERS without layers on the current display.
int32_t checkLayerMode(gfx::BGPic& bgpic);
// EndSelect of it: caches cleared, the noted rectangles redrawn where it is shown.
void layerModeEnded(gfx::BGPic& bgpic);

// A changed area of the display's layers: composed and shown at once, or
// kept while a batch is open (nested batches redraw when the outermost ends);
// in layer mode noted until the selection ends.
void invalidateLayers(Display& display, const Rect& area);
void beginLayerBatch();
void endLayerBatch();
// RAII form for command handlers.
struct LayerBatch {
    LayerBatch() { beginLayerBatch(); }
    ~LayerBatch() { endLayerBatch(); }
    LayerBatch(const LayerBatch&) = delete;
    LayerBatch& operator=(const LayerBatch&) = delete;
};

// After EndSelect of a layer drawn into: caches cleared (or the
// transformed image made again) and its box redrawn where it is shown.
void layerDrawnInto(void* layer);

// The whole display composed again (a new BGPic shown, layers switched on).
void recomposeDisplay(Display& display);

}  // namespace disp
