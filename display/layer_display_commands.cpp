// DisplayBrush, DisplayBrushPart and DisplayBGPicPart: into the output
// through SAFEBLT, or as a new layer when the display has layers on.
#include <algorithm>
#include <cmath>

#include "base/error_codes.h"
#include "display/layer_handlers.h"
#include "display/layer_redraw.h"
#include "display/layer_switch.h"
#include "framework/args.h"
#include "graphics/brush_handlers.h"
#include "graphics/output.h"
#include "graphics/position.h"

namespace disp {
namespace {

// Puts a brush, or a rectangular part of a brush or background picture, on the current output. The
// commands check their arguments into one placement record, then choose by the output's state:
// with layers on, the picture becomes a new layer that refers to the source object, otherwise its
// planes are blitted at once. For parts, the range check comes before that choice, so both ways
// can rely on the rectangle lying inside the picture.
struct Placement {
    int32_t x = 0, y = 0;                              // as given (special coordinates allowed)
    int32_t partX = 0, partY = 0, partWidth = 0, partHeight = 0;  // parts only
    bool part = false;
};

// With a clip region, positions are resolved inside it: a region 100 wide starting at x 20 gives
// size 100 and origin 20. Without one the whole output counts, from 0.
gfx::PositionTarget targetFor(const gfx::OutputDevice& out, gfx::Axis axis) {
    if (const gfx::ClipRegion* clip = out.clip)
        return axis == gfx::Axis::X ? gfx::PositionTarget{clip->width, clip->x} : gfx::PositionTarget{clip->height, clip->y};
    return axis == gfx::Axis::X ? gfx::PositionTarget{out.width, 0} : gfx::PositionTarget{out.height, 0};
}

// A display with layers, or a BGPic in layer mode.
bool layersOn(const gfx::OutputDevice* out) { return out && out->layersOn && currentDisplay(); }

// Without layers: the planes go into the output through SAFEBLT, mask and alpha channel with them.
int drawIntoOutput(VmState* L, const gfx::PlaneView& v, const Placement& p, int optionIndex) {
    gfx::OutputDevice* out = gfx::currentOutput();
    if (!out) return ERR_FINDDISPLAY;
    int32_t w = p.part ? p.partWidth : v.bitmap->width, h = p.part ? p.partHeight : v.bitmap->height;
    double ax = 0, ay = 0;
    if (fw::hasArg(L, optionIndex) && vm::vmType(L, optionIndex) == vm::VT_TABLE) {
        fw::getNumberField(L, optionIndex, "anchorx", ax);
        fw::getNumberField(L, optionIndex, "anchory", ay);
        // As a layer takes them: clamped to 0..1, not a number refused.
        if (std::isnan(ax) || std::isnan(ay)) return ERR_WRONGUSAGE;
        ax = std::clamp(ax, 0.0, 1.0), ay = std::clamp(ay, 0.0, 1.0);
    }
    gfx::SafeBltArgs a;
    a.src = v.bitmap;
    a.mask = v.mask;
    a.alpha = v.alpha;
    a.sx = p.partX;
    a.sy = p.partY;
    a.width = w;
    a.height = h;
    // For a part this is its right edge, not its width: partX 10 and width 5 give 15. The range
    // check in displayPart has already kept that within the bitmap.
    a.srcWidth = p.part ? std::min(v.bitmap->width, p.partX + w) : 0;
    a.srcHeight = p.part ? std::min(v.bitmap->height, p.partY + h) : 0;
    // The same corner as a layer of the picture would get.
    a.dx = anchoredCorner(gfx::resolvePosition(p.x, gfx::Axis::X, w, targetFor(*out, gfx::Axis::X), ax), w, ax);
    a.dy = anchoredCorner(gfx::resolvePosition(p.y, gfx::Axis::Y, h, targetFor(*out, gfx::Axis::Y), ay), h, ay);
    a.flags = gfx::SB_BACKGROUND;
    gfx::SAFEBLT(a);
    return 0;
}

int insertAsLayer(VmState* L, int32_t type, fw::ObjectHeader& record, const Placement& p, int optionIndex) {
    Display& d = checkLayerDisplay(L);
    auto layer = std::make_unique<Layer>();
    layer->type = type;
    // A plain pointer into the brush or background picture: the layer does not own the object it
    // shows.
    layer->source = &record;
    layer->sourceId = record.id;
    layer->undoType = type;
    layer->undoId = record.id;
    layer->undoHandle = record.handle;
    LayerState& s = layer->state;
    // Stored unresolved, so special coordinates reach the layer as they were given.
    s.x = p.x;
    s.y = p.y;
    s.partX = p.partX;
    s.partY = p.partY;
    s.partWidth = p.partWidth;
    s.partHeight = p.partHeight;
    insertWithOptions(L, d, std::move(layer), optionIndex);
    return 0;
}

// Fills the part from arguments 4 to 7 and checks signs and minimum size only; the upper bounds
// need the bitmap and are left to displayPart.
void readPart(VmState* L, Placement& p) {
    p.part = true;
    p.partX = fw::checkInteger(L, 4);
    p.partY = fw::checkInteger(L, 5);
    p.partWidth = fw::checkInteger(L, 6);
    p.partHeight = fw::checkInteger(L, 7);
    if (p.partX < 0 || p.partY < 0) fw::raiseError(L, ERR_NEGCOORDS);
    if (p.partWidth < 1 || p.partHeight < 1) fw::raiseError(L, ERR_WRONGUSAGE);
}

int displayPart(VmState* L, const gfx::PlaneView& v, int32_t type, fw::ObjectHeader& record, const Placement& p) {
    // The sums are made in 64 bits because two large int32 values could overflow. In a bitmap 64
    // wide, partX 60 with width 4 reaches 64 and passes, while width 5 is refused.
    if (int64_t{p.partX} + p.partWidth > v.bitmap->width || int64_t{p.partY} + p.partHeight > v.bitmap->height)
        return ERR_COORDSRANGE;
    if (layersOn(gfx::currentOutput())) return insertAsLayer(L, type, record, p, 8);
    return drawIntoOutput(L, v, p, 8);
}

}  // namespace

// Options are read while the layer is still held here, since they can change it as well as choose
// its position; addLayer takes ownership afterwards.
void insertWithOptions(VmState* L, Display& d, std::unique_ptr<Layer> layer, int optionIndex) {
    LayerStack& stack = layerTargetStack(d);
    InsertOptions opts;
    if (fw::hasArg(L, optionIndex)) {
        fw::checkTable(L, optionIndex);
        readInsertOptions(L, optionIndex, stack, *layer, opts);
    }
    raiseIfError(L, addLayer(d, stack, std::move(layer), opts.position));
}

int cmdDisplayBrush(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    gfx::Brush& brush = gfx::checkBrush(L, 1);
    Placement p;
    p.x = fw::checkInteger(L, 2);
    p.y = fw::checkInteger(L, 3);
    if (layersOn(gfx::currentOutput())) {
        // Refused only for layers; without them the same brush goes on to be drawn from its
        // bitmap.
        if (brush.transformedVector) return ERR_TFVBRUSH;
        return insertAsLayer(L, LT_BRUSH, brush.header, p, 4);
    }
    return drawIntoOutput(L, {brush.bitmap.get(), brush.mask.get(), brush.alpha.get()}, p, 4);
}

int cmdDisplayBrushPart(VmState* L) {
    fw::checkArgCount(L, 7, 8);
    gfx::Brush& brush = gfx::checkBrush(L, 1);
    Placement p;
    p.x = fw::checkInteger(L, 2);
    p.y = fw::checkInteger(L, 3);
    readPart(L, p);
    return displayPart(L, {brush.bitmap.get(), brush.mask.get(), brush.alpha.get()}, LT_BRUSHPART, brush.header, p);
}

int cmdDisplayBGPicPart(VmState* L) {
    fw::checkArgCount(L, 7, 8);
    gfx::BGPic& bgpic = gfx::checkBGPic(L, 1);
    Placement p;
    p.x = fw::checkInteger(L, 2);
    p.y = fw::checkInteger(L, 3);
    readPart(L, p);
    // The planes come from the picture's current set and are passed on as bare pointers, so the
    // set keeps owning them.
    const gfx::PlaneSet& set = bgpic.current;
    return displayPart(L, {set.bitmap.get(), set.mask.get(), set.alpha.get()}, LT_BGPICPART, bgpic.header, p);
}

}  // namespace disp
