// The layer record, its styles and state, and the layer stack of a BGPic:
// insertion, addressing, reordering and the placed rectangle and bounding box.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/objects.h"
#include "graphics/brush.h"
#include "graphics/output.h"
#include "graphics/rotate.h"
#include "graphics/transform_planes.h"

namespace gfx {
struct LayerParams;
}

namespace disp {

struct Display;
struct ScaledLayerState;  // layer_scale.h

// Layer types are object type numbers.
enum LayerType : int32_t {
    LT_BRUSH = 3, LT_ANIM = 4, LT_TEXTOBJECT = 8, LT_TEXTOUT = 9, LT_PRINT = 11, LT_BRUSHPART = 12,
    LT_BGPICPART = 13, LT_BOX = 14, LT_CIRCLE = 15, LT_ELLIPSE = 16, LT_LINE = 17, LT_PLOT = 18,
    LT_POLYGON = 27, LT_ARC = 31, LT_VECTORPATH = 49, LT_VIDEO = 50,
};
constexpr int32_t kLayerTypeLimit = 64;
// The record size DumpLayers reports; scripts have seen this number.
constexpr int32_t kLayerRecordSize = 1072;

enum ShadowDirection : int32_t {
    SHDWNORTH = 0, SHDWNORTHEAST, SHDWEAST, SHDWSOUTHEAST, SHDWSOUTH, SHDWSOUTHWEST, SHDWWEST, SHDWNORTHWEST,
};

struct ShadowStyle {
    bool on = false;
    uint32_t color = 0x80000000;  // 255 − alpha byte is the opacity
    int32_t size = 4;
    int32_t direction = SHDWSOUTHEAST;
    double radius = 5, sigma = 5.0f / 3.0f;
};

struct BorderStyle {
    bool on = false;
    uint32_t color = 0;
    int32_t size = 2;
};

constexpr int32_t kFilterCount = 20;
struct FilterSlot {
    bool on = false;
    int32_t priority = 0;
    std::array<int32_t, 4> ints{};
    std::array<double, 4> floats{};
};

// A picture made for the layer: colour plus at most one of mask and alpha.
// (x, y) is where it sits relative to the layer's placed corner (borders and
// shadows reach outside).
struct LayerImage {
    std::shared_ptr<gfx::Bitmap> bitmap;
    std::shared_ptr<gfx::Mask> mask;
    std::shared_ptr<gfx::AlphaChannel> alpha;
    int32_t x = 0, y = 0;
    bool empty() const { return !bitmap && !alpha; }
    void clear() { *this = LayerImage{}; }
    gfx::PlaneView view() const { return {bitmap.get(), mask.get(), alpha.get()}; }
};

struct Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};
Rect unite(const Rect& a, const Rect& b);
Rect intersect(const Rect& a, const Rect& b);

// Everything of a layer that depends on where and how big it is shown.
struct LayerState {
    LayerImage own, tinted, filtered, border, shadow;
    int32_t clipRegionId = 0;  // 0 = none
    int32_t x = 0, y = 0, width = 0, height = 0;  // as requested (x, y may be special)
    Rect placed;
    int32_t partX = 0, partY = 0, partWidth = 0, partHeight = 0;
    double scaleX = 1, scaleY = 1, rotate = 0;
    gfx::Matrix2 matrix;
    double anchorX = 0, anchorY = 0;
    bool smooth = false;
    int32_t tint = 0;
    uint32_t tintColor = 0;
    bool transformed() const;
};

// Invariants: `source` is the record the layer shows (a brush or BGPic,
// possibly a detached copy that only layers hold) or the layer's own brush;
// sourceId is 0 once the record is detached. The placed rectangle is
// recomputed whenever a style that moves or sizes the layer changes, and the
// caches are empty whenever what they were made from has changed.
struct Layer {
    int32_t type = LT_BRUSH;
    int32_t sourceId = 0;
    fw::ObjectHeader* source = nullptr;
    std::unique_ptr<gfx::Brush> ownBrush;  // CreateLayer's anonymous brush
    int32_t undoType = 0, undoId = 0;
    void* undoHandle = nullptr;
    bool hidden = false, effectHidden = false;
    int32_t transparency = 0;
    std::string name, group;
    bool changed = true, noClipTransform = false;
    ShadowStyle shadow;
    BorderStyle border;
    std::array<FilterSlot, kFilterCount> filters{};
    // One state serves script, logical and display coordinates (no layer scaling).
    LayerState state;
    // What the type's renderer drew, for types that draw their content.
    LayerImage rendered;
    // Shapes and text: what their own picture was drawn from, and the
    // requested position it had then (layer_content.h).
    std::shared_ptr<const gfx::LayerParams> content;
    int32_t drawnX = 0, drawnY = 0;
    int32_t asyncUsers = 0;

    // ---- Layer scaling: the display state ----
    // Script and logical coordinates are the BGPic's and share `state`. On a
    // display that scales layers the layer also has a display state, made on
    // demand from `state` and the display's factors (see layer_scale.h) and
    // dropped with the caches; without layer scaling it stays empty and
    // `state` serves all three.
    std::unique_ptr<ScaledLayerState> scaled;

    bool anyFilter() const;
    // Tint, filter, border and shadow caches (the own image and the
    // renderer's picture stay) and the display state.
    void clearCaches();
    Layer();
    ~Layer();
};

// The layers of one BGPic, bottom (index 0) to top. Position = index + 1.
struct LayerStack {
    std::vector<std::unique_ptr<Layer>> layers;
    const void* holder = nullptr;  // the BGPic record (or display) it belongs to
    int32_t bgpicId = 0;
    void* bgpicHandle = nullptr;
    int32_t width = 0, height = 0;  // the BGPic's size, for special coordinates

    int32_t count() const { return static_cast<int32_t>(layers.size()); }
    int32_t positionOf(const Layer* layer) const;  // 0 when not here
};

// The stack of a BGPic record (or of a display's own picture), made on first use.
LayerStack& stackOf(const void* holder);
LayerStack* findStack(const void* holder);
void dropStack(const void* holder);
void dropAllStacks();
// Every stack (copy-on-write and freeing of shown objects).
std::vector<LayerStack*> allStacks();

// Addressing: a position, or a name (first match wins), or a group (every
// member in stack order). ERR_LAYERRANGE, ERR_FINDLAYER (with the name).
int32_t addressByPosition(const LayerStack& stack, int64_t position, std::vector<Layer*>& out);
int32_t addressByName(const LayerStack& stack, std::string_view name, std::vector<Layer*>& out);

// Insert position: 0 or beyond the top = on top; negative → ERR_INVINSERT.
// Returns the new position.
int32_t insertLayer(LayerStack& stack, std::unique_ptr<Layer> layer, int32_t position, int32_t& err);
std::unique_ptr<Layer> takeLayer(LayerStack& stack, Layer* layer);
// Moves to position (1-based, clamped to 1..count).
void moveLayer(LayerStack& stack, Layer* layer, int32_t position);
void swapLayers(LayerStack& stack, Layer* a, Layer* b);

// The planes a layer shows before its own transformation: (view, x, y, w, h)
// with the part offsets. False when the source is gone.
struct SourcePlanes {
    gfx::PlaneView view;
    int32_t x = 0, y = 0, width = 0, height = 0;
};
// One function per layer type gives its source planes; later content types
// (text objects, anims, videos, vector paths) register theirs. A renderer
// that has to draw its content keeps the result in layer.rendered (cleared
// with the other caches when the layer's content changes) and points `out`
// at it; false when there is nothing to show.
using LayerRenderer = bool (*)(Layer& layer, SourcePlanes& out);
void setLayerRenderer(int32_t type, LayerRenderer renderer);
LayerRenderer layerRenderer(int32_t type);
bool sourcePlanesOf(Layer& layer, SourcePlanes& out);

// Recomputes the own image (when transformed) and the placed rectangle.
// Errors of the transformation (ERR_WRONGUSAGE, ERR_MEM).
int32_t placeLayer(const LayerStack& stack, Layer& layer);
// The requested position is where the layer's anchor point goes (a special
// coordinate resolves to the point that puts the unanchored picture there);
// the placed corner is that point minus size × anchor, truncated.
void resolvePlacedCorner(const LayerStack& stack, LayerState& state);
int32_t anchorOffset(int32_t size, double anchor);
int32_t anchoredCorner(int32_t point, int32_t size, double anchor);
// The placed rectangle grown by border and shadow.
Rect boundingBox(const Layer& layer);
// The image drawn for the layer (after tint and filters), rendering caches
// as needed; empty image when nothing can be drawn.
struct DrawSource {
    gfx::PlaneView view;
    int32_t sx = 0, sy = 0, width = 0, height = 0;
};
int32_t finalImage(Layer& layer, DrawSource& out);

// One state of a layer with the outline geometry that belongs to it: the
// script state with the layer's own border and shadow, or the display state
// with border size, shadow radius, sigma and size multiplied by the factors
// (the shadow size per axis). fx, fy map BGPic to state coordinates.
struct LayerView {
    Layer* layer = nullptr;
    LayerState* state = nullptr;
    const BorderStyle* border = nullptr;
    const ShadowStyle* shadow = nullptr;
    int32_t shadowSizeY = 0;
    double fx = 1, fy = 1;
};
LayerView scriptView(Layer& layer);
Rect boundingBox(const LayerView& view);
int32_t finalImage(const LayerView& view, DrawSource& out);
bool baseImageOf(const LayerView& view, DrawSource& out);
int32_t borderImage(const LayerView& view, LayerImage*& out);
int32_t shadowImage(const LayerView& view, LayerImage*& out);
void shadowOffset(const LayerView& view, int32_t& dx, int32_t& dy);
// The image before tint and filters (own image or source planes).
bool baseImageOf(Layer& layer, DrawSource& out);
int32_t borderImage(Layer& layer, LayerImage*& out);
int32_t shadowImage(Layer& layer, LayerImage*& out);
// Where the shadow image is drawn, relative to the placed corner.
void shadowOffset(const Layer& layer, int32_t& dx, int32_t& dy);

// Points the layer at another record, letting go of a detached old one.
void setLayerSource(Layer& layer, fw::ObjectHeader* record);
// Removes the layer from its stack and releases it. The hook is told of
// every layer that goes (RemoveLayer, Undo, FreeLayers, its BGPic freed)
// with the stack's holder, before the layer is deleted: the event system
// lets go of its layer button.
void removeLayer(LayerStack& stack, Layer* layer);
void setLayerRemovedHook(void (*hook)(const void* holder, const Layer* layer));
// Releases what a removed layer holds (a detached source nobody else shows).
void releaseLayer(std::unique_ptr<Layer> layer);

}  // namespace disp
