// MixBrush's blend, colour replacement and the shadow and border planes.
#include "graphics/filter_mix.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "graphics/blit.h"
#include "graphics/color.h"
#include "graphics/filter.h"

namespace gfx {

// Blends or recolours a bitmap in place, and builds the blurred alpha planes behind shadows and
// borders. The blend either scales the source's alpha and leaves the drawing to BLTALPHABITMAP, or
// mixes the channels itself under two locks. For brushes, shadowBrushPlanes translates a colour
// and a border flag into a ShadowSpec, lets shadowPlane make the alpha, and sizes the colour plane
// from that result. Both hand over their output as the last step, so a failure leaves the caller's
// planes alone.
int32_t mixBitmaps(Bitmap& dst, const PlaneView& src, int32_t level) {
    const int32_t k = std::clamp(level, 0, 255);
    const int32_t w = std::min(dst.width, src.bitmap->width), h = std::min(dst.height, src.bitmap->height);
    if (src.alpha) {
        // The level goes into a separate channel of the common size, so the source's own alpha is
        // not altered. With k = 128, an alpha of 200 becomes 100.
        auto scaled = AllocAlphaChannel(w, h, true);
        if (!scaled) return ERR_MEM;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) scaled->row(y)[x] = static_cast<uint8_t>(src.alpha->row(y)[x] * k / 255);
        BLTALPHABITMAP(src.bitmap, 0, 0, scaled.get(), &dst, 0, 0, w, h);
        return ERR_NONE;
    }
    ScopedLock dl(dst);
    ScopedLock sl(*const_cast<Bitmap*>(src.bitmap));
    if (!dl.ok() || !sl.ok()) return ERR_LOCKBMAP;
    // Two codecs, because the bitmaps may differ in format.
    ChannelCodec dc(dst.format), sc(src.bitmap->format);
    const int32_t keep = 255 - k;
    const int32_t db = dst.bytesPerPixel, sb = src.bitmap->bytesPerPixel;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* d = dl.get().row(y);
        const uint8_t* s = sl.get().row(y);
        for (int32_t x = 0; x < w; ++x) {
            if (src.mask && !src.mask->bit(x, y)) continue;
            uint32_t dv = loadPixel(d + x * db, db);
            int32_t r1, g1, b1, r2, g2, b2;
            dc.unpack(dv, r1, g1, b1);
            sc.unpack(loadPixel(s + x * sb, sb), r2, g2, b2);
            // The shift divides by 256 and rounds down, also for negative differences. At level 0
            // a 128 over a source of 0 therefore becomes 127, while over 255 it stays 128.
            storePixel(d + x * db, db,
                       dc.pack(dv, r2 + (((r1 - r2) * keep) >> 8), g2 + (((g1 - g2) * keep) >> 8),
                               b2 + (((b1 - b2) * keep) >> 8)));
        }
    }
    return ERR_NONE;
}

int32_t replaceColors(Bitmap& bitmap, const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    ScopedLock lock(bitmap);
    if (!lock.ok()) return ERR_LOCKBMAP;
    const PixelLock& p = lock.get();
    ChannelCodec codec(p.format);
    std::unordered_map<uint32_t, uint32_t> map;
    // Keys pass through realColor so that they can equal what unpacking a pixel of this format
    // yields. emplace ignores a key that is already present, which is how the first pair wins.
    for (const auto& [from, to] : pairs) map.emplace(realColor(from & 0xFFFFFF, p.format), to & 0xFFFFFF);
    if (map.empty()) return ERR_NONE;
    withPixelSize(p.bytesPerPixel, [&]<int B>() {
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                uint8_t* q = p.row(y) + x * B;
                uint32_t v = loadPixel(q, B);
                int32_t r, g, b;
                codec.unpack(v, r, g, b);
                // One lookup per pixel on its old value, so the pairs A to B and B to A swap two
                // colours.
                auto it = map.find(makeRgb(r, g, b));
                if (it == map.end()) continue;
                storePixel(q, B, codec.pack(v, (it->second >> 16) & 0xFF, (it->second >> 8) & 0xFF, it->second & 0xFF));
            }
    });
    return ERR_NONE;
}

int32_t shadowPlane(const Mask* mask, const AlphaChannel* alpha, int32_t width, int32_t height, const ShadowSpec& spec,
                    std::unique_ptr<AlphaChannel>& out) {
    // The negated test refuses NaN along with small radii.
    if (!(spec.radius >= 1)) return ERR_WRONGUSAGE;
    const double r = std::trunc(spec.radius);
    // Computed in double, so that an enormous radius reaches the limit test below instead of
    // overflowing an integer.
    const double w = width + 2 * r, h = height + 2 * r;
    if (w > kMaxPlaneSide || h > kMaxPlaneSide) return ERR_MEM;
    auto plane = AllocAlphaChannel(static_cast<int32_t>(w), static_cast<int32_t>(h), true);
    if (!plane) return ERR_MEM;
    const int32_t ri = static_cast<int32_t>(r), o = std::clamp(spec.opacity, 0, 255);
    for (int32_t y = 0; y < height; ++y) {
        // Shifting by ri both ways leaves a margin of ri pixels around the shape for the blur to
        // spread into.
        uint8_t* row = plane->row(y + ri) + ri;
        for (int32_t x = 0; x < width; ++x) {
            // Alpha takes precedence over the mask. Pixels outside the shape are not written, so
            // the plane has to start at zero.
            if (alpha) row[x] = static_cast<uint8_t>(alpha->row(y)[x] * o / 255);
            else if (!mask || mask->bit(x, y)) row[x] = static_cast<uint8_t>(o);
        }
    }
    if (int32_t err = blurAlpha(*plane, spec.radius, spec.sigma)) return err;
    // Runs after the blur, so everything the blur reached, however faintly, becomes solid and the
    // shape grows outwards.
    if (spec.threshold) {
        for (int32_t y = 0; y < plane->height; ++y)
            for (int32_t x = 0; x < plane->width; ++x)
                if (plane->row(y)[x]) plane->row(y)[x] = 255;
        // Softens the hard edge that the threshold has just made, so it has no effect without the
        // threshold.
        if (spec.secondPass && alpha) {
            double half = spec.radius / 2;
            if (int32_t err = blurAlpha(*plane, half, half / 3)) return err;
        }
    }
    out = std::move(plane);
    return ERR_NONE;
}

int32_t shadowBrushPlanes(const PlaneView& src, uint32_t argb, double radius, double sigma, bool border, ResultPlanes& out) {
    ShadowSpec spec;
    spec.radius = radius;
    spec.sigma = sigma;
    // The alpha byte counts as transparency: 0x40 gives an opacity of 191, 0 gives 255.
    spec.opacity = 255 - static_cast<int32_t>(argb >> 24);
    spec.threshold = border;
    spec.secondPass = border && radius >= 4;
    ResultPlanes set;
    int32_t err = shadowPlane(src.mask, src.alpha, src.bitmap->width, src.bitmap->height, spec, set.alpha);
    if (err) return err;
    set.bitmap = AllocBitmap(set.alpha->width, set.alpha->height, src.bitmap->format);
    if (!set.bitmap) return ERR_MEM;
    RECTFILL(set.bitmap.get(), 0, 0, set.bitmap->width, set.bitmap->height, argb & 0xFFFFFF);
    out = std::move(set);
    return ERR_NONE;
}

}  // namespace gfx
