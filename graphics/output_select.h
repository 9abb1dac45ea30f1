// Brushes and BGPics as the output device: SelectBrush, SelectMask,
// SelectAlphaChannel, SelectBGPic and EndSelect.
#pragma once

#include <cstdint>

#include "graphics/brush.h"
#include "graphics/output.h"

namespace gfx {

enum SelectMode : int32_t { SELMODE_NORMAL = 0, SELMODE_COMBO = 1, SELMODE_LAYERS = 2 };

// kind: OUTPUT_BRUSH (colour), OUTPUT_MASK or OUTPUT_ALPHACHANNEL. Selecting
// exactly what is selected does nothing; another selection is ended first.
int32_t selectBrush(Brush& brush, int32_t kind, int32_t mode, bool alphaFlag);
int32_t selectBGPic(BGPic& bgpic, int32_t mode, bool alphaFlag);
// A layer's own picture as the output (SelectLayer); drawing treats it as a
// brush selected for its colours only, so the layer's mask and alpha channel
// stay as they are. EndSelect calls layerEnded so that the layer is drawn again.
int32_t selectLayerPlanes(void* layer, Bitmap& bitmap);

// What the layer code answers for selections that concern layers.
struct LayerSelectionHooks {
    // SelectBGPic in layer mode: 0, or the refusal (ERR_SELECTBGPIC, ERR_NOLAYERS).
    int32_t (*checkLayerMode)(BGPic& bgpic) = nullptr;
    // EndSelect of a BGPic in layer mode, and of a layer drawn into.
    void (*layerModeEnded)(BGPic& bgpic) = nullptr;
    void (*layerEnded)(void* layer) = nullptr;
};
void setLayerSelectionHooks(const LayerSelectionHooks& hooks);
// ERR_WRONGUSAGE when nothing is selected.
int32_t endSelect();

bool isSelected(const Brush* brush);
bool isSelectedLayer(const void* layer);
bool isSelected(const BGPic* bgpic);
bool selectionActive();
// What is selected (OUTPUT_BRUSH, OUTPUT_BGPIC, ...; 0 for nothing): a BGPic
// selected for drawing is an output of kind OUTPUT_BRUSH.
int32_t selectedObjectType();

}  // namespace gfx
