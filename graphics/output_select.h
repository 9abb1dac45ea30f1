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
// A layer's own planes as the output (SelectLayer); drawing treats them as
// a brush. EndSelect calls the hook with the layer so that it is drawn again.
int32_t selectLayerPlanes(void* layer, Bitmap& bitmap, Mask* mask, AlphaChannel* alpha);
void setLayerSelectionEndHook(void (*hook)(void* layer));
// ERR_WRONGUSAGE when nothing is selected.
int32_t endSelect();

bool isSelected(const Brush* brush);
bool isSelected(const BGPic* bgpic);
bool selectionActive();

}  // namespace gfx
