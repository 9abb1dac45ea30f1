// What a layer draws: its placed rectangle and bounding box, its own image
// when transformed, and the tinted, filtered, border and shadow caches.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/error_codes.h"
#include "display/layer.h"
#include "display/layer_filters.h"
#include "graphics/filter_color.h"
#include "graphics/filter_mix.h"
#include "graphics/position.h"
#include "graphics/scale.h"
#include "graphics/transform.h"

namespace disp {
namespace {

// Moves the three planes out of r, so r holds nothing usable afterwards. The offset x, y is not
// set here; outlineImage fills it in for borders and shadows.
LayerImage fromResult(gfx::ResultPlanes& r) {
    LayerImage img;
    img.bitmap = std::move(r.bitmap);
    img.mask = std::move(r.mask);
    img.alpha = std::move(r.alpha);
    return img;
}

// An image without a bitmap gives size 0 x 0, and finalImage's callers can tell it by the null
// bitmap in the view.
DrawSource wholeOf(const LayerImage& img) {
    DrawSource d;
    d.view = img.view();
    d.width = img.bitmap ? img.bitmap->width : 0;
    d.height = img.bitmap ? img.bitmap->height : 0;
    return d;
}

}  // namespace

// The view holds pointers into the layer, so it must not outlive it. The shadow's distance is the
// same on both axes here; displayView builds the view where they differ.
LayerView scriptView(Layer& layer) {
    LayerView v;
    v.layer = &layer;
    v.state = &layer.state;
    v.border = &layer.border;
    v.shadow = &layer.shadow;
    v.shadowSizeY = layer.shadow.size;
    return v;
}

// An image made for this state wins over the source planes. A scaled state without one falls back
// to the source as well, which renderScaled relies on when the sizes already match. False means
// there is nothing to draw.
bool baseImageOf(const LayerView& v, DrawSource& out) {
    if (!v.state->own.empty()) {
        out = wholeOf(v.state->own);
        return true;
    }
    SourcePlanes sp;
    if (!sourcePlanesOf(*v.layer, sp)) return false;
    out.view = sp.view;
    out.sx = sp.x;
    out.sy = sp.y;
    out.width = sp.width;
    out.height = sp.height;
    return true;
}

bool baseImageOf(Layer& layer, DrawSource& out) { return baseImageOf(scriptView(layer), out); }

namespace {

// Private planes of exactly the drawn rectangle (filters and tints work in place).
int32_t copyOf(const DrawSource& d, gfx::ResultPlanes& out) {
    return gfx::cropPlanes(d.view, d.sx, d.sy, d.width, d.height, out);
}

// The planes as a view of width × height at the origin (shadow planes need that).
int32_t exactView(const DrawSource& d, gfx::ResultPlanes& scratch, gfx::PlaneView& view) {
    // Planes that already have the drawn size are passed on without a copy. Otherwise the view
    // points into scratch, so the caller must keep scratch alive as long as it uses the view.
    if (d.sx == 0 && d.sy == 0 && d.view.bitmap && d.view.bitmap->width == d.width && d.view.bitmap->height == d.height) {
        view = d.view;
        return ERR_NONE;
    }
    if (int32_t err = copyOf(d, scratch)) return err;
    view = scratch.view();
    return ERR_NONE;
}

// Row-by-column product p * q, where p takes effect first and q second. Swapping the arguments
// gives another picture as soon as a rotation meets unequal scales.
gfx::Matrix2 multiply(const gfx::Matrix2& p, const gfx::Matrix2& q) {
    return {p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c, p.c * q.b + p.d * q.d};
}

}  // namespace

// Everything derived from the old geometry is dropped first, as it would show the old picture. An
// error returns before placed is written, so the earlier rectangle stays while the own image is
// already gone.
int32_t placeLayer(const LayerStack& stack, Layer& layer) {
    LayerState& s = layer.state;
    s.own.clear();
    layer.clearCaches();
    layer.changed = true;
    SourcePlanes sp;
    int32_t w = 0, h = 0;
    if (sourcePlanesOf(layer, sp)) {
        w = sp.width;
        h = sp.height;
    }
    // The requested size is the source's, scaled; the placed size is the transformed image's.
    s.width = static_cast<int32_t>(std::trunc(std::min(w * s.scaleX, 1e9)));
    s.height = static_cast<int32_t>(std::trunc(std::min(h * s.scaleY, 1e9)));
    if (w > 0 && s.transformed()) {
        DrawSource d{sp.view, sp.x, sp.y, sp.width, sp.height};
        gfx::ResultPlanes scratch, result;
        gfx::PlaneView view;
        if (int32_t err = exactView(d, scratch, view)) return err;
        int32_t err;
        // Without rotation and with an identity matrix the plain scaler is enough and yields
        // exactly the truncated size. Anything else goes through the matrix, and the resulting
        // image decides the size.
        if (s.rotate == 0 && s.matrix.a == 1 && s.matrix.b == 0 && s.matrix.c == 0 && s.matrix.d == 1) {
            double tw = std::trunc(w * s.scaleX), th = std::trunc(h * s.scaleY);
            // Written as a negated test so that NaN is refused too. A 16 pixel source at scale
            // 0.05 truncates to 0 and ends here with ERR_WRONGUSAGE.
            if (!(tw >= 1 && th >= 1 && tw <= gfx::kMaxPlaneSide && th <= gfx::kMaxPlaneSide)) return ERR_WRONGUSAGE;
            err = gfx::scalePlanes(view, static_cast<int32_t>(tw), static_cast<int32_t>(th), s.smooth, result);
        } else {
            gfx::Matrix2 m = multiply(gfx::rotationMatrix(s.rotate, s.scaleX, s.scaleY), s.matrix);
            err = gfx::transformPlanes(view, m, s.smooth, result);
        }
        if (err) return err;
        s.own = fromResult(result);
        w = s.own.bitmap->width;
        h = s.own.bitmap->height;
    }
    s.placed.width = w;
    s.placed.height = h;
    // Has to follow the placed size, because both the position and the anchor are resolved against
    // it.
    resolvePlacedCorner(stack, s);
    return ERR_NONE;
}

// Turns the requested position into a top-left corner using the stack's size and the placed size,
// and writes nothing but placed.x and placed.y. Call it again after either size changes.
void resolvePlacedCorner(const LayerStack& stack, LayerState& s) {
    s.placed.x = anchoredCorner(gfx::resolvePosition(s.x, gfx::Axis::X, s.placed.width, {stack.width, 0}, s.anchorX),
                                s.placed.width, s.anchorX);
    s.placed.y = anchoredCorner(gfx::resolvePosition(s.y, gfx::Axis::Y, s.placed.height, {stack.height, 0}, s.anchorY),
                                s.placed.height, s.anchorY);
}

// Distance from the corner to the anchor point, cut toward zero: size 15 with anchor 0.5 gives 7.
// anchoredCorner subtracts it and renderScaled adds it, so both must use this same rounding.
int32_t anchorOffset(int32_t size, double anchor) { return static_cast<int32_t>(std::trunc(size * anchor)); }

// Corners stay within ±10^9, so that boxes grown by borders and shadows and
// their unions still fit 32 bits.
int32_t anchoredCorner(int32_t point, int32_t size, double anchor) {
    // The subtraction is done in 64 bits, so it cannot wrap before the clamp. Point 20, size 16
    // and anchor 0.5 give corner 12.
    return static_cast<int32_t>(std::clamp(int64_t{point} - anchorOffset(size, anchor), int64_t{-1000000000}, int64_t{1000000000}));
}

// Offset of the shadow picture's corner from the image's corner. The blur widens the picture by
// the radius on each side, hence the start at -r. Radius 3 and size 4 to the south-east give -3 +
// 4 = 1 on both axes. A fractional radius is cut first, 4.5 to 4.
void shadowOffset(const LayerView& v, int32_t& dx, int32_t& dy) {
    int32_t r = static_cast<int32_t>(v.shadow->radius), nx = v.shadow->size, ny = v.shadowSizeY;
    dx = dy = -r;
    switch (v.shadow->direction) {
    case SHDWNORTH: dy -= ny; break;
    case SHDWNORTHEAST: dy -= ny; dx += nx; break;
    case SHDWEAST: dx += nx; break;
    case SHDWSOUTHEAST: dy += ny; dx += nx; break;
    case SHDWSOUTH: dy += ny; break;
    case SHDWSOUTHWEST: dy += ny; dx -= nx; break;
    case SHDWWEST: dx -= nx; break;
    default: dy -= ny; dx -= nx; break;  // north-west
    }
}

void shadowOffset(const Layer& layer, int32_t& dx, int32_t& dy) {
    shadowOffset(scriptView(const_cast<Layer&>(layer)), dx, dy);
}

// The area a redraw must cover for this view: image, border and shadow together. It reads styles
// and geometry and renders nothing, so it works before any cache exists.
Rect boundingBox(const LayerView& v) {
    Rect box = v.state->placed;
    if (box.empty()) return {};
    if (v.border->on) {
        int32_t b = v.border->size;
        // A 16 x 12 image at 10, 10 with border size 2 becomes 20 x 16 at 8, 8.
        box = unite(box, {box.x - b, box.y - b, box.width + 2 * b, box.height + 2 * b});
    }
    if (v.shadow->on) {
        int32_t r = static_cast<int32_t>(v.shadow->radius), dx, dy;
        shadowOffset(v, dx, dy);
        // Measured from the box already grown by the border, so with both on it covers somewhat
        // more than the image's own shadow. The 20 x 16 box at 8, 8 with radius 3 and offset 1, 1
        // gives 26 x 22 at 9, 9, and the union is 27 x 23 at 8, 8.
        Rect s{box.x + dx, box.y + dy, box.width + 2 * r, box.height + 2 * r};
        box = unite(box, s);
    }
    return box;
}

// The cast just lets the view be filled; nothing is written through it.
Rect boundingBox(const Layer& layer) { return boundingBox(scriptView(const_cast<Layer&>(layer))); }

// Source or own image, then tint, then filters, with the last two steps cached in the view's
// state. The result points into those caches or the source planes, so it is valid until they are
// cleared. A layer without a picture is no error: out is empty.
int32_t finalImage(const LayerView& v, DrawSource& out) {
    LayerState& s = *v.state;
    Layer& layer = *v.layer;
    // This cache already contains the tint, so a change of tint or of a filter must clear it or
    // the old picture stays.
    if (!s.filtered.empty()) return out = wholeOf(s.filtered), ERR_NONE;
    DrawSource base;
    if (!baseImageOf(v, base)) return out = {}, ERR_NONE;
    if (s.tint > 0) {
        if (s.tinted.empty()) {
            gfx::ResultPlanes t;
            if (int32_t err = copyOf(base, t)) return err;
            gfx::tintBitmap(*t.bitmap, s.tintColor & 0xFFFFFF, s.tint);
            s.tinted = fromResult(t);
        }
        base = wholeOf(s.tinted);
    }
    // Filters come from the layer itself, not the view, so for a scaled state they run on the
    // image at display size.
    if (layer.anyFilter()) {
        gfx::ResultPlanes f;
        if (int32_t err = copyOf(base, f)) return err;
        // On failure the filtered cache stays empty and the next call tries again, while a
        // finished tint is kept.
        if (int32_t err = applyLayerFilters(layer, f)) return err;
        s.filtered = fromResult(f);
        base = wholeOf(s.filtered);
    }
    out = base;
    return ERR_NONE;
}

int32_t finalImage(Layer& layer, DrawSource& out) { return finalImage(scriptView(layer), out); }

namespace {

// Border and shadow are the shadow-plane routine over the drawn image's shape.
int32_t outlineImage(const LayerView& v, bool border, LayerImage& cache) {
    DrawSource d;
    // The outline follows the tinted and filtered shape, so whatever clears those caches must
    // clear the outlines too.
    if (int32_t err = finalImage(v, d)) return err;
    if (!d.view.bitmap) return ERR_NONE;
    gfx::ResultPlanes scratch, result;
    gfx::PlaneView view;
    if (int32_t err = exactView(d, scratch, view)) return err;
    if (border) {
        // A double, so that size / 3 keeps its fraction: size 2 gives 0.67, where integers would
        // give 0.
        double size = v.border->size;
        if (int32_t err = gfx::shadowBrushPlanes(view, v.border->color & 0xFFFFFF, size, size / 3, true, result))
            return err;
    } else {
        if (int32_t err = gfx::shadowBrushPlanes(view, v.shadow->color, v.shadow->radius, v.shadow->sigma, false, result))
            return err;
    }
    cache = fromResult(result);
    if (border) {
        // The outline picture is larger than the image, so its corner lies size pixels up and left
        // of the image's corner.
        cache.x = cache.y = -v.border->size;
    } else {
        shadowOffset(v, cache.x, cache.y);
    }
    return ERR_NONE;
}

}  // namespace

// Makes the border on first use and keeps it in the view's state, so script and scaled states have
// separate ones. A null out with ERR_NONE means there is no border to draw.
int32_t borderImage(const LayerView& v, LayerImage*& out) {
    out = nullptr;
    if (!v.border->on) return ERR_NONE;
    if (v.state->border.empty())
        if (int32_t err = outlineImage(v, true, v.state->border)) return err;
    if (!v.state->border.empty()) out = &v.state->border;
    return ERR_NONE;
}

// Same contract as borderImage; the cached picture carries its offset from the image's corner in x
// and y.
int32_t shadowImage(const LayerView& v, LayerImage*& out) {
    out = nullptr;
    if (!v.shadow->on) return ERR_NONE;
    if (v.state->shadow.empty())
        if (int32_t err = outlineImage(v, false, v.state->shadow)) return err;
    if (!v.state->shadow.empty()) out = &v.state->shadow;
    return ERR_NONE;
}

int32_t borderImage(Layer& layer, LayerImage*& out) { return borderImage(scriptView(layer), out); }
int32_t shadowImage(Layer& layer, LayerImage*& out) { return shadowImage(scriptView(layer), out); }

}  // namespace disp
