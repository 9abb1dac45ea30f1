// The layers library's command table, the display commands of the brush and
// BGPic libraries, and the hooks through which graphics reaches the layers.
#include "display/layers_library.h"

#include <span>
#include <string_view>

#include "base/error_codes.h"
#include "display/layer_handlers.h"
#include "display/layer_redraw.h"
#include "display/layer_shape.h"
#include "framework/constant_tables.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "graphics/output_select.h"

namespace disp {
namespace {

// AddMove, ClearMove, DoMove and Collision join with sprites and moves.
const fw::CommandRow kLayerCommands[] = {
    {"EnableLayers", cmdEnableLayers},
    {"DisableLayers", cmdDisableLayers},
    {"CreateLayer", cmdCreateLayer},
    {"InsertLayer", cmdInsertLayer},
    {"RemoveLayer", cmdRemoveLayer},
    {"FreeLayers", cmdFreeLayers},
    {"ShowLayer", cmdShowLayer},
    {"HideLayer", cmdHideLayer},
    {"LayerToFront", cmdLayerToFront},
    {"LayerToBack", cmdLayerToBack},
    {"SwapLayers", cmdSwapLayers},
    {"SetLayerZPos", cmdSetLayerZPos},
    {"SetLayerName", cmdSetLayerName},
    {"LayerExists", cmdLayerExists},
    {"SelectLayer", cmdSelectLayer},
    {"GetLayerAtPos", cmdGetLayerAtPos},
    {"GetLayerStyle", cmdGetLayerStyle},
    {"SetLayerStyle", cmdSetLayerStyle},
    {"SetLayerTransparency", cmdSetLayerTransparency},
    {"SetLayerTint", cmdSetLayerTint},
    {"SetLayerLight", cmdSetLayerTint},
    {"SetLayerAnchor", cmdSetLayerAnchor},
    {"RotateLayer", cmdRotateLayer},
    {"ScaleLayer", cmdScaleLayer},
    {"TransformLayer", cmdTransformLayer},
    {"TranslateLayer", cmdTranslateLayer},
    {"SetLayerFilter", cmdSetLayerFilter},
    {"SetLayerShadow", cmdSetLayerShadow},
    {"SetLayerBorder", cmdSetLayerBorder},
    {"Undo", cmdUndo},
    {"ModifyLayerFrames", cmdModifyLayerFrames},
    {"NextFrame", cmdNextFrame},
    {"DumpLayers", cmdDumpLayers},
};

// Kept apart from the layer commands because these rows are entered under the brush library's
// name, although their handlers belong to the display code.
const fw::CommandRow kBrushDisplayCommands[] = {
    {"DisplayBrush", cmdDisplayBrush},
    {"DisplayBrushPart", cmdDisplayBrushPart},
};

// Entered under bgpic, for the same reason as the brush rows.
const fw::CommandRow kBGPicDisplayCommands[] = {
    {"DisplayBGPicPart", cmdDisplayBGPicPart},
};

// Finds the constant rows by comparing the text of the library name. Without a match the span is
// empty, and registration gets no rows rather than an error.
std::span<const fw::ConstantRow> layerConstants() {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "layers") return {lib.rows, lib.count};
    return {};
}

// Tells graphics whether an object is on show, by comparing record addresses across the layers of
// all stacks. The type argument is ignored, since the address alone identifies the object.
bool layersShow(int32_t, const fw::ObjectHeader* record) {
    for (LayerStack* s : allStacks())
        for (auto& l : s->layers)
            if (l->source == record) return true;
    return false;
}

// A changed or freed object: its layers keep the old picture in `to`.
void retargetLayers(int32_t, const fw::ObjectHeader* from, fw::ObjectHeader* to) {
    for (LayerStack* s : allStacks())
        for (auto& l : s->layers)
            if (l->source == from) {
                // Source and id change together, so that a layer never pairs the new record with
                // the old object's id. The target is dereferenced here and must not be null once a
                // layer matches.
                l->source = to;
                l->sourceId = to->id;
            }
}

// The stack is looked up by the BGPic's address, so the layers of a picture go when the picture
// does.
void bgpicGone(const gfx::BGPic* bgpic) { dropStack(bgpic); }

}  // namespace

void installLayerHooks() {
    // The current hooks are read, two fields replaced and the set written back, which keeps
    // whatever else was installed in it. The draw hooks below are treated the same way.
    gfx::ObjectUseHooks use = gfx::objectUseHooks();
    use.layersShow = layersShow;
    use.retargetLayers = retargetLayers;
    gfx::setObjectUseHooks(use);
    gfx::addBGPicGoneListener(bgpicGone);
    displayHooks().recomposeLayers = recomposeDisplay;
    // Unlike the other two sets, this one starts from a fresh object, so fields not assigned here
    // get their defaults.
    gfx::LayerSelectionHooks selection;
    selection.checkLayerMode = checkLayerMode;
    selection.layerModeEnded = layerModeEnded;
    selection.layerEnded = layerDrawnInto;
    gfx::setLayerSelectionHooks(selection);
    gfx::DrawHooks draw = gfx::drawHooks();
    draw.layerSink = insertShapeLayer;
    gfx::setDrawHooks(draw);
}

// Registers the commands, then the library entries and constants, and returns the first error it
// meets. The hooks and the shutdown step come last, so a failure leaves graphics without callbacks
// into the layers, though the commands are already registered by then.
int32_t registerLayersLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kLayerCommands);
    fw::registerCommands(L, nullptr, kBrushDisplayCommands);
    fw::registerCommands(L, nullptr, kBGPicDisplayCommands);
    if (int32_t err = fw::addLibraryEntry(kLayerCommands, "layers")) return err;
    if (int32_t err = fw::addLibraryEntry(kBrushDisplayCommands, "brush")) return err;
    if (int32_t err = fw::addLibraryEntry(kBGPicDisplayCommands, "bgpic")) return err;
    if (int32_t err = fw::registerConstants(L, layerConstants(), false)) return err;
    installLayerHooks();
    fw::addShutdownStep(fw::ShutdownStage::Layers, dropAllStacks);
    return ERR_NONE;
}

}  // namespace disp
