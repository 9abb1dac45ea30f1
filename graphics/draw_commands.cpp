// Shape commands: Box, Circle, Ellipse, Arc, Line, Plot, Polygon, and Cls
// and ReadPixel.
#include <algorithm>
#include <cmath>

#include "base/error_codes.h"
#include "framework/args.h"
#include "framework/error_report.h"
#include "graphics/blit.h"
#include "graphics/draw_args.h"
#include "graphics/draw_handlers.h"
#include "graphics/draw_shape.h"
#include "graphics/plane_ops.h"
#include "graphics/position.h"

namespace gfx {
namespace {

// A size from a script, for resolving positions only (the renderer refuses
// shapes larger than a plane).
int32_t sizeForPosition(int64_t size) { return static_cast<int32_t>(std::clamp<int64_t>(size, 0, kMaxPlaneSide + 1)); }

// Special positions resolve against the active clip region when there is
// one, else against the whole output.
int32_t resolve(const OutputDevice& out, int32_t v, Axis axis, int64_t size, double anchor) {
    PositionTarget target = axis == Axis::X ? PositionTarget{out.width, 0} : PositionTarget{out.height, 0};
    // Replaces the target with a size and an origin, so a 64 pixel wide output gives {64, 0} while
    // a clip at x = 10 that is 20 wide gives {20, 10}. Both axes have to switch together, or a
    // shape would align to the clip in one direction and to the output in the other.
    if (const ClipRegion* clip = out.clip)
        target = axis == Axis::X ? PositionTarget{clip->width, clip->x} : PositionTarget{clip->height, clip->y};
    return resolvePosition(v, axis, sizeForPosition(size), target, anchor);
}

// Drawing needs an output; drawing into a closed display still draws into
// its buffers.
OutputDevice& checkOutput(VmState* L) {
    OutputDevice* out = currentOutput();
    // raiseError must not come back here, since the next line dereferences the pointer. Callers
    // therefore use the returned reference without a null test.
    if (!out) fw::raiseError(L, ERR_FINDDISPLAY);
    return *out;
}

// An omitted colour counts as 0. The unsigned type makes color >> 24 a top byte of 0..255 instead
// of a sign-extended number.
uint32_t optColor(VmState* L, int index) { return static_cast<uint32_t>(fw::optInteger(L, index, 0)); }

// An absent argument counts as no table, so commands can pass the index of an optional last
// argument unchecked.
bool isTable(VmState* L, int index) { return fw::hasArg(L, index) && vm::vmType(L, index) == vm::VT_TABLE; }

// The draw tags of a command: the defaults, overridden by its table.
DrawTags readTags(VmState* L, int index) {
    // Works on a copy, so the keys of one command's table don't leak into the defaults of the next
    // command.
    DrawTags tags = shapeState().defaultTags;
    if (isTable(L, index)) readDrawTags(L, index, tags);
    return tags;
}

// Draws the shape with the drawing state in p.state; with layers on it
// becomes a layer that keeps its parameters, so that it can draw it again.
int drawShapeWithState(OutputDevice& out, const ShapeParams& p, const DrawTags& tags) {
    // The layer branch comes before the job is built: a layer takes the parameters themselves,
    // because it has to draw from them again later.
    if (out.layersOn && drawHooks().layerSink) return drawShapeLayer(out, p, tags);
    ShapeJob job;
    if (int32_t err = buildShapeJob(p, job)) return err;
    job.tags = tags;
    // The job only points at the state inside p, so p has to outlive the renderShape call.
    job.state = &p.state;
    return renderShape(out, job);
}

int drawShape(OutputDevice& out, ShapeParams& p, const DrawTags& tags) {
    // Takes a snapshot of the current state. A shape kept as a layer redraws with the styles that
    // held when its command ran, whatever the script sets afterwards.
    p.state = shapeState();
    return drawShapeWithState(out, p, tags);
}

// Ellipse and circle: the shape fills the box (x, y, w, h).
int drawEllipseShape(VmState* L, int32_t type, int64_t rx, int64_t ry, int colorIndex) {
    OutputDevice& out = checkOutput(L);
    ShapeParams p;
    p.type = type;
    p.rx = static_cast<int32_t>(rx), p.ry = static_cast<int32_t>(ry);
    p.color = optColor(L, colorIndex);
    // The option table directly follows the colour: argument 5 for a circle, 6 for an ellipse.
    // Tags must be read before the positions, which need their anchors.
    DrawTags tags = readTags(L, colorIndex + 1);
    // The box holds the centre pixel plus one radius on each side, so radius 7 gives 15. The sum
    // needs 64 bits: a radius of 2000000000 gives 4000000001.
    int64_t w = 2 * rx + 1, h = 2 * ry + 1;
    p.x = resolve(out, fw::checkInteger(L, 1), Axis::X, w, tags.anchorX);
    p.y = resolve(out, fw::checkInteger(L, 2), Axis::Y, h, tags.anchorY);
    return drawShape(out, p, tags);
}

}  // namespace

int cmdBox(VmState* L) {
    fw::checkArgCount(L, 4, 6);
    int32_t width = fw::checkInteger(L, 3), height = fw::checkInteger(L, 4);
    if (width < 1 || height < 1) return ERR_WRONGUSAGE;
    uint32_t color = optColor(L, 5);
    // Corner roundness in percent of half the shorter side, clockwise from
    // the top-left corner (cornera .. cornerd).
    ShapeParams p;
    p.type = SHAPE_BOX;
    p.width = width, p.height = height;
    p.color = color;
    if (fw::hasArg(L, 6) && !isTable(L, 6)) {
        // A plain number rounds all four corners alike. Argument 6 is then no table, so readTags
        // below returns just the defaults.
        p.corners.fill(fw::checkInteger(L, 6));
    } else if (isTable(L, 6)) {
        int32_t level = 0;
        // The common level goes in first so that the single corner keys can override it:
        // {roundlevel = 60, cornera = 0} leaves one corner square. This relies on getIntField
        // leaving the value alone when the key is absent.
        if (fw::getIntField(L, 6, "roundlevel", level)) p.corners.fill(level);
        const char* keys[4] = {"cornera", "cornerb", "cornerc", "cornerd"};
        for (int k = 0; k < 4; ++k) fw::getIntField(L, 6, keys[k], p.corners[k]);
    }
    // Clamping comes before the test for rounded corners, so a negative level counts as square and
    // can still take the plain path, while 150 behaves as 100.
    for (int32_t& c : p.corners) c = std::clamp(c, 0, 100);
    OutputDevice& out = checkOutput(L);
    DrawTags tags = readTags(L, 6);
    p.x = resolve(out, fw::checkInteger(L, 1), Axis::X, width, tags.anchorX);
    p.y = resolve(out, fw::checkInteger(L, 2), Axis::Y, height, tags.anchorY);
    const ShapeState& state = shapeState();
    bool rounded = std::any_of(p.corners.begin(), p.corners.end(), [](int32_t c) { return c > 0; });
    bool toLayer = out.layersOn && drawHooks().layerSink;  // a display with layers, or a BGPic in layer mode
    // The top byte helps choose the path: 0, as in $FF0000, and 255 both draw opaque and allow the
    // plain box, while 128, as in $80FFFFFF, has to blend and goes to the renderer.
    uint32_t alpha = color >> 24;
    // The plain box: straight through SAFEBLT. A shadow or an edge needs the
    // renderer even without antialiasing.
    if (!rounded && tags.identity() && state.formStyle == FORM_NORMAL && !toLayer && (alpha == 0 || alpha == 255) &&
        (state.fillStyle == FILLCOLOR || (state.fillStyle == FILLNONE && state.lineWidth == 1)))
        return drawPlainBox(out, p.x, p.y, width, height, color, state.fillStyle == FILLNONE);
    return drawShape(out, p, tags);
}

int cmdCircle(VmState* L) {
    fw::checkArgCount(L, 3, 5);
    int32_t r = fw::checkInteger(L, 3);
    if (r < 1) return ERR_WRONGUSAGE;
    return drawEllipseShape(L, SHAPE_CIRCLE, r, r, 4);
}

int cmdEllipse(VmState* L) {
    fw::checkArgCount(L, 4, 6);
    int32_t rx = fw::checkInteger(L, 3), ry = fw::checkInteger(L, 4);
    if (rx < 1 || ry < 1) return ERR_WRONGUSAGE;
    return drawEllipseShape(L, SHAPE_ELLIPSE, rx, ry, 5);
}

int cmdArc(VmState* L) {
    fw::checkArgCount(L, 6, 8);
    int32_t rx = fw::checkInteger(L, 3), ry = fw::checkInteger(L, 4);
    if (rx < 1 || ry < 1) return ERR_WRONGUSAGE;
    double from = fw::checkNumber(L, 5), to = fw::checkNumber(L, 6);
    uint32_t color = optColor(L, 7);
    bool clockwise = true;
    // Argument 8 is either a table or a bare direction flag. A table serves twice, since readTags
    // below takes the draw tags from it too; a bare flag leaves the tags at their defaults.
    if (isTable(L, 8)) fw::getBoolField(L, 8, "clockwise", clockwise);
    else if (fw::hasArg(L, 8)) clockwise = fw::optFlag(L, 8, false);
    // Equal angles are an empty arc, not a full ellipse: 45 to 45 draws nothing, while 0 to 360
    // goes on. NaN and infinite angles end here as well, without an error and before an output is
    // required.
    if (from == to || !std::isfinite(from) || !std::isfinite(to)) return 0;
    OutputDevice& out = checkOutput(L);
    ShapeParams p;
    p.type = SHAPE_ARC;
    p.rx = rx, p.ry = ry;
    p.startAngle = from, p.endAngle = to;
    p.clockwise = clockwise;
    p.color = color;
    DrawTags tags = readTags(L, 8);
    // Measures the whole ellipse, not just the visible part of the arc, so special positions align
    // arcs of equal radii alike whatever their angles.
    int64_t w = 2 * int64_t{rx} + 1, h = 2 * int64_t{ry} + 1;
    p.x = resolve(out, fw::checkInteger(L, 1), Axis::X, w, tags.anchorX);
    p.y = resolve(out, fw::checkInteger(L, 2), Axis::Y, h, tags.anchorY);
    return drawShape(out, p, tags);
}

int cmdLine(VmState* L) {
    fw::checkArgCount(L, 4, 6);
    int32_t x1 = fw::checkInteger(L, 1), y1 = fw::checkInteger(L, 2);
    int32_t x2 = fw::checkInteger(L, 3), y2 = fw::checkInteger(L, 4);
    uint32_t color = optColor(L, 5);
    int32_t thickness = shapeState().lineWidth;
    // The width from the state is the default, and only a thickness given in the table is checked
    // here.
    if (isTable(L, 6) && fw::getIntField(L, 6, "thickness", thickness) && thickness < 1) return ERR_WRONGUSAGE;
    OutputDevice& out = checkOutput(L);
    ShapeParams p;
    p.type = SHAPE_LINE;
    p.color = color;
    DrawTags tags = readTags(L, 6);
    // Each end is a point: special positions place it as a 1-pixel object.
    p.x1 = resolve(out, x1, Axis::X, 1, 0), p.x2 = resolve(out, x2, Axis::X, 1, 0);
    p.y1 = resolve(out, y1, Axis::Y, 1, 0), p.y2 = resolve(out, y2, Axis::Y, 1, 0);
    // The shape's position is the top-left corner of the two ends: a line from (34, 36) to (60,
    // 24) gets (34, 24).
    p.x = std::min(p.x1, p.x2), p.y = std::min(p.y1, p.y2);
    p.state = shapeState();
    // Changes the copy only, so the script's own line width survives. The call goes straight to
    // drawShapeWithState because drawShape would take a new snapshot and lose the thickness.
    p.state.lineWidth = thickness;
    return drawShapeWithState(out, p, tags);
}

int cmdPlot(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    uint32_t color = optColor(L, 3);
    OutputDevice& out = checkOutput(L);
    int32_t x = resolve(out, fw::checkInteger(L, 1), Axis::X, 1, 0);
    int32_t y = resolve(out, fw::checkInteger(L, 2), Axis::Y, 1, 0);
    uint32_t alpha = color >> 24;
    bool toLayer = out.layersOn && drawHooks().layerSink;  // a display with layers, or a BGPic in layer mode
    // Unlike Box, this shortcut ignores form style and default tags, so an opaque point is one
    // plain pixel whenever no layer takes it.
    if ((alpha == 0 || alpha == 255) && !toLayer) return drawPlainBox(out, x, y, 1, 1, color, false);
    ShapeParams p;
    p.type = SHAPE_PLOT;
    p.x = x, p.y = y;
    p.color = color;
    return drawShape(out, p, shapeState().defaultTags);
}

int cmdPolygon(VmState* L) {
    fw::checkArgCount(L, 4, 6);
    fw::checkTable(L, 3);
    int32_t count = fw::checkInteger(L, 4);
    if (count < 1) return ERR_WRONGUSAGE;
    uint32_t color = optColor(L, 5);
    ShapeParams p;
    p.type = SHAPE_POLYGON;
    p.color = color;
    // Success leaves `count` vertices, and count is at least 1, so reading the first one below is
    // valid.
    if (int32_t err = readPolygonVertices(L, 3, count, p.vertices)) return err;
    double minX = p.vertices[0].x, minY = p.vertices[0].y, maxX = minX, maxY = minY;
    for (const PointF& v : p.vertices) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    OutputDevice& out = checkOutput(L);
    DrawTags tags = readTags(L, 6);
    // Vertices are relative to (x, y); a special position places the
    // vertices' bounding box.
    int64_t w = static_cast<int64_t>(std::min(maxX - minX, 4e9)) + 1, h = static_cast<int64_t>(std::min(maxY - minY, 4e9)) + 1;
    int32_t rawX = fw::checkInteger(L, 1), rawY = fw::checkInteger(L, 2);
    // The special position gives the left edge of the bounding box, so the smallest vertex is
    // subtracted to get the origin: with the box at 43 and minX = 10 the origin is 33, and the
    // leftmost vertex lands on 43 again.
    double ox = isSpecialPosition(rawX, Axis::X) ? resolve(out, rawX, Axis::X, w, tags.anchorX) - minX : rawX;
    double oy = isSpecialPosition(rawY, Axis::Y) ? resolve(out, rawY, Axis::Y, h, tags.anchorY) - minY : rawY;
    // Vertices may be any finite numbers, so the origin can leave the 32-bit range, where
    // converting a double to an integer is undefined. The clamp must come before the cast.
    p.x = static_cast<int32_t>(std::clamp(ox, -2e9, 2e9));
    p.y = static_cast<int32_t>(std::clamp(oy, -2e9, 2e9));
    return drawShape(out, p, tags);
}

int cmdCls(VmState* L) {
    fw::checkArgCount(L, 0, 1);
    uint32_t color = optColor(L, 1);
    OutputDevice& out = checkOutput(L);
    switch (out.kind) {
    case OUTPUT_DISPLAY:
        return drawHooks().clearDisplay ? drawHooks().clearDisplay(out) : ERR_NONE;
    case OUTPUT_MASK:
        if (out.selectedMask) FillMaskRect(out.selectedMask, 0, 0, out.width, out.height, drawState().maskMode);
        return ERR_NONE;
    case OUTPUT_ALPHACHANNEL: {
        int32_t intensity = drawState().alphaIntensity;
        // The intensity counts only when it is set and the output has no bitmap: 128 then fills
        // with 128. Otherwise the channel becomes fully opaque, 255.
        uint8_t value = intensity != kVanillaCopy && !out.bitmap ? static_cast<uint8_t>(intensity) : 255;
        if (out.selectedAlpha) FillAlphaRect(out.selectedAlpha, 0, 0, out.width, out.height, value);
        return ERR_NONE;
    }
    default:
        if (drawHooks().prepareOutput) drawHooks().prepareOutput(out);
        // Uses the bitmap's own size and ignores a clip region. The mask drops the top byte, so a
        // translucent colour fills with its plain RGB part.
        if (out.bitmap) RECTFILL(out.bitmap, 0, 0, out.bitmap->width, out.bitmap->height, color & 0xFFFFFF);
        return ERR_NONE;
    }
}

int cmdReadPixel(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    OutputDevice& out = checkOutput(L);
    int32_t x = resolve(out, fw::checkInteger(L, 1), Axis::X, 1, 0);
    int32_t y = resolve(out, fw::checkInteger(L, 2), Axis::Y, 1, 0);
    bool inside = x >= 0 && y >= 0 && x < out.width && y < out.height;
    if (const ClipRegion* clip = out.clip) {
        // The sums are 64 bits wide because a clip origin plus its size could overflow 32 bits.
        inside = inside && x >= clip->x && y >= clip->y && int64_t{x} < int64_t{clip->x} + clip->width &&
                 int64_t{y} < int64_t{clip->y} + clip->height;
        // The clip shape has its own coordinates: with the clip at x = 10, pixel 12 asks for bit
        // 2. Testing `inside` first keeps the index within the region.
        if (inside && clip->shape) inside = clip->shape->bit(x - clip->x, y - clip->y);
    }
    if (!inside) return ERR_PIXELRANGE;
    double result = 0;
    if (out.kind == OUTPUT_MASK) {
        // Without a selected mask each pixel reads as 1, and without an alpha channel as 255
        // below, the same as fully visible.
        result = out.selectedMask ? out.selectedMask->bit(x, y) : 1;
    } else if (out.kind == OUTPUT_ALPHACHANNEL) {
        result = out.selectedAlpha ? out.selectedAlpha->row(y)[x] : 255;
    } else {
        Bitmap* bitmap = out.kind == OUTPUT_DISPLAY && out.backgroundBuffer ? out.backgroundBuffer : out.bitmap;
        // The bitmap can be smaller than the output. A pixel past its edge, a missing bitmap or a
        // failed lock yields 0, not ERR_PIXELRANGE.
        if (bitmap && x < bitmap->width && y < bitmap->height) {
            ScopedLock lock(*bitmap);
            if (lock.ok()) {
                const PixelLock& l = lock.get();
                result = PixelToColor(l.format, loadPixel(l.row(y) + static_cast<size_t>(x) * l.bytesPerPixel, l.bytesPerPixel));
            }
        }
    }
    vm::vmPushNumber(L, result);
    return 1;
}

}  // namespace gfx
