// The display state of layers on a display that scales layers: positions,
// sizes and outline geometry multiplied by the layer-scale factors, with the
// layer's image rendered at that size and caches of its own.
#pragma once

#include <array>
#include <cstdint>

#include "display/display.h"
#include "display/layer.h"

namespace disp {

// Made from the script state and the factors; `made*` keep what it was made
// from, so that a change to any of it (a style, the source, the factors)
// makes it again on its next use. Images and caches are in display
// coordinates; the script state's images are never shared with it.
struct ScaledLayerState {
    LayerState state;
    BorderStyle border;
    ShadowStyle shadow;
    int32_t shadowSizeY = 0;

    LayerState madeFrom;  // the script state without its images
    BorderStyle madeBorder;
    ShadowStyle madeShadow;
    std::array<FilterSlot, kFilterCount> madeFilters{};
    const void* madeSource = nullptr;
    const void* madeOwn = nullptr;
    const void* madeRendered = nullptr;
    double fx = 1, fy = 1;
    bool smooth = false;
    int32_t error = 0;  // the scaled picture could not be made: the layer shows nothing
};

// True when the display shows its layers at a size other than the BGPic's.
bool scalesLayers(const Display& display);

// The state the display composes: the display state (made or made again as
// needed) on a display that scales layers, the script state otherwise.
// Errors of rendering the scaled image (ERR_MEM for a picture past the
// plane limit, ERR_WRONGUSAGE for a degenerate transformation).
int32_t displayView(Layer& layer, const Display& display, LayerView& out);

// A rectangle in BGPic coordinates as a rectangle of the display's buffers
// that covers everything the layers inside it draw there (rounding of the
// scaled images and outlines included).
Rect toDisplayRect(const Display& display, const Rect& area);

}  // namespace disp
