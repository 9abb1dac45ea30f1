// Where a layer's clip region lets the layer through, with or without the
// layer's transformation.
#include "display/layer_clip.h"

#include <algorithm>
#include <cmath>

#include "graphics/graphics_library.h"
#include "graphics/rotate.h"

namespace disp {

// Decides which BGPic points a layer's clip region lets through. layerClipOf fills a LayerClip
// from the layer's state, and hitPoint, hit and bounds then answer from those numbers alone. The
// clip only borrows the region, so it must not outlive the region's record. The layer must already
// be placed, because the mapping is built from its placed rectangle.
bool LayerClip::hit(int32_t x, int32_t y) const {
    const gfx::ClipRegion& r = *region;
    // The sums are made in 64 bits so that a region near the int32 limit cannot wrap around.
    if (x < r.x || y < r.y || int64_t{x} >= int64_t{r.x} + r.width || int64_t{y} >= int64_t{r.y} + r.height) return false;
    return !r.shape || r.shape->bit(x - r.x, y - r.y);
}

bool LayerClip::hitPoint(double x, double y) const {
    if (follows) {
        const double px = x - placedCx, py = y - placedCy;
        x = px * ia + py * ic + sourceCx + cornerX;
        y = px * ib + py * id + sourceCy + cornerY;
    }
    // Written as a negated test so that NaN fails too; what passes fits the int32 casts below.
    if (!(std::fabs(x) < 2e9 && std::fabs(y) < 2e9)) return false;
    return hit(static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y)));
}

Rect LayerClip::bounds() const {
    const gfx::ClipRegion& r = *region;
    if (!follows) return {r.x, r.y, r.width, r.height};
    // The region's corners carried forward through the transformation.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    const double xs[2] = {double(r.x), double(r.x) + r.width}, ys[2] = {double(r.y), double(r.y) + r.height};
    for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks the x edge and bit 1 the y edge, so k = 2 is the left edge with the
        // bottom one.
        const double ux = xs[k & 1] - cornerX - sourceCx, uy = ys[k >> 1] - cornerY - sourceCy;
        const double x = a * ux + c * uy + placedCx, y = b * ux + d * uy + placedCy;
        if (k == 0 || x < minX) minX = x;
        if (k == 0 || x > maxX) maxX = x;
        if (k == 0 || y < minY) minY = y;
        if (k == 0 || y > maxY) maxY = y;
    }
    // A pixel more on every side covers the rounding of the pixel centres.
    const double left = std::clamp(std::floor(minX) - 1, -1e9, 1e9), top = std::clamp(std::floor(minY) - 1, -1e9, 1e9);
    // With both edges held within 1e9 of zero, the width and height below are at most 2e9 and
    // still fit int32.
    const double right = std::clamp(std::ceil(maxX) + 1, -1e9, 1e9), bottom = std::clamp(std::ceil(maxY) + 1, -1e9, 1e9);
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

bool layerClipOf(Layer& layer, LayerClip& out) {
    out = LayerClip{};
    const LayerState& s = layer.state;
    if (!s.clipRegionId) return false;
    gfx::ClipRegionRecord* rec = gfx::findClipRegion({s.clipRegionId, nullptr});
    if (!rec) return false;
    out.region = &rec->region;
    // From here on a plain return of true leaves follows off, so the region is applied where it
    // stands on the BGPic.
    if (layer.noClipTransform || !s.transformed()) return true;
    SourcePlanes sp;
    if (!sourcePlanesOf(layer, sp) || sp.width < 1 || sp.height < 1 || s.placed.empty()) return true;
    // The matrix the own image was made with; a plain scale is the ratio of
    // the sizes (the scaler rounds them).
    gfx::Matrix2 m{double(s.placed.width) / sp.width, 0, 0, double(s.placed.height) / sp.height};
    if (s.rotate != 0 || s.matrix.b != 0 || s.matrix.c != 0 || s.matrix.a != 1 || s.matrix.d != 1) {
        const gfx::Matrix2 r = gfx::rotationMatrix(s.rotate, s.scaleX, s.scaleY), q = s.matrix;
        m = {r.a * q.a + r.b * q.c, r.a * q.b + r.b * q.d, r.c * q.a + r.d * q.c, r.c * q.b + r.d * q.d};
        // Rotation and matrix can cancel out to a plain positive scale, which again takes the
        // ratio of the rounded sizes.
        if (m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0)
            m = {double(s.placed.width) / sp.width, 0, 0, double(s.placed.height) / sp.height};
    }
    const double det = m.a * m.d - m.b * m.c;
    // A matrix that flattens the picture has no usable inverse, so the region stays fixed. The
    // negated comparison catches NaN as well.
    if (!(std::fabs(det) > 1e-9) || !std::isfinite(det)) return true;
    out.follows = true;
    out.a = m.a, out.b = m.b, out.c = m.c, out.d = m.d;
    out.ia = m.d / det, out.ib = -m.b / det, out.ic = -m.c / det, out.id = m.a / det;
    out.placedCx = s.placed.x + s.placed.width / 2.0;
    out.placedCy = s.placed.y + s.placed.height / 2.0;
    out.sourceCx = sp.width / 2.0;
    out.sourceCy = sp.height / 2.0;
    // The untransformed layer keeps the anchor point where the placed one has it.
    out.cornerX = double(s.placed.x) + anchorOffset(s.placed.width, s.anchorX) - anchorOffset(sp.width, s.anchorX);
    // With placed y 100, placed height 200, source height 100 and anchor 0.5 this gives 100 + 100
    // - 50 = 150, the top the unscaled layer would have.
    out.cornerY = double(s.placed.y) + anchorOffset(s.placed.height, s.anchorY) - anchorOffset(sp.height, s.anchorY);
    return true;
}

}  // namespace disp
