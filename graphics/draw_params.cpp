// Shapes from their parameters: the contours the drawing commands draw, and
// the whole image a shape layer keeps and draws again when a key changes.
#include <algorithm>
#include <cmath>

#include "base/error_codes.h"
#include "graphics/draw_shape.h"

namespace gfx {
namespace {

int32_t boxSide(int64_t size) { return static_cast<int32_t>(std::clamp<int64_t>(size, 0, kMaxPlaneSide + 1)); }

// FILLNONE draws a ring of the line width inside the shape's edge.
void addInnerEllipse(ShapeJob& job, const ShapeParams& p, int64_t w, int64_t h) {
    double lw = p.state.lineWidth;
    if (p.state.fillStyle != FILLNONE || !(2 * lw < w && 2 * lw < h)) return;
    addEllipse(job.body, p.x + lw, p.y + lw, double(w) - 2 * lw, double(h) - 2 * lw);
    reverseContour(job.body.back());
}

void boxJob(const ShapeParams& p, ShapeJob& job) {
    double half = std::min(p.width, p.height) / 2.0;
    double radii[4];
    for (int k = 0; k < 4; ++k) radii[k] = std::clamp(p.corners[k], 0, 100) / 100.0 * half;
    addRoundedBox(job.body, p.x, p.y, p.width, p.height, radii);
    double lw = p.state.lineWidth;
    if (p.state.fillStyle == FILLNONE && 2 * lw < p.width && 2 * lw < p.height) {
        double inner[4];
        for (int k = 0; k < 4; ++k) inner[k] = std::max(0.0, radii[k] - lw);
        addRoundedBox(job.body, p.x + lw, p.y + lw, p.width - 2 * lw, p.height - 2 * lw, inner);
        reverseContour(job.body.back());
    }
    job.boxWidth = p.width, job.boxHeight = p.height;
}

void arcJob(const ShapeParams& p, ShapeJob& job) {
    const int64_t w = 2 * int64_t{p.rx} + 1, h = 2 * int64_t{p.ry} + 1;
    job.boxWidth = boxSide(w), job.boxHeight = boxSide(h);
    double from = p.startAngle, to = p.endAngle;
    if (from == to || !std::isfinite(from) || !std::isfinite(to)) return;
    // Angles in degrees, 0 at three o'clock; the sweep goes the asked way
    // round and a difference of a whole turn draws the whole ellipse.
    double sweep = std::fmod(to - from, 360.0);
    if (p.clockwise && sweep <= 0) sweep += 360;
    if (!p.clockwise && sweep >= 0) sweep -= 360;
    // The curve runs through the centres of the box's outermost pixels.
    std::vector<PointF> path = arcPoints(p.x + p.rx + 0.5, p.y + p.ry + 0.5, p.rx, p.ry, from, sweep);
    addStroke(job.body, path, std::abs(sweep) >= 360, p.state.lineWidth);
}

void lineJob(const ShapeParams& p, ShapeJob& job) {
    // From pixel centre to pixel centre, with square ends: a 1-pixel line
    // covers both end pixels and one pixel per step along its longer axis.
    addStroke(job.body, {{p.x1 + 0.5, p.y1 + 0.5}, {p.x2 + 0.5, p.y2 + 0.5}}, false, p.state.lineWidth);
    job.boxX = std::min(p.x1, p.x2), job.boxY = std::min(p.y1, p.y2);
    job.boxWidth = boxSide(std::abs(int64_t{p.x2} - p.x1) + 1);
    job.boxHeight = boxSide(std::abs(int64_t{p.y2} - p.y1) + 1);
}

void polygonJob(const ShapeParams& p, ShapeJob& job) {
    std::vector<PointF> points = p.vertices;
    double minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
    for (PointF& v : points) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        v.x += p.x, v.y += p.y;
    }
    if (p.state.fillStyle == FILLNONE) {
        // The outline joins the vertices' pixel centres, as Line does.
        for (PointF& v : points) v.x += 0.5, v.y += 0.5;
        addStroke(job.body, points, true, p.state.lineWidth);
    } else {
        // The fill covers the pixels whose centres lie inside the polygon
        // of the vertices taken as pixel corners.
        job.body.push_back(std::move(points));
    }
    job.boxX = static_cast<int32_t>(std::clamp(minX + p.x, -2e9, 2e9));
    job.boxY = static_cast<int32_t>(std::clamp(minY + p.y, -2e9, 2e9));
    job.boxWidth = boxSide(static_cast<int64_t>(std::min(maxX - minX, 4e9)) + 1);
    job.boxHeight = boxSide(static_cast<int64_t>(std::min(maxY - minY, 4e9)) + 1);
}

}  // namespace

int32_t buildShapeJob(const ShapeParams& p, ShapeJob& job) {
    if (p.state.lineWidth < 1) return ERR_WRONGUSAGE;
    job.type = p.type;
    job.color = p.color;
    job.boxX = p.x, job.boxY = p.y;
    job.body.clear();
    switch (p.type) {
    case SHAPE_BOX:
        if (p.width < 1 || p.height < 1) return ERR_WRONGUSAGE;
        boxJob(p, job);
        return ERR_NONE;
    case SHAPE_CIRCLE:
    case SHAPE_ELLIPSE: {
        if (p.rx < 1 || p.ry < 1) return ERR_WRONGUSAGE;
        const int64_t w = 2 * int64_t{p.rx} + 1, h = 2 * int64_t{p.ry} + 1;
        addEllipse(job.body, p.x, p.y, double(w), double(h));
        addInnerEllipse(job, p, w, h);
        job.boxWidth = boxSide(w), job.boxHeight = boxSide(h);
        return ERR_NONE;
    }
    case SHAPE_ARC:
        if (p.rx < 1 || p.ry < 1) return ERR_WRONGUSAGE;
        arcJob(p, job);
        return ERR_NONE;
    case SHAPE_LINE:
        lineJob(p, job);
        return ERR_NONE;
    case SHAPE_PLOT:
        job.plain = true;
        job.body.push_back({{double(p.x), double(p.y)}, {p.x + 1.0, double(p.y)}, {p.x + 1.0, p.y + 1.0}, {double(p.x), p.y + 1.0}});
        job.boxWidth = job.boxHeight = 1;
        return ERR_NONE;
    case SHAPE_POLYGON:
        if (p.vertices.empty()) return ERR_WRONGUSAGE;
        polygonJob(p, job);
        return ERR_NONE;
    default:
        return ERR_WRONGUSAGE;
    }
}

namespace {

// Shapes whose FILLNONE outline is a ring inside their edge; lines and arcs
// are strokes whatever the fill style.
bool hasOutline(int32_t type) {
    return type == SHAPE_BOX || type == SHAPE_CIRCLE || type == SHAPE_ELLIPSE || type == SHAPE_POLYGON;
}

// With EDGE the edge takes the border, and a thick outline stays in the picture.
bool outlineBecomesBorder(const ShapeParams& p) {
    return hasOutline(p.type) && p.state.fillStyle == FILLNONE && p.state.lineWidth > 1 && !(p.state.formStyle & FORM_EDGE);
}

uint32_t alphaByte(uint32_t color) { return color >> 24; }

// Renders the picture of a layer; a shape that covers nothing leaves `out` empty.
int32_t renderLayerPicture(OutputDevice& output, const ShapeParams& p, ShapeJob& job, ShapeImage* capture) {
    const ShapeParams drawn = layerPictureParams(p);
    if (int32_t err = buildShapeJob(drawn, job)) return err;
    job.state = &drawn.state;
    job.styles = layerStylesOf(p);
    job.capture = capture;
    const int32_t err = renderShape(output, job);
    job.state = nullptr;  // `drawn` ends here
    return err;
}

}  // namespace

ShapeLayerStyles layerStylesOf(const ShapeParams& p) {
    ShapeLayerStyles s;
    const uint32_t a = alphaByte(p.color);
    if (a != 0 && a != 255) s.transparency = static_cast<int32_t>(255 - a);
    if (p.type == SHAPE_PLOT) return s;  // a point is a solid colour whatever the styles say
    const ShapeState& st = p.state;
    if (st.formStyle & FORM_EDGE) {
        s.border = true;
        s.borderColor = st.edgeColor;
        s.borderSize = st.edgeSize;
    } else if (outlineBecomesBorder(p)) {
        s.border = true;
        s.borderColor = p.color & 0xFFFFFF;
        s.borderSize = std::max(1, st.lineWidth / 2);
    }
    if (st.formStyle & FORM_SHADOW) {
        s.shadow = true;
        s.shadowColor = st.shadowColor;
        s.shadowSize = st.shadowDistance;
        s.shadowDirection = st.shadowDirection;
    }
    return s;
}

ShapeParams layerPictureParams(const ShapeParams& p) {
    ShapeParams drawn = p;
    drawn.color = p.color & 0xFFFFFF;
    if (outlineBecomesBorder(p)) drawn.state.lineWidth = 1;
    uint32_t& form = drawn.state.formStyle;
    form &= ~uint32_t{FORM_SHADOW | FORM_EDGE};
    if (!(form & ~uint32_t{FORM_NORMAL})) form = FORM_NORMAL;
    return drawn;
}

int32_t renderShapeImage(const ShapeParams& p, ShapeImage& out) {
    ShapeJob job;
    out = ShapeImage{};
    OutputDevice scratch;
    if (int32_t err = renderLayerPicture(scratch, p, job, &out)) return err;
    if (out.bitmap) return ERR_NONE;
    // Nothing to cover (an arc with equal angles): a transparent pixel where the box starts.
    out.type = p.type;
    out.x = job.boxX, out.y = job.boxY;
    out.styles = job.styles;
    out.bitmap = AllocBitmap(1, 1);
    out.alpha = AllocAlphaChannel(1, 1, true);
    if (!out.bitmap || !out.alpha) return ERR_MEM;
    return ERR_NONE;
}

int32_t drawShapeLayer(OutputDevice& output, const ShapeParams& params, const DrawTags& tags) {
    auto kept = std::make_shared<ShapeParams>(params);
    kept->color &= 0xFFFFFF;
    ShapeJob job;
    job.tags = tags;
    job.params = kept;
    // The styles come from the colour as given: its alpha byte is the transparency.
    return renderLayerPicture(output, params, job, nullptr);
}

}  // namespace gfx
