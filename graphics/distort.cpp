// Coefficients, output box and reverse mapping of the four distortions.
#include "graphics/distort.h"

#include "graphics/transform_sample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gfx {
namespace {

// Distorts a picture by asking, for each destination pixel, which source point it shows.
// distortPlanes chooses a setup function, which checks the arguments, fills the coefficients and
// adds the outermost destination points to a Box. That box, rounded to whole pixels, gives the
// size and origin of the output. Then Distortion::reverse maps each pixel centre back, and
// samplePixel and sampleAlpha blend the neighbours there. Setup has to run before reverse, because
// the coefficients mean something different for each method.
constexpr double kEpsilon = 1e-12;

double roundHalfUp(double v) { return std::floor(v + 0.5); }

// The first point sets all four sides. Without the flag the initial zeros would count as a point
// and stretch a box from 20 to 30 back to 0.
struct Box {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    void add(double x, double y) {
        if (!any) { minX = maxX = x; minY = maxY = y; any = true; return; }
        minX = std::min(minX, x); maxX = std::max(maxX, x);
        minY = std::min(minY, y); maxY = std::max(maxY, y);
    }
};

// The slots of c as reverse reads them. Barrel: 0-3 and 4-7 are the x and y polynomials, 8 and 9
// the centre. Polar: 1 is the inner radius, 2 and 3 the centre, 4 and 5 the start and end angles,
// 6 columns per radian, 7 rows per unit of radius. Arc: 0 is the middle angle, 1 columns per full
// turn, 2 the outer radius, 3 rows per unit of radius, 4 the middle column. Perspective: 0-7 as
// perspectiveCoefficients returns them.
struct Distortion {
    DistortMethod method;
    double c[10] = {};
    double W = 0, H = 0;
    double perspectiveSign = 1;

    // Destination point → source point; false where the mapping has no source.
    bool reverse(double x, double y, double& sx, double& sy) const {
        switch (method) {
        case DistortMethod::Barrel: {
            double dx = x - c[8], dy = y - c[9], r = std::sqrt(dx * dx + dy * dy);
            // The offset from the centre is scaled by a cubic in the radius, so a factor above 1
            // reads further out and shrinks the picture there.
            double fx = ((c[0] * r + c[1]) * r + c[2]) * r + c[3];
            double fy = ((c[4] * r + c[5]) * r + c[6]) * r + c[7];
            sx = dx * fx + c[8];
            sy = dy * fy + c[9];
            return true;
        }
        case DistortMethod::Polar: {
            double dx = x - c[2], dy = y - c[3];
            // With dx given first, angle 0 points down the y axis. The angle is taken relative to
            // the middle of the range and wrapped to the nearest turn, so the middle lands on W /
            // 2 and the seam lies opposite.
            double a = std::atan2(dx, dy) - (c[4] + c[5]) / 2;
            a /= 2 * M_PI;
            a -= roundHalfUp(a);
            a *= 2 * M_PI;
            sx = a * c[6] + W / 2;
            sy = (std::hypot(dx, dy) - c[1]) * c[7];
            return true;
        }
        case DistortMethod::Arc: {
            double a = (std::atan2(y, x) - c[0]) / (2 * M_PI);
            a -= roundHalfUp(a);
            // c[4] is (W - 1) / 2, a pixel index; the added 0.5 turns it into the position W / 2.
            sx = a * c[1] + c[4] + 0.5;
            sy = (c[2] - std::hypot(x, y)) * c[3];
            return true;
        }
        case DistortMethod::Perspective: {
            double w = c[6] * x + c[7] * y + 1;
            // Points where w has the other sign lie beyond the horizon and would show a mirrored
            // picture. The negated test also rejects NaN.
            if (!(w * perspectiveSign > 0)) return false;
            sx = (c[0] * x + c[1] * y + c[2]) / w;
            sy = (c[3] * x + c[4] * y + c[5]) / w;
            return true;
        }
        }
        return false;
    }
};

bool finiteAll(const double* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

int32_t setupBarrel(Distortion& d, const double* a, int32_t n, Box& box) {
    if (n < 3 || n == 7 || n == 9 || n > 10) return ERR_WRONGUSAGE;
    // Makes a radius of half the shorter side count as 1.
    const double rscale = 2.0 / std::min(d.W, d.H);
    double* c = d.c;
    c[0] = a[0];
    c[1] = a[1];
    c[2] = a[2];
    // Needs the unscaled coefficients, so it comes before the scaling below. The default makes the
    // four sum to 1, which leaves points at radius 1 where they are.
    c[3] = (n == 3 || n == 5) ? 1.0 - c[0] - c[1] - c[2] : a[3];
    c[0] *= rscale * rscale * rscale;
    c[1] *= rscale * rscale;
    c[2] *= rscale;
    if (n >= 8) {
        c[4] = a[4] * rscale * rscale * rscale;
        c[5] = a[5] * rscale * rscale;
        c[6] = a[6] * rscale;
        c[7] = a[7];
    } else {
        c[4] = c[0]; c[5] = c[1]; c[6] = c[2]; c[7] = c[3];
    }
    // Five arguments leave out the fourth coefficient, so the centre starts at a[3] instead of
    // a[4].
    if (n == 5) { c[8] = a[3]; c[9] = a[4]; }
    else if (n == 6) { c[8] = a[4]; c[9] = a[5]; }
    else if (n == 10) { c[8] = a[8]; c[9] = a[9]; }
    else { c[8] = d.W / 2; c[9] = d.H / 2; }
    box.add(0, 0);  // barrel keeps the picture's size
    box.add(d.W, d.H);
    return ERR_NONE;
}

int32_t setupPolar(Distortion& d, const double* a, int32_t n, Box& box) {
    if (n == 3 || n > 6) return ERR_WRONGUSAGE;
    double* c = d.c;
    c[0] = n >= 1 ? a[0] : 0.0;
    c[1] = n >= 2 ? a[1] : 0.0;
    if (n >= 4) { c[2] = a[2]; c[3] = a[3]; }
    else { c[2] = d.W / 2; c[3] = d.H / 2; }
    c[4] = n >= 5 ? a[4] * M_PI / 180 : -M_PI;
    // A missing end angle equals the start, which the next step widens to a full circle.
    c[5] = n >= 6 ? a[5] * M_PI / 180 : c[4];
    if (std::fabs(c[4] - c[5]) < kEpsilon) c[5] += 2 * M_PI;  // the same angle twice is the whole circle
    if (std::fabs(c[0]) < kEpsilon) {
        // The distance to the nearest edge: for a 10 × 8 picture centred at 5, 4 it is 4. The
        // farthest-corner case below gives sqrt(41), about 6.4.
        c[0] = std::min({std::fabs(c[2]), std::fabs(c[3]), std::fabs(c[2] - d.W), std::fabs(c[3] - d.H)});
    } else if (std::fabs(c[0] + 1) < kEpsilon) {
        double r2 = 0;
        for (double cx : {c[2], c[2] - d.W})
            for (double cy : {c[3], c[3] - d.H}) r2 = std::max(r2, cx * cx + cy * cy);
        c[0] = std::sqrt(r2);
    }
    // Also keeps the divisor of c[7] above zero.
    if (c[0] < kEpsilon || c[1] < -kEpsilon || c[0] - c[1] < kEpsilon) return ERR_WRONGUSAGE;
    c[6] = d.W / (c[5] - c[4]);
    c[7] = d.H / (c[0] - c[1]);
    // The box holds the whole circle even when the angles cover only part of it.
    box.add(c[2] - c[0], c[3] - c[0]);
    box.add(c[2] + c[0], c[3] + c[0]);
    return ERR_NONE;
}

int32_t setupArc(Distortion& d, const double* a, int32_t n, Box& box) {
    if (n < 1 || n > 4) return ERR_WRONGUSAGE;
    if (a[0] < kEpsilon || (n >= 3 && a[2] < kEpsilon)) return ERR_WRONGUSAGE;
    double* c = d.c;
    c[0] = -M_PI / 2;  // the middle of the picture sits at the top
    c[1] = a[0] * M_PI / 180;
    if (n >= 2) c[0] += a[1] * M_PI / 180;
    c[0] /= 2 * M_PI;
    c[0] -= roundHalfUp(c[0]);
    c[0] *= 2 * M_PI;
    // Until the end of this function c[3] is the radial thickness and c[1] the arc angle in
    // radians.
    c[3] = d.H - 1;
    // W / c[1] is the radius at which the arc is as long as the picture is wide; half the
    // thickness is added to reach the outer edge. A 10 × 8 picture over 90 degrees gives 6.37 +
    // 3.5 = 9.87.
    c[2] = d.W / c[1] + c[3] / 2;
    if (n >= 3) {
        // With only a top radius the thickness scales along with it, which needs the computed
        // c[2], so c[2] is replaced afterwards.
        if (n >= 4) c[3] = a[2] - a[3];
        else c[3] *= a[2] / c[2];
        c[2] = a[2];
    }
    c[4] = (d.W - 1) / 2;
    if (std::fabs(c[3]) < kEpsilon) return ERR_WRONGUSAGE;
    for (double angle : {c[0] - c[1] / 2, c[0] + c[1] / 2}) {
        box.add(c[2] * std::cos(angle), c[2] * std::sin(angle));
        box.add((c[2] - c[3]) * std::cos(angle), (c[2] - c[3]) * std::sin(angle));
    }
    // The outer edge bulges past the corners at every quarter turn it crosses
    // (at most a handful: the arc angle is bounded below).
    int32_t quarters = 0;
    // Starts at the first quarter turn not before the arc's beginning. An arc from -135 to -45
    // degrees starts at -90 and adds its topmost point.
    for (double angle = std::ceil((c[0] - c[1] / 2) / (M_PI / 2)) * (M_PI / 2); angle < c[0] + c[1] / 2 && quarters < 8;
         angle += M_PI / 2, ++quarters)
        box.add(c[2] * std::cos(angle), c[2] * std::sin(angle));
    // Only now, with the box done, do c[1] and c[3] become the ratios that reverse expects.
    c[1] = 2 * M_PI * d.W / c[1];
    c[3] = d.H / c[3];
    return ERR_NONE;
}

int32_t setupPerspective(Distortion& d, const double* a, int32_t n, Box& box) {
    if (n != 8) return ERR_WRONGUSAGE;
    const double from[8] = {0, 0, d.W, 0, d.W, d.H, 0, d.H};
    // Reverse mapping: from the new corners back to the picture's corners.
    if (!perspectiveCoefficients(a, from, d.c)) return ERR_WRONGUSAGE;
    double cx = 0, cy = 0;
    for (int32_t i = 0; i < 4; ++i) {
        box.add(a[2 * i], a[2 * i + 1]);
        cx += a[2 * i] / 4;
        cy += a[2 * i + 1] / 4;
    }
    // The sign of w at the mean of the new corners tells which side of the horizon the picture is
    // on.
    double w = d.c[6] * cx + d.c[7] * cy + 1;
    if (std::fabs(w) < kEpsilon) return ERR_WRONGUSAGE;
    d.perspectiveSign = w > 0 ? 1 : -1;
    return ERR_NONE;
}

template <int B>
void samplePixel(const PixelLock& s, const ChannelCodec& codec, double sx, double sy, uint8_t* out) {
    int32_t x0, y0, fx, fy;
    splitPosition(sx, s.width, x0, fx);
    splitPosition(sy, s.height, y0, fy);
    // In the last column or row the neighbour is the pixel itself, so nothing past the edge is
    // read.
    int32_t x1 = x0 + 1 < s.width ? x0 + 1 : x0, y1 = y0 + 1 < s.height ? y0 + 1 : y0;
    auto lerp2 = [&](int32_t p00, int32_t p01, int32_t p10, int32_t p11) {
        int32_t t = p00 + (((p01 - p00) * fx) >> 16), u = p10 + (((p11 - p10) * fx) >> 16);
        return t + (((u - t) * fy) >> 16);
    };
    if constexpr (B == 2) {
        // Two-byte pixels have channels that do not line up with bytes, so they are unpacked
        // before blending; the other sizes blend byte by byte.
        int32_t c[4][3];
        const int32_t xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        for (int k = 0; k < 4; ++k) codec.unpack(loadPixel(s.row(ys[k]) + xs[k] * 2, 2), c[k][0], c[k][1], c[k][2]);
        storePixel(out, 2, codec.pack(0, lerp2(c[0][0], c[1][0], c[2][0], c[3][0]), lerp2(c[0][1], c[1][1], c[2][1], c[3][1]),
                                      lerp2(c[0][2], c[1][2], c[2][2], c[3][2])));
    } else {
        const uint8_t *r0 = s.row(y0), *r1 = s.row(y1);
        for (int ch = 0; ch < B; ++ch)
            out[ch] = static_cast<uint8_t>(lerp2(r0[x0 * B + ch], r0[x1 * B + ch], r1[x0 * B + ch], r1[x1 * B + ch]));
    }
}

uint8_t sampleAlpha(const AlphaChannel& a, double sx, double sy) {
    int32_t x0, y0, fx, fy;
    splitPosition(sx, a.width, x0, fx);
    splitPosition(sy, a.height, y0, fy);
    int32_t x1 = x0 + 1 < a.width ? x0 + 1 : x0, y1 = y0 + 1 < a.height ? y0 + 1 : y0;
    int32_t t = a.row(y0)[x0] + (((a.row(y0)[x1] - a.row(y0)[x0]) * fx) >> 16);
    int32_t u = a.row(y1)[x0] + (((a.row(y1)[x1] - a.row(y1)[x0]) * fx) >> 16);
    return static_cast<uint8_t>(t + (((u - t) * fy) >> 16));
}

}  // namespace

bool perspectiveCoefficients(const double from[8], const double to[8], double c[8]) {
    double m[8][9];
    for (int32_t i = 0; i < 4; ++i) {
        double x = from[2 * i], y = from[2 * i + 1], u = to[2 * i], v = to[2 * i + 1];
        // u = (c0 x + c1 y + c2) / (c6 x + c7 y + 1) multiplied out is linear in the coefficients.
        // Each point gives one row for u and one for v, eight in all.
        double r1[9] = {x, y, 1, 0, 0, 0, -x * u, -y * u, u};
        double r2[9] = {0, 0, 0, x, y, 1, -x * v, -y * v, v};
        std::memcpy(m[2 * i], r1, sizeof r1);
        std::memcpy(m[2 * i + 1], r2, sizeof r2);
    }
    for (int32_t col = 0; col < 8; ++col) {
        int32_t pivot = col;
        // Taking the largest entry as pivot limits rounding errors and avoids dividing by a zero
        // that another row could replace.
        for (int32_t r = col + 1; r < 8; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (std::fabs(m[pivot][col]) < 1e-12) return false;
        if (pivot != col)
            for (int32_t k = 0; k < 9; ++k) std::swap(m[pivot][k], m[col][k]);
        // Clears the column above the pivot as well as below, so each unknown needs just one
        // division at the end.
        for (int32_t r = 0; r < 8; ++r) {
            if (r == col) continue;
            double f = m[r][col] / m[col][col];
            for (int32_t k = col; k < 9; ++k) m[r][k] -= f * m[col][k];
        }
    }
    for (int32_t i = 0; i < 8; ++i) c[i] = m[i][8] / m[i][i];
    return finiteAll(c, 8);
}

int32_t distortPlanes(const PlaneView& src, DistortMethod method, const double* args, int32_t count, bool alphaFlag,
                      ResultPlanes& out) {
    if (count < 0 || !finiteAll(args, count)) return ERR_WRONGUSAGE;
    Distortion d{method};
    d.W = src.bitmap->width;
    d.H = src.bitmap->height;
    Box box;
    int32_t err = ERR_WRONGUSAGE;
    switch (method) {
    case DistortMethod::Barrel: err = setupBarrel(d, args, count, box); break;
    case DistortMethod::Polar: err = setupPolar(d, args, count, box); break;
    case DistortMethod::Arc: err = setupArc(d, args, count, box); break;
    case DistortMethod::Perspective: err = setupPerspective(d, args, count, box); break;
    }
    if (err) return err;
    // Finite arguments can still overflow on the way. An infinity or NaN in any side of the box
    // shows up in the sum.
    if (!finiteAll(d.c, 10) || !std::isfinite(box.minX + box.maxX + box.minY + box.maxY)) return ERR_WRONGUSAGE;
    // The box on whole pixels, no wider than what it covers, so an identical
    // mapping keeps the size.
    const double gx = std::floor(box.minX + 1e-9), gy = std::floor(box.minY + 1e-9);
    // The small tolerance keeps rounding noise from adding a pixel: a right edge of 17.0000000001
    // still gives 17.
    const double gw = std::ceil(box.maxX - 1e-9) - gx, gh = std::ceil(box.maxY - 1e-9) - gy;
    // Checked as doubles, because converting a value too large for int32_t is undefined. The
    // negated form also catches NaN.
    if (!(gw <= kMaxPlaneSide && gh <= kMaxPlaneSide)) return ERR_MEM;
    const int32_t w = std::max(1, static_cast<int32_t>(gw)), h = std::max(1, static_cast<int32_t>(gh));

    ResultPlanes set;
    if (!(set.bitmap = AllocBitmap(w, h, src.bitmap->format))) return ERR_MEM;
    // Source alpha wins over a source mask, and alphaFlag counts only when the source has neither.
    const bool useAlpha = src.alpha || (!src.mask && alphaFlag);
    // The loop below never writes skipped pixels, so their visibility is whatever these planes
    // were allocated with.
    if (useAlpha ? !(set.alpha = AllocAlphaChannel(w, h, true)) : !(set.mask = AllocMask(w, h, true))) return ERR_MEM;
    ScopedLock sl(*const_cast<Bitmap*>(src.bitmap));
    ScopedLock dl(*set.bitmap);
    if (!sl.ok() || !dl.ok()) return ERR_LOCKBMAP;
    ChannelCodec codec(src.bitmap->format);
    withPixelSize(src.bitmap->bytesPerPixel, [&]<int B>() {
        for (int32_t j = 0; j < h; ++j) {
            uint8_t* o = dl.get().row(j);
            for (int32_t i = 0; i < w; ++i) {
                double sx, sy;
                // The 0.5 takes the pixel's centre, and gx and gy shift it from the output bitmap
                // to the box's coordinates.
                if (!d.reverse(gx + i + 0.5, gy + j + 0.5, sx, sy)) continue;
                if (!(sx >= 0 && sy >= 0 && sx < d.W && sy < d.H)) continue;
                samplePixel<B>(sl.get(), codec, sx, sy, o + i * B);
                // Alpha is blended like colour, but a mask bit comes from the one source pixel
                // that contains the point.
                if (set.alpha) set.alpha->row(j)[i] = src.alpha ? sampleAlpha(*src.alpha, sx, sy) : 255;
                else set.mask->setBit(i, j, !src.mask || src.mask->bit(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
            }
        }
    });
    // The caller's planes change only here, so every error return leaves them as they were.
    out = std::move(set);
    return ERR_NONE;
}

}  // namespace gfx
