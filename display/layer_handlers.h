// The layers library's handlers, grouped by file, and the lookups they share.
#pragma once

#include <memory>
#include <vector>

#include "display/display.h"
#include "display/layer.h"
#include "vm/vm.h"

namespace disp {

using vm::VmState;

// The display whose shown BGPic holds the layers that commands work on,
// after the output-device checks (ERR_SELECTBRUSH, ERR_SELECTANIM,
// ERR_SELECTMASK, ERR_SELECTALPHACHANNEL) and ERR_NOLAYERS.
Display& checkLayerDisplay(VmState* L);
// The layers an argument names: a position, a name or a group (raises
// ERR_STRORNUM, ERR_LAYERRANGE, ERR_FINDLAYER).
std::vector<Layer*> checkLayers(VmState* L, int index, LayerStack& stack);
Layer& checkOneLayer(VmState* L, int index, LayerStack& stack);
void raiseIfError(VmState* L, int32_t err);
// ERR_WRONGUSAGE for a shadow or border the layer cannot draw.
int32_t shadowStyleError(const ShadowStyle& s);
int32_t borderStyleError(const BorderStyle& b);
// Redraws the union of `before` and the layer's bounding box now.
void layerMoved(Display& d, const Layer& layer, const Rect& before);

// Reads the insert options (position, name, styles) of a layer-making
// command from the table at index; 0 when absent.
struct InsertOptions {
    int32_t position = 0;
};
void readInsertOptions(VmState* L, int index, LayerStack& stack, Layer& layer, InsertOptions& out);
// Inserts a made layer into the layers the commands work on, with the
// insert options of the table at optionIndex when that argument is given
// (the display commands' path: DisplayBrush, DisplayTextObject, ...).
void insertWithOptions(VmState* L, Display& display, std::unique_ptr<Layer> layer, int optionIndex);
// Applies the style keys of the table at index; raises on errors.
void applyStyleTable(VmState* L, int index, LayerStack& stack, Layer& layer, bool inserting);

// layer_commands.cpp
int cmdEnableLayers(VmState* L);
int cmdDisableLayers(VmState* L);
int cmdCreateLayer(VmState* L);
int cmdInsertLayer(VmState* L);
int cmdRemoveLayer(VmState* L);
int cmdFreeLayers(VmState* L);
int cmdShowLayer(VmState* L);
int cmdHideLayer(VmState* L);
int cmdLayerToFront(VmState* L);
int cmdLayerToBack(VmState* L);
int cmdSwapLayers(VmState* L);
int cmdSetLayerZPos(VmState* L);
int cmdSetLayerName(VmState* L);
int cmdLayerExists(VmState* L);
int cmdSelectLayer(VmState* L);
int cmdGetLayerAtPos(VmState* L);
int cmdUndo(VmState* L);
int cmdModifyLayerFrames(VmState* L);
int cmdNextFrame(VmState* L);
int cmdDumpLayers(VmState* L);

// layer_style_commands.cpp
int cmdGetLayerStyle(VmState* L);
int cmdSetLayerStyle(VmState* L);
int cmdSetLayerTransparency(VmState* L);
int cmdSetLayerTint(VmState* L);
int cmdSetLayerAnchor(VmState* L);
int cmdRotateLayer(VmState* L);
int cmdScaleLayer(VmState* L);
int cmdTransformLayer(VmState* L);
int cmdTranslateLayer(VmState* L);
int cmdSetLayerFilter(VmState* L);
int cmdSetLayerShadow(VmState* L);
int cmdSetLayerBorder(VmState* L);

// layer_display_commands.cpp
int cmdDisplayBrush(VmState* L);
int cmdDisplayBrushPart(VmState* L);
int cmdDisplayBGPicPart(VmState* L);

}  // namespace disp
