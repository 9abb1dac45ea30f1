// The display state of layers on a display that scales layers.
#include "display/layer_scale.h"

#include <algorithm>
#include <cmath>

#include "base/error_codes.h"
#include "graphics/rotate.h"
#include "graphics/transform.h"
#include "graphics/scale.h"

namespace disp {
namespace {

// Scaled boxes may reach this far past the scaled BGPic rectangle: rounding
// of edges, of outline sizes and of a transformed image's box.
constexpr int32_t kScaleSlack = 4;

// Exact comparison is intended: it detects a changed value and, against the default matrix, an
// untransformed layer.
bool sameMatrix(const gfx::Matrix2& a, const gfx::Matrix2& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

bool sameRect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Lists the fields that shape the scaled picture, without the images, which stillFits compares by
// address. A new LayerState field that affects drawing must be added here, or a stale scaled state
// is reused after it changes.
bool sameState(const LayerState& a, const LayerState& b) {
    return a.clipRegionId == b.clipRegionId && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           sameRect(a.placed, b.placed) && a.partX == b.partX && a.partY == b.partY && a.partWidth == b.partWidth &&
           a.partHeight == b.partHeight && a.scaleX == b.scaleX && a.scaleY == b.scaleY && a.rotate == b.rotate &&
           sameMatrix(a.matrix, b.matrix) && a.anchorX == b.anchorX && a.anchorY == b.anchorY && a.smooth == b.smooth &&
           a.tint == b.tint && a.tintColor == b.tintColor;
}

// Slots that are off are compared too, so changing the parameters of an inactive filter also makes
// the scaled state again.
bool sameFilters(const std::array<FilterSlot, kFilterCount>& a, const std::array<FilterSlot, kFilterCount>& b) {
    for (int32_t i = 0; i < kFilterCount; ++i)
        if (a[i].on != b[i].on || a[i].priority != b[i].priority || a[i].ints != b[i].ints || a[i].floats != b[i].floats)
            return false;
    return true;
}

bool sameOutline(const BorderStyle& a, const BorderStyle& b) { return a.on == b.on && a.color == b.color && a.size == b.size; }
bool sameOutline(const ShadowStyle& a, const ShadowStyle& b) {
    return a.on == b.on && a.color == b.color && a.size == b.size && a.direction == b.direction && a.radius == b.radius &&
           a.sigma == b.sigma;
}

// Decides whether the cached scaled state can be reused. Source, own and rendered images are
// compared by address, which notices a replaced bitmap but not pixels drawn into the same one.
bool stillFits(const ScaledLayerState& s, const Layer& l, double fx, double fy, bool smooth) {
    return s.fx == fx && s.fy == fy && s.smooth == smooth && s.madeSource == l.source &&
           s.madeOwn == l.state.own.bitmap.get() && s.madeRendered == l.rendered.bitmap.get() &&
           sameState(s.madeFrom, l.state) && sameOutline(s.madeBorder, l.border) && sameOutline(s.madeShadow, l.shadow) &&
           sameFilters(s.madeFilters, l.filters);
}

// Halves round away from zero: 4.5 gives 5 and -4.5 gives -5. The limit matches the one for
// corners in anchoredCorner.
int32_t roundTo(double v) { return static_cast<int32_t>(std::clamp(std::lround(v), -1000000000L, 1000000000L)); }

// p takes effect before q. With q = {fx, 0, 0, fy}, a and c are multiplied by fx, b and d by fy,
// which stretches the finished picture along the display's axes.
gfx::Matrix2 multiply(const gfx::Matrix2& p, const gfx::Matrix2& q) {
    return {p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c, p.c * q.b + p.d * q.d};
}

// Clearing works on the copy, so the layer's script state keeps its images.
LayerState geometryOf(const LayerState& s) {
    LayerState g = s;
    g.own.clear();
    g.tinted.clear();
    g.filtered.clear();
    g.border.clear();
    g.shadow.clear();
    return g;
}

// The layer's image at the display's scale. A plain or scaled layer keeps
// its scaled edges on the scaled grid (neighbouring layers stay seamless);
// a turned or sheared one goes through its matrix followed by the factors,
// so the whole picture is stretched as the BGPic is.
int32_t renderScaled(Layer& l, double fx, double fy, bool smooth, ScaledLayerState& out) {
    const LayerState& s = l.state;
    LayerState& d = out.state;
    const Rect& p = s.placed;
    d.placed = {roundTo(p.x * fx), roundTo(p.y * fy), 0, 0};
    // The width is the difference of two rounded edges, not a rounded width. With fx 1.5, a layer
    // at 3 of width 5 runs from 5 to 12, and its neighbour at 8 starts at 12. Rounding 7.5 to 8
    // would make them overlap by a pixel. The sum is taken in 64 bits against overflow.
    d.placed.width = std::max(0, roundTo((int64_t{p.x} + p.width) * fx) - d.placed.x);
    d.placed.height = std::max(0, roundTo((int64_t{p.y} + p.height) * fy) - d.placed.y);
    d.x = d.placed.x + anchorOffset(d.placed.width, s.anchorX);
    d.y = d.placed.y + anchorOffset(d.placed.height, s.anchorY);
    d.width = roundTo(s.width * fx);
    d.height = roundTo(s.height * fy);
    SourcePlanes sp;
    // Nothing to render, but the scaled rectangle and position above are already set.
    if (p.empty() || !sourcePlanesOf(l, sp) || sp.width <= 0 || sp.height <= 0) return ERR_NONE;
    gfx::ResultPlanes scratch, result;
    gfx::PlaneView view = sp.view;
    bool whole = sp.x == 0 && sp.y == 0 && sp.view.bitmap && sp.view.bitmap->width == sp.width &&
                 sp.view.bitmap->height == sp.height;
    if (!whole) {
        if (int32_t err = gfx::cropPlanes(sp.view, sp.x, sp.y, sp.width, sp.height, scratch)) return err;
        view = scratch.view();
    }
    // The script's own scale does not count as turned, since it is already contained in the placed
    // size. The source is then scaled once to its final size: 16 pixels at scale 2 on a display of
    // factor 2 go straight to 64.
    bool turned = s.rotate != 0 || !sameMatrix(s.matrix, gfx::Matrix2{});
    if (!turned) {
        // A layer that rounds to less than a pixel has no image, which is not an error.
        if (d.placed.width < 1 || d.placed.height < 1) return ERR_NONE;
        if (d.placed.width > gfx::kMaxPlaneSide || d.placed.height > gfx::kMaxPlaneSide) return ERR_MEM;
        if (d.placed.width == sp.width && d.placed.height == sp.height) return ERR_NONE;  // the source planes serve
        if (int32_t err = gfx::scalePlanes(view, d.placed.width, d.placed.height, smooth || s.smooth, result)) return err;
    } else {
        // Starts from the source planes rather than from the script state's turned image, so the
        // pixels are resampled once. The factors come last, after rotation, scale and matrix.
        gfx::Matrix2 m = multiply(multiply(gfx::rotationMatrix(s.rotate, s.scaleX, s.scaleY), s.matrix), {fx, 0, 0, fy});
        if (int32_t err = gfx::transformPlanes(view, m, smooth || s.smooth, result)) return err;
        // The anchor point lands where the script's lands, scaled.
        int32_t px = roundTo((p.x + anchorOffset(p.width, s.anchorX)) * fx);
        int32_t py = roundTo((p.y + anchorOffset(p.height, s.anchorY)) * fy);
        d.placed.width = result.bitmap->width;
        d.placed.height = result.bitmap->height;
        // The transformed image's box can differ from the scaled rectangle, so the corner is
        // worked out again from the anchor point and the new size.
        d.placed.x = anchoredCorner(px, d.placed.width, s.anchorX);
        d.placed.y = anchoredCorner(py, d.placed.height, s.anchorY);
        d.x = px;
        d.y = py;
    }
    // Reached on success alone; the early returns leave own empty.
    d.own.bitmap = std::move(result.bitmap);
    d.own.mask = std::move(result.mask);
    d.own.alpha = std::move(result.alpha);
    return ERR_NONE;
}

// Builds a complete new state and replaces the old one, so views filled from the old state become
// invalid.
int32_t makeScaled(Layer& l, double fx, double fy, bool smooth) {
    auto s = std::make_unique<ScaledLayerState>();
    // The full copy carries over what renderScaled does not recompute, such as tint and clip
    // region.
    s->state = geometryOf(l.state);
    // A second copy is needed because renderScaled overwrites the geometry in state, and stillFits
    // must compare against the script's values.
    s->madeFrom = geometryOf(l.state);
    s->madeBorder = l.border;
    s->madeShadow = l.shadow;
    s->madeFilters = l.filters;
    s->madeSource = l.source;
    s->madeOwn = l.state.own.bitmap.get();
    s->madeRendered = l.rendered.bitmap.get();
    s->fx = fx;
    s->fy = fy;
    s->smooth = smooth;
    // Outlines are round: radii and sizes follow the smaller factor, so that
    // they stay inside the scaled bounding box; the shadow's distance
    // follows each axis.
    double f = std::min(fx, fy);
    s->border = l.border;
    // A border stays at least one pixel wide on a much smaller display. Size 2 with factors 2 and
    // 1.5 gives 3.
    s->border.size = std::max(1, roundTo(l.border.size * f));
    s->shadow = l.shadow;
    // Kept fractional: radius 3 with smaller factor 1.5 gives 4.5.
    s->shadow.radius = std::max(1.0, l.shadow.radius * f);
    s->shadow.sigma = l.shadow.sigma * f;
    // With factors 2 and 1.5, a distance of 4 becomes 8 across and 6 down, which is why the view
    // carries a separate vertical size.
    s->shadow.size = roundTo(l.shadow.size * fx);
    s->shadowSizeY = roundTo(l.shadow.size * fy);
    s->error = renderScaled(l, fx, fy, smooth, *s);
    // Stored even after an error, so a picture that cannot be made is not tried again at each
    // redraw until something it depends on changes.
    l.scaled = std::move(s);
    return l.scaled->error;
}

}  // namespace

// With both factors exactly 1 the script state is used directly and no second set of images is
// kept.
bool scalesLayers(const Display& d) {
    return d.layerScale && d.front && (d.layerScaleX != 1.0 || d.layerScaleY != 1.0);
}

// The view points into the layer or its scaled state and is valid until that state is made again,
// so fetch it anew after changing the layer or the factors.
int32_t displayView(Layer& l, const Display& d, LayerView& out) {
    if (!scalesLayers(d)) {
        out = scriptView(l);
        return ERR_NONE;
    }
    // The result needs no check here, because makeScaled also keeps the error in the state, and it
    // is returned below.
    if (!l.scaled || !stillFits(*l.scaled, l, d.layerScaleX, d.layerScaleY, d.smooth))
        makeScaled(l, d.layerScaleX, d.layerScaleY, d.smooth);
    ScaledLayerState& s = *l.scaled;
    out.layer = &l;
    out.state = &s.state;
    out.border = &s.border;
    out.shadow = &s.shadow;
    out.shadowSizeY = s.shadowSizeY;
    out.fx = s.fx;
    out.fy = s.fy;
    return s.error;
}

Rect toDisplayRect(const Display& d, const Rect& area) {
    if (!scalesLayers(d) || area.empty()) return area;
    double fx = d.layerScaleX, fy = d.layerScaleY;
    // Left and top round down, right and bottom up, so partly covered pixels are included before
    // the slack is added. An area of 16 x 12 at 10, 10 with factor 2 becomes 40 x 32 at 16, 16.
    int64_t left = static_cast<int64_t>(std::floor(area.x * fx)) - kScaleSlack;
    int64_t top = static_cast<int64_t>(std::floor(area.y * fy)) - kScaleSlack;
    int64_t right = static_cast<int64_t>(std::ceil((int64_t{area.x} + area.width) * fx)) + kScaleSlack;
    int64_t bottom = static_cast<int64_t>(std::ceil((int64_t{area.y} + area.height) * fy)) + kScaleSlack;
    // The buffers are at most the plane limit: clamp before narrowing.
    auto clampSide = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -1, int64_t{gfx::kMaxPlaneSide} + 1)); };
    // Edges are clamped before the sizes are taken, so the subtraction cannot overflow. An area
    // far left of the buffers gets -1 for both edges and thus width 0.
    int32_t l = clampSide(left), t = clampSide(top), r = clampSide(right), b = clampSide(bottom);
    return {l, t, r - l, b - t};
}

}  // namespace disp
