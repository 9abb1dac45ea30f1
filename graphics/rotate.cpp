// Rotation matrices and the inverse-mapping transformer of plane sets.
#include "graphics/rotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/scale.h"
#include "graphics/transform_sample.h"

namespace gfx {

// Builds 2 × 2 matrices from an angle and two scales, and redraws a picture with its mask and
// alpha through such a matrix. transformPlanes passes plain positive scaling to scalePlanes; for
// the rest it sizes the result around the transformed corners and inverts the matrix.
// transformKernel then walks the result and fetches each pixel from the source point it maps back
// to, so the result has no holes. Where a source has neither mask nor alpha, a new mask records
// which result pixels were hit.
Matrix2 rotationMatrix(double angle, double scaleX, double scaleY) {
    Matrix2 m{scaleX, 0, 0, scaleY};
    double reduced = std::fmod(angle, 360.0);
    // Whole turns return the exact scale matrix, free of sine rounding, which lets transformPlanes
    // take its scaling path. An angle that is not finite is treated as no rotation.
    if (reduced == 0 || !std::isfinite(reduced)) return m;
    // Going the other way round makes positive angles turn counter-clockwise when y grows
    // downward: 90 degrees at scale 1 gives about {0, -1, 1, 0}, which sends (1, 0) to (0, -1).
    double theta = (360.0 - reduced) * M_PI / 180.0;
    double cs = std::cos(theta), sn = std::sin(theta);
    return {m.a * cs - m.b * sn, m.a * sn + m.b * cs, m.c * cs - m.d * sn, m.c * sn + m.d * cs};
}

namespace {

struct Mapping {
    double ia, ib, ic, id;  // inverse matrix, same layout
    double srcCx, srcCy, dstCx, dstCy;
};

template <int B>
void transformKernel(const PixelLock& s, const PixelLock& d, const PlaneView& src, ResultPlanes& out, const Mapping& mp,
                     bool smooth, bool& missed) {
    ChannelCodec codec(s.format);
    for (int32_t Y = 0; Y < d.height; ++Y) {
        uint8_t* o = d.row(Y);
        // Half a pixel is added to map pixel centres rather than corners, measured from the centre
        // of the result.
        double py = Y + 0.5 - mp.dstCy;
        for (int32_t X = 0; X < d.width; ++X) {
            double px = X + 0.5 - mp.dstCx;
            double sx = px * mp.ia + py * mp.ic + mp.srcCx;
            double sy = px * mp.ib + py * mp.id + mp.srcCy;
            // The test is written as a negation so that a NaN also counts as outside. It must come
            // before the casts below, which rely on coordinates within the source.
            if (!(sx >= 0 && sy >= 0 && sx < s.width && sy < s.height)) {
                missed = true;
                continue;
            }
            int32_t x = static_cast<int32_t>(sx), y = static_cast<int32_t>(sy);
            if (out.mask && src.mask && src.mask->bit(x, y)) out.mask->setBit(X, Y, true);
            // Without a source mask, the result mask simply marks the pixels that have a source
            // point.
            if (out.mask && !src.mask) out.mask->setBit(X, Y, true);
            if (!smooth) {
                std::memcpy(o + X * B, s.row(y) + x * B, B);
                if (src.alpha) out.alpha->row(Y)[X] = src.alpha->row(y)[x];
                continue;
            }
            // Bilinear around the pixel centres: neighbours clamped to the picture.
            int32_t x0, y0, fx, fy;
            splitPosition(sx, s.width, x0, fx);
            splitPosition(sy, s.height, y0, fy);
            // In the last column or row the neighbour is the pixel itself, so nothing is read past
            // the edge.
            int32_t x1 = x0 + 1 < s.width ? x0 + 1 : x0, y1 = y0 + 1 < s.height ? y0 + 1 : y0;
            auto lerp2 = [&](int32_t p00, int32_t p01, int32_t p10, int32_t p11) {
                // fx and fy are fractions in 1/65536: halfway between 10 and 20 is 10 + ((10 *
                // 32768) >> 16) = 15.
                int32_t t = p00 + (((p01 - p00) * fx) >> 16);
                int32_t u = p10 + (((p11 - p10) * fx) >> 16);
                return t + (((u - t) * fy) >> 16);
            };
            if constexpr (B == 2) {
                // Channels of 16-bit pixels cross byte borders, so they are unpacked before
                // blending; in the larger formats each channel is a whole byte and can be blended
                // in place.
                int32_t c[4][3];
                const int32_t xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
                for (int k = 0; k < 4; ++k) codec.unpack(loadPixel(s.row(ys[k]) + xs[k] * 2, 2), c[k][0], c[k][1], c[k][2]);
                int32_t v[3];
                for (int ch = 0; ch < 3; ++ch) v[ch] = lerp2(c[0][ch], c[1][ch], c[2][ch], c[3][ch]);
                storePixel(o + X * 2, 2, codec.pack(0, v[0], v[1], v[2]));
            } else {
                const uint8_t *r0 = s.row(y0), *r1 = s.row(y1);
                for (int ch = 0; ch < B; ++ch)
                    o[X * B + ch] = static_cast<uint8_t>(
                        lerp2(r0[x0 * B + ch], r0[x1 * B + ch], r1[x0 * B + ch], r1[x1 * B + ch]));
            }
            if (src.alpha) {
                const AlphaChannel& a = *src.alpha;
                out.alpha->row(Y)[X] = static_cast<uint8_t>(
                    lerp2(a.row(y0)[x0], a.row(y0)[x1], a.row(y1)[x0], a.row(y1)[x1]));
            }
        }
    }
}

bool maskFull(const Mask& m) {
    for (int32_t y = 0; y < m.height; ++y)
        for (int32_t x = 0; x < m.width; ++x)
            if (!m.bit(x, y)) return false;
    return true;
}

}  // namespace

int32_t transformPlanes(const PlaneView& src, const Matrix2& m, bool smooth, ResultPlanes& out) {
    if (!std::isfinite(m.a) || !std::isfinite(m.b) || !std::isfinite(m.c) || !std::isfinite(m.d))
        return ERR_WRONGUSAGE;
    const double W = src.bitmap->width, H = src.bitmap->height;
    if (m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0) {
        // Sizes round to the nearest pixel, so 5 × 0.5 gives 3. The limit is checked while they
        // are still doubles, before the casts to int32_t.
        double w = std::floor(W * m.a + 0.5), h = std::floor(H * m.d + 0.5);
        if (w > kMaxPlaneSide || h > kMaxPlaneSide) return ERR_MEM;
        return scalePlanes(src, std::max(1, static_cast<int32_t>(w)), std::max(1, static_cast<int32_t>(h)), smooth,
                           out);
    }
    double det = m.a * m.d - m.b * m.c;
    // A flattened picture has no inverse; below this its pixels would be
    // sampled from far outside the source anyway.
    if (!(std::fabs(det) > 1e-9)) return ERR_WRONGUSAGE;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    const double cx[4] = {-W / 2, W / 2, W / 2, -W / 2}, cy[4] = {-H / 2, -H / 2, H / 2, H / 2};
    for (int k = 0; k < 4; ++k) {
        // The corners are taken relative to the picture's centre, and their extremes give the size
        // of the box.
        double x = m.a * cx[k] + m.c * cy[k], y = m.b * cx[k] + m.d * cy[k];
        if (k == 0 || x < minX) minX = x;
        if (k == 0 || x > maxX) maxX = x;
        if (k == 0 || y < minY) minY = y;
        if (k == 0 || y > maxY) maxY = y;
    }
    // The tiny allowance keeps an exact quarter turn from gaining a column.
    double wd = std::ceil(maxX - minX - 1e-7), hd = std::ceil(maxY - minY - 1e-7);
    if (!(wd <= kMaxPlaneSide && hd <= kMaxPlaneSide)) return ERR_MEM;
    int32_t w = std::max(1, static_cast<int32_t>(wd)), h = std::max(1, static_cast<int32_t>(hd));

    PlaneView shape = src;
    ResultPlanes set;
    bool needShape = !src.mask && !src.alpha;
    // The planes are built in a local set, so an error on this path leaves out as it was.
    if (int32_t err = allocLike(src, w, h, set)) return err;
    if (needShape && !(set.mask = AllocMask(w, h, true))) return ERR_MEM;
    ScopedLock sl(*const_cast<Bitmap*>(src.bitmap));
    ScopedLock dl(*set.bitmap);
    if (!sl.ok() || !dl.ok()) return ERR_LOCKBMAP;
    // The inverse of {a, b, c, d} is {d, -b, -c, a} / det; the check on det above keeps this
    // division sound.
    Mapping mp{m.d / det, -m.b / det, -m.c / det, m.a / det, W / 2, H / 2, w / 2.0, h / 2.0};
    bool missed = false;
    withPixelSize(src.bitmap->bytesPerPixel,
                  [&]<int B>() { transformKernel<B>(sl.get(), dl.get(), shape, set, mp, smooth, missed); });
    // A mask made only for coverage is dropped when each result pixel had a source point, as it
    // would hide nothing.
    if (needShape && (!missed || maskFull(*set.mask))) set.mask.reset();
    out = std::move(set);
    return ERR_NONE;
}

}  // namespace gfx
