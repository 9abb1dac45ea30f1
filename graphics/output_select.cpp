// Selection of brushes and BGPics as the output device, and its end.
#include "graphics/output_select.h"

#include "base/error_codes.h"

namespace gfx {
namespace {

// The scratch output that describes the selected object. `previous` is the
// output that was current before (the display's, or none) and comes back
// with EndSelect.
struct Selection {
    bool active = false;
    int32_t objectType = 0;
    void* record = nullptr;
    // What the device presents itself as, which can differ from objectType: a BGPic in normal mode
    // has objectType OUTPUT_BGPIC but kind OUTPUT_BRUSH.
    int32_t kind = 0;
    int32_t mode = 0;
    bool alphaFlag = false;
    // One device is reused for all selections, so begin() has to set again each field that depends
    // on the selection.
    OutputDevice device;
    OutputDevice* previous = nullptr;
};

Selection& selection() {
    static Selection s;
    return s;
}

// Lets the select functions return early when nothing changes, which keeps the device's clip
// region and skips the work of endSelect().
bool sameSelection(int32_t type, const void* record, int32_t kind, int32_t mode, bool flag) {
    const Selection& s = selection();
    return s.active && s.objectType == type && s.record == record && s.kind == kind && s.mode == mode && s.alphaFlag == flag;
}

void begin(int32_t type, void* record, int32_t kind, int32_t mode, bool flag, Bitmap* bitmap, Mask* mask,
           AlphaChannel* alpha, int32_t width, int32_t height) {
    Selection& s = selection();
    // Saved only when no selection is active; otherwise the current output could be this very
    // device, and endSelect() would restore it to itself.
    if (!s.active) s.previous = currentOutput();
    s.active = true;
    s.objectType = type;
    s.record = record;
    s.kind = kind;
    s.mode = mode;
    s.alphaFlag = flag;
    // The reused device may still have a region. This call also sets the margins, but from the
    // width of the last selection, so they are set again below once the new width is known.
    activateClipRegion(s.device, nullptr);
    s.device.kind = kind;
    // A mask or alpha channel selection draws into its plane only and gets no bitmap.
    s.device.bitmap = kind == OUTPUT_BRUSH || kind == OUTPUT_BGPIC ? bitmap : nullptr;
    s.device.selectedMask = mask;
    s.device.selectedAlpha = alpha;
    s.device.comboSelection = mode == SELMODE_COMBO && flag;
    s.device.layersOn = type == OUTPUT_BGPIC && mode == SELMODE_LAYERS;
    s.device.width = width;
    s.device.height = height;
    s.device.textMarginLeft = 0;
    s.device.textMarginRight = width - 1;
    s.device.owner = record;
    setCurrentOutput(&s.device);
}

// A BGPic drawn into while selected: its drawing went into the source set;
// the other sets, when they have their own planes, are made again from it.
void rebuildSets(BGPic& bgpic) {
    for (PlaneSet* set : {&bgpic.logical, &bgpic.current}) {
        // A set that shares the source's bitmap already shows the drawing. The others are scaled
        // to their own size; if scaling gives nothing, the set keeps its old bitmap.
        if (set->bitmap == bgpic.source.bitmap) continue;
        if (auto scaled = scaleBitmapNearest(*bgpic.source.bitmap, set->width, set->height)) set->bitmap = std::move(scaled);
    }
    bgpic.modified = false;
}

}  // namespace

int32_t selectBrush(Brush& brush, int32_t kind, int32_t mode, bool alphaFlag) {
    if (sameSelection(OUTPUT_BRUSH, &brush, kind, mode, alphaFlag)) return 0;
    if (brush.imageType == IMAGETYPE_VECTOR) return ERR_BRUSHTYPE;
    if (brush.hardware) return ERR_LVBRUSH;
    if (mode != SELMODE_NORMAL && mode != SELMODE_COMBO) return ERR_WRONGUSAGE;
    if (kind == OUTPUT_MASK && !brush.mask) return ERR_NOMASKBRUSH;
    if (kind == OUTPUT_ALPHACHANNEL && !brush.alpha) return ERR_NOALPHA;
    // All refusals come before endSelect(), so a failed call leaves the earlier selection active.
    // The plane pointers are read from the brush only after this step.
    if (int32_t err = detachForLayers(brush)) return err;
    // Ends the old selection fully, with its rebuild and hooks, and brings back the output before
    // it, which begin() then saves as previous.
    if (selectionActive()) endSelect();
    // A mask output draws into the mask itself. A brush output carries mask and alpha only in
    // combo mode, where blits update them too; in normal mode both stay null.
    Mask* mask = kind == OUTPUT_MASK || (kind == OUTPUT_BRUSH && mode == SELMODE_COMBO) ? brush.mask.get() : nullptr;
    AlphaChannel* alpha = kind == OUTPUT_ALPHACHANNEL || (kind == OUTPUT_BRUSH && mode == SELMODE_COMBO) ? brush.alpha.get() : nullptr;
    begin(OUTPUT_BRUSH, &brush, kind, mode, alphaFlag, brush.bitmap.get(), mask, alpha, brush.width, brush.height);
    return 0;
}

namespace {

LayerSelectionHooks gLayerHooks;

// Drawing adds layers to the BGPic; the layer code says whether it may.
int32_t selectLayerMode(BGPic& bgpic) {
    // Without a hook nobody can take the layers, so the mode is refused.
    if (!gLayerHooks.checkLayerMode) return ERR_NOLAYERS;
    if (int32_t err = gLayerHooks.checkLayerMode(bgpic)) return err;
    if (selectionActive()) endSelect();
    PlaneSet& set = bgpic.current;
    // This is the one selection whose device has kind OUTPUT_BGPIC. It uses the current set and
    // its size, while the other modes draw into the source set.
    begin(OUTPUT_BGPIC, &bgpic, OUTPUT_BGPIC, SELMODE_LAYERS, false, set.bitmap.get(), nullptr, nullptr, set.width,
          set.height);
    return 0;
}

}  // namespace

void setLayerSelectionHooks(const LayerSelectionHooks& hooks) { gLayerHooks = hooks; }

int32_t selectBGPic(BGPic& bgpic, int32_t mode, bool alphaFlag) {
    if (sameSelection(OUTPUT_BGPIC, &bgpic, OUTPUT_BRUSH, mode, alphaFlag)) return 0;
    if (bgpic.imageType == IMAGETYPE_VECTOR) return ERR_BGPICTYPE;
    const ObjectUseHooks& hooks = objectUseHooks();
    bool shown = hooks.displayShows && hooks.displayShows(&bgpic);
    // Decided before the check of shown, so a BGPic on a display can still be selected in layer
    // mode if the layer hook agrees.
    if (mode == SELMODE_LAYERS) return selectLayerMode(bgpic);
    if (mode != SELMODE_NORMAL && mode != SELMODE_COMBO) return ERR_WRONGUSAGE;
    if (shown) return ERR_SELECTBGPIC2;
    if (int32_t err = detachForLayers(bgpic)) return err;
    if (selectionActive()) endSelect();
    PlaneSet& set = bgpic.source;
    Mask* mask = mode == SELMODE_COMBO ? set.mask.get() : nullptr;
    AlphaChannel* alpha = mode == SELMODE_COMBO ? set.alpha.get() : nullptr;
    begin(OUTPUT_BGPIC, &bgpic, OUTPUT_BRUSH, mode, alphaFlag, set.bitmap.get(), mask, alpha, set.width, set.height);
    // Drawing commands do not report back yet, so a selection counts as a change.
    bgpic.modified = true;
    return 0;
}


// The layer pointer serves only as an identity and is handed back to layerEnded. The bitmap is not
// copied, so it has to outlive the selection.
int32_t selectLayerPlanes(void* layer, Bitmap& bitmap) {
    if (sameSelection(OUTPUT_LAYER, layer, OUTPUT_BRUSH, SELMODE_NORMAL, false)) return 0;
    if (selectionActive()) endSelect();
    begin(OUTPUT_LAYER, layer, OUTPUT_BRUSH, SELMODE_NORMAL, false, &bitmap, nullptr, nullptr, bitmap.width, bitmap.height);
    return 0;
}

int32_t endSelect() {
    Selection& s = selection();
    if (!s.active) return ERR_WRONGUSAGE;
    if (s.objectType == OUTPUT_BGPIC) {
        auto* bgpic = static_cast<BGPic*>(s.record);
        // Selecting in normal or combo mode sets modified, so the scaled sets are made again here
        // even if nothing was drawn.
        if (bgpic->modified) rebuildSets(*bgpic);
    }
    // The device is static and lives on, so it has to leave its region here; otherwise the region
    // would still list it.
    activateClipRegion(s.device, nullptr);
    setCurrentOutput(s.previous);
    s.active = false;
    // The record is taken out before the fields are cleared because the hooks run last. They find
    // no active selection and the previous output restored, and a selection they start is not
    // overwritten here.
    void* layer = s.objectType == OUTPUT_LAYER ? s.record : nullptr;
    auto* layerMode = s.objectType == OUTPUT_BGPIC && s.mode == SELMODE_LAYERS ? static_cast<BGPic*>(s.record) : nullptr;
    s.record = nullptr;
    s.previous = nullptr;
    if (layer && gLayerHooks.layerEnded) gLayerHooks.layerEnded(layer);
    if (layerMode && gLayerHooks.layerModeEnded) gLayerHooks.layerModeEnded(*layerMode);
    return 0;
}

bool isSelected(const Brush* brush) { return selection().active && selection().objectType == OUTPUT_BRUSH && selection().record == brush; }
bool isSelected(const BGPic* bgpic) { return selection().active && selection().objectType == OUTPUT_BGPIC && selection().record == bgpic; }
bool isSelectedLayer(const void* layer) {
    return selection().active && selection().objectType == OUTPUT_LAYER && selection().record == layer;
}
bool selectionActive() { return selection().active; }
// endSelect() leaves objectType as it was, so it counts only while active is set; 0 means no
// selection.
int32_t selectedObjectType() { return selection().active ? selection().objectType : 0; }

}  // namespace gfx
