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
    if (const ClipRegion* clip = out.clip)
        target = axis == Axis::X ? PositionTarget{clip->width, clip->x} : PositionTarget{clip->height, clip->y};
    return resolvePosition(v, axis, sizeForPosition(size), target, anchor);
}

// Drawing needs an output; drawing into a closed display still draws into
// its buffers.
OutputDevice& checkOutput(VmState* L) {
    OutputDevice* out = currentOutput();
    if (!out) fw::raiseError(L, ERR_FINDDISPLAY);
    return *out;
}

uint32_t optColor(VmState* L, int index) { return static_cast<uint32_t>(fw::optInteger(L, index, 0)); }

bool isTable(VmState* L, int index) { return fw::hasArg(L, index) && vm::vmType(L, index) == vm::VT_TABLE; }

// The draw tags of a command: the defaults, overridden by its table.
DrawTags readTags(VmState* L, int index) {
    DrawTags tags = shapeState().defaultTags;
    if (isTable(L, index)) readDrawTags(L, index, tags);
    return tags;
}

// FILLNONE draws a ring of the line width inside the shape's edge.
bool outlineOnly() { return shapeState().fillStyle == FILLNONE; }
double lineWidth() { return shapeState().lineWidth; }

int32_t drawJob(VmState* L, ShapeJob& job) {
    int32_t err = renderShape(checkOutput(L), job);
    return err;
}

// Ellipse and circle: the shape fills the box (x, y, w, h).
int drawEllipseShape(VmState* L, int32_t type, int64_t rx, int64_t ry, int colorIndex) {
    OutputDevice& out = checkOutput(L);
    ShapeJob job;
    job.type = type;
    job.color = optColor(L, colorIndex);
    job.tags = readTags(L, colorIndex + 1);
    int64_t w = 2 * rx + 1, h = 2 * ry + 1;
    int32_t x = resolve(out, fw::checkInteger(L, 1), Axis::X, w, job.tags.anchorX);
    int32_t y = resolve(out, fw::checkInteger(L, 2), Axis::Y, h, job.tags.anchorY);
    addEllipse(job.body, x, y, double(w), double(h));
    double lw = lineWidth();
    if (outlineOnly() && 2 * lw < w && 2 * lw < h) {
        addEllipse(job.body, x + lw, y + lw, double(w) - 2 * lw, double(h) - 2 * lw);
        reverseContour(job.body.back());
    }
    job.boxX = x, job.boxY = y;
    job.boxWidth = sizeForPosition(w), job.boxHeight = sizeForPosition(h);
    return drawJob(L, job);
}

}  // namespace

int cmdBox(VmState* L) {
    fw::checkArgCount(L, 4, 6);
    int32_t width = fw::checkInteger(L, 3), height = fw::checkInteger(L, 4);
    if (width < 1 || height < 1) return ERR_WRONGUSAGE;
    uint32_t color = optColor(L, 5);
    // Corner roundness in percent of half the shorter side, clockwise from
    // the top-left corner (cornera .. cornerd).
    int32_t corners[4] = {0, 0, 0, 0};
    if (fw::hasArg(L, 6) && !isTable(L, 6)) {
        std::fill_n(corners, 4, fw::checkInteger(L, 6));
    } else if (isTable(L, 6)) {
        int32_t level = 0;
        if (fw::getIntField(L, 6, "roundlevel", level)) std::fill_n(corners, 4, level);
        const char* keys[4] = {"cornera", "cornerb", "cornerc", "cornerd"};
        for (int k = 0; k < 4; ++k) fw::getIntField(L, 6, keys[k], corners[k]);
    }
    OutputDevice& out = checkOutput(L);
    ShapeJob job;
    job.type = SHAPE_BOX;
    job.color = color;
    job.tags = readTags(L, 6);
    int32_t x = resolve(out, fw::checkInteger(L, 1), Axis::X, width, job.tags.anchorX);
    int32_t y = resolve(out, fw::checkInteger(L, 2), Axis::Y, height, job.tags.anchorY);
    const ShapeState& state = shapeState();
    bool rounded = std::any_of(corners, corners + 4, [](int32_t c) { return c > 0; });
    bool toLayer = out.layersOn && drawHooks().layerSink;  // a display with layers, or a BGPic in layer mode
    uint32_t alpha = color >> 24;
    // The plain box: straight through SAFEBLT. A shadow or an edge needs the
    // renderer even without antialiasing.
    if (!rounded && job.tags.identity() && state.formStyle == FORM_NORMAL && !toLayer && (alpha == 0 || alpha == 255) &&
        (state.fillStyle == FILLCOLOR || (state.fillStyle == FILLNONE && state.lineWidth == 1)))
        return drawPlainBox(out, x, y, width, height, color, state.fillStyle == FILLNONE);

    double half = std::min(width, height) / 2.0;
    double radii[4];
    for (int k = 0; k < 4; ++k) radii[k] = std::clamp(corners[k], 0, 100) / 100.0 * half;
    addRoundedBox(job.body, x, y, width, height, radii);
    double lw = lineWidth();
    if (outlineOnly() && 2 * lw < width && 2 * lw < height) {
        double inner[4];
        for (int k = 0; k < 4; ++k) inner[k] = std::max(0.0, radii[k] - lw);
        addRoundedBox(job.body, x + lw, y + lw, width - 2 * lw, height - 2 * lw, inner);
        reverseContour(job.body.back());
    }
    job.boxX = x, job.boxY = y, job.boxWidth = width, job.boxHeight = height;
    return drawJob(L, job);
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
    if (isTable(L, 8)) fw::getBoolField(L, 8, "clockwise", clockwise);
    else if (fw::hasArg(L, 8)) clockwise = fw::optFlag(L, 8, false);
    if (from == to || !std::isfinite(from) || !std::isfinite(to)) return 0;
    OutputDevice& out = checkOutput(L);
    ShapeJob job;
    job.type = SHAPE_ARC;
    job.color = color;
    job.tags = readTags(L, 8);
    int64_t w = 2 * int64_t{rx} + 1, h = 2 * int64_t{ry} + 1;
    int32_t x = resolve(out, fw::checkInteger(L, 1), Axis::X, w, job.tags.anchorX);
    int32_t y = resolve(out, fw::checkInteger(L, 2), Axis::Y, h, job.tags.anchorY);
    // Angles in degrees, 0 at three o'clock; the sweep goes the asked way
    // round and a difference of a whole turn draws the whole ellipse.
    double sweep = std::fmod(to - from, 360.0);
    if (clockwise && sweep <= 0) sweep += 360;
    if (!clockwise && sweep >= 0) sweep -= 360;
    // The curve runs through the centres of the box's outermost pixels.
    std::vector<PointF> path = arcPoints(x + rx + 0.5, y + ry + 0.5, rx, ry, from, sweep);
    addStroke(job.body, path, std::abs(sweep) >= 360, lineWidth());
    job.boxX = x, job.boxY = y;
    job.boxWidth = sizeForPosition(w), job.boxHeight = sizeForPosition(h);
    return drawJob(L, job);
}

int cmdLine(VmState* L) {
    fw::checkArgCount(L, 4, 6);
    int32_t x1 = fw::checkInteger(L, 1), y1 = fw::checkInteger(L, 2);
    int32_t x2 = fw::checkInteger(L, 3), y2 = fw::checkInteger(L, 4);
    uint32_t color = optColor(L, 5);
    int32_t thickness = shapeState().lineWidth;
    if (isTable(L, 6) && fw::getIntField(L, 6, "thickness", thickness) && thickness < 1) return ERR_WRONGUSAGE;
    OutputDevice& out = checkOutput(L);
    ShapeJob job;
    job.type = SHAPE_LINE;
    job.color = color;
    job.tags = readTags(L, 6);
    // Each end is a point: special positions place it as a 1-pixel object.
    x1 = resolve(out, x1, Axis::X, 1, 0), x2 = resolve(out, x2, Axis::X, 1, 0);
    y1 = resolve(out, y1, Axis::Y, 1, 0), y2 = resolve(out, y2, Axis::Y, 1, 0);
    // From pixel centre to pixel centre, with square ends: a 1-pixel line
    // covers both end pixels and one pixel per step along its longer axis.
    addStroke(job.body, {{x1 + 0.5, y1 + 0.5}, {x2 + 0.5, y2 + 0.5}}, false, thickness);
    job.boxX = std::min(x1, x2), job.boxY = std::min(y1, y2);
    job.boxWidth = sizeForPosition(std::abs(int64_t{x2} - x1) + 1);
    job.boxHeight = sizeForPosition(std::abs(int64_t{y2} - y1) + 1);
    return drawJob(L, job);
}

int cmdPlot(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    uint32_t color = optColor(L, 3);
    OutputDevice& out = checkOutput(L);
    int32_t x = resolve(out, fw::checkInteger(L, 1), Axis::X, 1, 0);
    int32_t y = resolve(out, fw::checkInteger(L, 2), Axis::Y, 1, 0);
    uint32_t alpha = color >> 24;
    bool toLayer = out.layersOn && drawHooks().layerSink;  // a display with layers, or a BGPic in layer mode
    if ((alpha == 0 || alpha == 255) && !toLayer) return drawPlainBox(out, x, y, 1, 1, color, false);
    ShapeJob job;
    job.type = SHAPE_PLOT;
    job.color = color;
    job.plain = true;
    job.tags = shapeState().defaultTags;
    job.body.push_back({{double(x), double(y)}, {x + 1.0, double(y)}, {x + 1.0, y + 1.0}, {double(x), y + 1.0}});
    job.boxX = x, job.boxY = y;
    return drawJob(L, job);
}

int cmdPolygon(VmState* L) {
    fw::checkArgCount(L, 4, 6);
    fw::checkTable(L, 3);
    int32_t count = fw::checkInteger(L, 4);
    if (count < 1) return ERR_WRONGUSAGE;
    uint32_t color = optColor(L, 5);
    // Every point the count asks for must be in the table: a count past its
    // end is an error, not a read of whatever follows.
    std::vector<PointF> points;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int32_t i = 0; i < count; ++i) {
        vm::vmRawGetIndex(L, 3, 2 * i);
        vm::vmRawGetIndex(L, 3, 2 * i + 1);
        bool numbers = vm::vmType(L, -2) == vm::VT_NUMBER && vm::vmType(L, -1) == vm::VT_NUMBER;
        PointF p{std::trunc(vm::vmToNumber(L, -2)), std::trunc(vm::vmToNumber(L, -1))};
        vm::vmSetTop(L, -3);
        if (!numbers || !std::isfinite(p.x) || !std::isfinite(p.y)) return ERR_WRONGUSAGE;
        if (i == 0) minX = maxX = p.x, minY = maxY = p.y;
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        points.push_back(p);
    }
    OutputDevice& out = checkOutput(L);
    ShapeJob job;
    job.type = SHAPE_POLYGON;
    job.color = color;
    job.tags = readTags(L, 6);
    // Vertices are relative to (x, y); a special position places the
    // vertices' bounding box.
    int64_t w = static_cast<int64_t>(std::min(maxX - minX, 4e9)) + 1, h = static_cast<int64_t>(std::min(maxY - minY, 4e9)) + 1;
    int32_t rawX = fw::checkInteger(L, 1), rawY = fw::checkInteger(L, 2);
    double ox = isSpecialPosition(rawX, Axis::X) ? resolve(out, rawX, Axis::X, w, job.tags.anchorX) - minX : rawX;
    double oy = isSpecialPosition(rawY, Axis::Y) ? resolve(out, rawY, Axis::Y, h, job.tags.anchorY) - minY : rawY;
    for (PointF& p : points) p.x += ox, p.y += oy;
    if (outlineOnly()) {
        // The outline joins the vertices' pixel centres, as Line does.
        for (PointF& p : points) p.x += 0.5, p.y += 0.5;
        addStroke(job.body, points, true, lineWidth());
    } else {
        // The fill covers the pixels whose centres lie inside the polygon
        // of the vertices taken as pixel corners.
        job.body.push_back(std::move(points));
    }
    job.boxX = static_cast<int32_t>(std::clamp(minX + ox, -2e9, 2e9));
    job.boxY = static_cast<int32_t>(std::clamp(minY + oy, -2e9, 2e9));
    job.boxWidth = sizeForPosition(w), job.boxHeight = sizeForPosition(h);
    return drawJob(L, job);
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
        uint8_t value = intensity != kVanillaCopy && !out.bitmap ? static_cast<uint8_t>(intensity) : 255;
        if (out.selectedAlpha) FillAlphaRect(out.selectedAlpha, 0, 0, out.width, out.height, value);
        return ERR_NONE;
    }
    default:
        if (drawHooks().prepareOutput) drawHooks().prepareOutput(out);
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
        inside = inside && x >= clip->x && y >= clip->y && int64_t{x} < int64_t{clip->x} + clip->width &&
                 int64_t{y} < int64_t{clip->y} + clip->height;
        if (inside && clip->shape) inside = clip->shape->bit(x - clip->x, y - clip->y);
    }
    if (!inside) return ERR_PIXELRANGE;
    double result = 0;
    if (out.kind == OUTPUT_MASK) {
        result = out.selectedMask ? out.selectedMask->bit(x, y) : 1;
    } else if (out.kind == OUTPUT_ALPHACHANNEL) {
        result = out.selectedAlpha ? out.selectedAlpha->row(y)[x] : 255;
    } else {
        Bitmap* bitmap = out.kind == OUTPUT_DISPLAY && out.backgroundBuffer ? out.backgroundBuffer : out.bitmap;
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
