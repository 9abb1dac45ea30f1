// Pixelate, swirl and water ripple.
#include "graphics/filter_displace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/transform_planes.h"

namespace gfx {
namespace {

// Pixelate averages cells in place, while swirl and ripple work out, for a destination pixel,
// which source pixel it should show. They hand that rule as a callable to displace, which copies
// the planes first and then gathers from the copy, so results never feed back into later pixels.
// Angles are looked up in sine and cosine tables in steps of a thousandth of a radian, built once
// and shared. Fractional source positions are truncated and held inside the picture before
// displace indexes with them.
struct TrigTables {
    double sine[kTrigTableSize], cosine[kTrigTableSize];
    TrigTables() {
        for (int32_t i = 0; i < kTrigTableSize; ++i) {
            sine[i] = std::sin(0.001 * i);
            cosine[i] = std::cos(0.001 * i);
        }
    }
};

// The function-local static is built on the first call, and the pointers taken from it stay valid
// while the program runs.
const TrigTables& trig() {
    static const TrigTables tables;
    return tables;
}

// Truncates to the entry below: 0.8836 gives 883. Angles outside the table take its first or last
// entry; a full turn, about 6283, still fits below 6300.
int32_t tableIndex(double angle) {
    double i = angle / 0.001;
    return i <= 0 ? 0 : i >= kTrigTableSize - 1 ? kTrigTableSize - 1 : static_cast<int32_t>(i);
}

// The double root can be one off once v is too large for a double to hold exactly, so the two
// loops settle it to the floor: 24 gives 4, 25 gives 5.
uint64_t isqrt(uint64_t v) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

int32_t clampTo(double v, int32_t n) {
    // Written as a negation so that NaN lands on 0 too. Both range tests come before the cast,
    // which is undefined for values an int32_t cannot hold.
    if (!(v > 0)) return 0;
    return v >= n - 1 ? n - 1 : static_cast<int32_t>(v);
}

// Copies the three planes, then sets pixel (x, y) from the copy's
// source(x, y) → (sx, sy) for every pixel where source returns true.
template <typename Source>
int32_t displace(Bitmap& bitmap, Mask* mask, AlphaChannel* alpha, Source&& source) {
    ScopedLock lock(bitmap);
    if (!lock.ok()) return ERR_LOCKBMAP;
    const PixelLock& p = lock.get();
    const int32_t w = p.width, h = p.height, B = p.bytesPerPixel;
    const uint64_t rowBytes = static_cast<uint64_t>(w) * B;
    ScratchBytes pixels(rowBytes * static_cast<uint64_t>(h));
    // Without an alpha channel one byte is still allocated, so that a null buffer means failure in
    // the test below.
    ScratchBytes alphaCopy(alpha ? static_cast<uint64_t>(w) * static_cast<uint64_t>(h) : 1);
    std::unique_ptr<Mask> maskCopy = mask ? copyMask(*mask) : nullptr;
    // All copies exist before the first pixel is written, so a memory failure leaves the picture
    // as it was.
    if (!pixels || !alphaCopy || (mask && !maskCopy)) return ERR_MEM;
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(pixels.data() + rowBytes * y, p.row(y), rowBytes);
        if (alpha) std::memcpy(alphaCopy.data() + static_cast<size_t>(w) * y, alpha->row(y), static_cast<size_t>(w));
    }
    withPixelSize(B, [&]<int N>() {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* out = p.row(y);
            for (int32_t x = 0; x < w; ++x) {
                int32_t sx, sy;
                // A skipped pixel already holds its original value, so nothing needs copying back.
                if (!source(x, y, sx, sy)) continue;
                // Reads the copy, because the bitmap itself may already have been overwritten at
                // (sx, sy).
                std::memcpy(out + x * N, pixels.data() + rowBytes * sy + static_cast<size_t>(sx) * N, N);
                if (mask) mask->setBit(x, y, maskCopy->bit(sx, sy));
                if (alpha) alpha->row(y)[x] = alphaCopy.data()[static_cast<size_t>(w) * sy + sx];
            }
        }
    });
    return ERR_NONE;
}

}  // namespace

const double* sineTable() { return trig().sine; }
const double* cosineTable() { return trig().cosine; }

int32_t pixelateBitmap(Bitmap& bitmap, int32_t size) {
    if (size < 2) return ERR_NONE;
    ScopedLock lock(bitmap);
    if (!lock.ok()) return ERR_LOCKBMAP;
    const PixelLock& p = lock.get();
    ChannelCodec codec(p.format);
    // Capping the cell at the longer side keeps cx + cell from overflowing for huge sizes; a 5 × 3
    // picture with size 2000000000 becomes one cell of 5.
    const int32_t cell = std::min(size, std::max(p.width, p.height));
    withPixelSize(p.bytesPerPixel, [&]<int B>() {
        for (int32_t cy = 0; cy < p.height; cy += cell)
            for (int32_t cx = 0; cx < p.width; cx += cell) {
                const int32_t ex = std::min(p.width, cx + cell), ey = std::min(p.height, cy + cell);
                // 64 bits, since one cell can be the whole picture: about 8.4 million pixels at
                // 255 would fill an int32_t.
                int64_t sum[3] = {};
                for (int32_t y = cy; y < ey; ++y)
                    for (int32_t x = cx; x < ex; ++x) {
                        int32_t r, g, b;
                        codec.unpack(loadPixel(p.row(y) + x * B, B), r, g, b);
                        sum[0] += r;
                        sum[1] += g;
                        sum[2] += b;
                    }
                const int64_t n = int64_t{ex - cx} * (ey - cy);
                for (int32_t y = cy; y < ey; ++y)
                    for (int32_t x = cx; x < ex; ++x) {
                        uint8_t* q = p.row(y) + x * B;
                        storePixel(q, B, codec.pack(loadPixel(q, B), static_cast<int32_t>(sum[0] / n),
                                                    static_cast<int32_t>(sum[1] / n), static_cast<int32_t>(sum[2] / n)));
                    }
            }
    });
    return ERR_NONE;
}

int32_t swirlPlanes(Bitmap& bitmap, Mask* mask, AlphaChannel* alpha, double degrees) {
    // NaN would pass through trunc and clamp and also fail the zero test, so it is stopped here.
    if (std::isnan(degrees)) return ERR_NONE;
    const double whole = std::clamp(std::trunc(degrees), -359.0, 359.0);
    if (whole == 0) return ERR_NONE;
    const double theta = whole * M_PI / 180.0;
    const int32_t w = bitmap.width, h = bitmap.height;
    const double cx = w * 0.5, cy = h * 0.5, R = std::max(cx, cy);
    // The shorter axis is stretched so that the circle of radius R touches all four sides. At 20 ×
    // 10, fy is 2 and the top edge lies 5 × 2 = 10 = R from the centre.
    double fx = 1, fy = 1;
    if (w > h) fy = static_cast<double>(w) / h;
    else fx = static_cast<double>(h) / w;
    const double* sine = sineTable();
    const double* cosine = cosineTable();
    return displace(bitmap, mask, alpha, [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
        double dx = (x - cx) * fx, dy = (y - cy) * fy;
        double dist2 = dx * dx + dy * dy;
        if (dist2 >= R * R) return false;
        double d = static_cast<double>(isqrt(static_cast<uint64_t>(dist2)));
        // The turn is full at the centre and fades with the square to zero at the rim: halfway
        // out, a quarter of theta remains.
        double a = theta * (1 - d / R) * (1 - d / R);
        double s, c;
        // The tables start at angle 0, so negative turns call the library functions.
        if (a >= 0) {
            s = sine[tableIndex(a)];
            c = cosine[tableIndex(a)];
        } else {
            s = std::sin(a);
            c = std::cos(a);
        }
        // The rotation happens in stretched coordinates; dividing by fx and fy returns to pixels.
        sx = clampTo((c * dx - s * dy) / fx + cx, w);
        sy = clampTo((c * dy + s * dx) / fy + cy, h);
        return true;
    });
}

int32_t ripplePlanes(Bitmap& bitmap, Mask* mask, AlphaChannel* alpha, const RippleParams& params) {
    auto whole = [](double v) { return std::isfinite(v) ? std::trunc(v) : 0.0; };
    const double L = std::max(1.0, whole(params.waveLength));
    const double A = whole(params.amplitude), P = whole(params.phase);
    if (A == 0) return ERR_NONE;
    auto fraction = [](double v) { return std::isnan(v) ? 0.5 : std::clamp(v, 0.0, 1.0); };
    const int32_t w = bitmap.width, h = bitmap.height;
    const int64_t cx = static_cast<int64_t>(w * fraction(params.centerX));
    const int64_t cy = static_cast<int64_t>(h * fraction(params.centerY));
    double R = static_cast<double>(std::max(cx, cy));
    if (R == 0) {
        // The radius would divide by zero: use the farthest corner, so the
        // wave fades out across the picture as it does from a centre.
        int64_t fx = std::max(cx, w - 1 - cx), fy = std::max(cy, h - 1 - cy);
        // The lower bound of 1 covers the 1 × 1 picture, whose farthest corner is the centre
        // itself.
        R = std::max<double>(1, static_cast<double>(isqrt(static_cast<uint64_t>(fx * fx + fy * fy))));
    }
    ScratchBytes distance(static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * sizeof(uint32_t));
    if (!distance) return ERR_MEM;
    uint32_t* dist = reinterpret_cast<uint32_t*>(distance.data());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int64_t dx = x - cx, dy = y - cy;
            dist[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(isqrt(static_cast<uint64_t>(dx * dx + dy * dy)));
        }
    const double* sine = sineTable();
    const double twoPi = 2 * M_PI;
    return displace(bitmap, mask, alpha, [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
        const double d = dist[static_cast<size_t>(y) * w + x];
        double phi = (d / L) * twoPi - P;
        // Adding or subtracting 2π until in range, done in one step so a
        // huge phase costs nothing.
        phi -= std::floor(phi / twoPi) * twoPi;
        // The wave weakens linearly with distance and changes sign beyond R: with R = 20 and d =
        // 28 the factor is −0.4.
        double k = ((R - d) / R) * A * sine[tableIndex(phi)];
        // Only the centre pixel has d = 0; its offset is zero, so it stays in place whatever k is.
        if (d != 0) k = (L / d) * k;
        sx = clampTo(x + (x - static_cast<double>(cx)) * k, w);
        sy = clampTo(y + (y - static_cast<double>(cy)) * k, h);
        return true;
    });
}

}  // namespace gfx
