// Nearest and bilinear scaling with kept step tables and one kernel per pixel size.
#include "graphics/scale.h"

#include <algorithm>
#include <cstring>

namespace gfx {
namespace {

void grow(std::vector<int32_t>& v, int32_t n) {
    if (v.size() < static_cast<size_t>(n)) v.resize(static_cast<size_t>(n));
}

// Bilinear step along one axis; the last index reuses itself as its neighbour.
void bilinearAxis(int32_t src, int32_t dst, std::vector<int32_t>& whole, std::vector<int32_t>& frac) {
    grow(whole, dst);
    grow(frac, dst);
    int64_t step = (static_cast<int64_t>(src) - 1) * 65536 / dst;
    int64_t pos = 0;
    for (int32_t i = 0; i < dst; ++i, pos += step) {
        whole[i] = static_cast<int32_t>(pos >> 16);
        frac[i] = static_cast<int32_t>(pos & 0xFFFF);
    }
}

// Horizontal pass of one source row into n channels per destination pixel.
template <int B>
void lerpRow(const uint8_t* s, int32_t srcW, int32_t dstW, const ScaleTables& t, const ChannelCodec& codec,
             int32_t* out) {
    constexpr int n = B == 2 ? 3 : B;
    for (int32_t i = 0; i < dstW; ++i) {
        int32_t x = t.colWhole[i], f = t.colFrac[i];
        int32_t x1 = x + 1 < srcW ? x + 1 : x;
        int32_t a[n], b[n];
        if constexpr (B == 2) {
            codec.unpack(loadPixel(s + x * 2, 2), a[0], a[1], a[2]);
            codec.unpack(loadPixel(s + x1 * 2, 2), b[0], b[1], b[2]);
        } else {
            for (int c = 0; c < n; ++c) {
                a[c] = s[x * B + c];
                b[c] = s[x1 * B + c];
            }
        }
        for (int c = 0; c < n; ++c) out[i * n + c] = a[c] + (((b[c] - a[c]) * f) >> 16);
    }
}

template <int B>
void bilinearKernel(const PixelLock& s, const PixelLock& d, const ScaleTables& t, const ChannelCodec& codec) {
    constexpr int n = B == 2 ? 3 : B;
    const size_t rowLen = static_cast<size_t>(d.width) * n;
    std::vector<int32_t> upper(rowLen), lower(rowLen);
    int32_t upperRow = -1, lowerRow = -1;
    for (int32_t r = 0; r < d.height; ++r) {
        int32_t y = t.rowWhole[r], fy = t.rowFrac[r];
        int32_t y1 = y + 1 < s.height ? y + 1 : y;
        if (upperRow != y) {
            if (lowerRow == y) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            } else {
                lerpRow<B>(s.row(y), s.width, d.width, t, codec, upper.data());
                upperRow = y;
            }
        }
        if (lowerRow != y1) {
            lerpRow<B>(s.row(y1), s.width, d.width, t, codec, lower.data());
            lowerRow = y1;
        }
        uint8_t* o = d.row(r);
        const int32_t* tu = upper.data();
        const int32_t* lu = lower.data();
        for (int32_t i = 0; i < d.width; ++i) {
            int32_t v[n];
            for (int c = 0; c < n; ++c) v[c] = tu[i * n + c] + (((lu[i * n + c] - tu[i * n + c]) * fy) >> 16);
            if constexpr (B == 2) storePixel(o + i * 2, 2, codec.pack(0, v[0], v[1], v[2]));
            else for (int c = 0; c < n; ++c) o[i * B + c] = static_cast<uint8_t>(v[c]);
        }
    }
}

template <int B>
void nearestKernel(const PixelLock& s, const PixelLock& d, const ScaleTables& t) {
    const int32_t* cols = t.colWhole.data();
    for (int32_t r = 0; r < d.height; ++r) {
        const uint8_t* sr = s.row(t.rowWhole[r]);
        uint8_t* o = d.row(r);
        if (r > 0 && t.rowWhole[r] == t.rowWhole[r - 1]) {
            std::memcpy(o, d.row(r - 1), static_cast<size_t>(d.width) * B);
            continue;
        }
        if constexpr (B == 4) {
            uint32_t* o32 = reinterpret_cast<uint32_t*>(o);
            const uint32_t* s32 = reinterpret_cast<const uint32_t*>(sr);
            for (int32_t i = 0; i < d.width; ++i) o32[i] = s32[cols[i]];
        } else {
            for (int32_t i = 0; i < d.width; ++i) std::memcpy(o + i * B, sr + cols[i] * B, B);
        }
    }
}

}  // namespace

void ScaleTables::buildNearest(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
    grow(colWhole, dstW);
    grow(rowWhole, dstH);
    float ratio = static_cast<float>(srcW) / static_cast<float>(dstW);
    int64_t step = static_cast<int64_t>(ratio * 65536.0f);
    int64_t pos = 0;
    for (int32_t i = 0; i < dstW; ++i, pos += step) colWhole[i] = std::min(static_cast<int32_t>(pos >> 16), srcW - 1);
    // Rows: a single-precision accumulator; rounding may creep past the
    // last row on tall targets, which the clamp catches.
    float rowStep = static_cast<float>(srcH) / static_cast<float>(dstH);
    float acc = 0.0f;
    for (int32_t r = 0; r < dstH; ++r, acc += rowStep) rowWhole[r] = std::min(static_cast<int32_t>(acc), srcH - 1);
}

void ScaleTables::buildBilinear(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
    bilinearAxis(srcW, dstW, colWhole, colFrac);
    bilinearAxis(srcH, dstH, rowWhole, rowFrac);
}

ScaleTables& threadScaleTables() {
    thread_local ScaleTables tables;
    return tables;
}

bool scaleBitmapNearest(const Bitmap& src, Bitmap& dst) {
    if (src.format != dst.format) return false;
    ScopedLock sl(const_cast<Bitmap&>(src));
    ScopedLock dl(dst);
    if (!sl.ok() || !dl.ok()) return false;
    ScaleTables& t = threadScaleTables();
    t.buildNearest(src.width, src.height, dst.width, dst.height);
    withPixelSize(src.bytesPerPixel, [&]<int B>() { nearestKernel<B>(sl.get(), dl.get(), t); });
    return true;
}

bool scaleBitmapBilinear(const Bitmap& src, Bitmap& dst) {
    if (src.format != dst.format) return false;
    ScopedLock sl(const_cast<Bitmap&>(src));
    ScopedLock dl(dst);
    if (!sl.ok() || !dl.ok()) return false;
    ScaleTables& t = threadScaleTables();
    t.buildBilinear(src.width, src.height, dst.width, dst.height);
    ChannelCodec codec(src.format);
    withPixelSize(src.bytesPerPixel, [&]<int B>() { bilinearKernel<B>(sl.get(), dl.get(), t, codec); });
    return true;
}

namespace {

void maskByTables(const Mask& src, Mask& dst, const ScaleTables& t) {
    for (int32_t r = 0; r < dst.height; ++r) {
        std::memset(dst.row(r), 0, static_cast<size_t>(dst.bytesPerRow));
        int32_t y = t.rowWhole[r];
        for (int32_t i = 0; i < dst.width; ++i)
            if (src.bit(t.colWhole[i], y)) dst.setBit(i, r, true);
    }
}

}  // namespace

void scaleMaskNearest(const Mask& src, Mask& dst) {
    ScaleTables t;
    t.buildNearest(src.width, src.height, dst.width, dst.height);
    maskByTables(src, dst, t);
}

void scaleMaskBilinearPositions(const Mask& src, Mask& dst) {
    ScaleTables t;
    t.buildBilinear(src.width, src.height, dst.width, dst.height);
    maskByTables(src, dst, t);
}

void scaleAlphaNearest(const AlphaChannel& src, AlphaChannel& dst) {
    ScaleTables t;
    t.buildNearest(src.width, src.height, dst.width, dst.height);
    for (int32_t r = 0; r < dst.height; ++r) {
        const uint8_t* s = src.row(t.rowWhole[r]);
        uint8_t* o = dst.row(r);
        for (int32_t i = 0; i < dst.width; ++i) o[i] = s[t.colWhole[i]];
    }
}

void scaleAlphaBilinear(const AlphaChannel& src, AlphaChannel& dst) {
    ScaleTables t;
    t.buildBilinear(src.width, src.height, dst.width, dst.height);
    auto at = [&](int32_t x, int32_t y) { return static_cast<int32_t>(src.row(y)[x]); };
    for (int32_t r = 0; r < dst.height; ++r) {
        int32_t y = t.rowWhole[r], fy = t.rowFrac[r];
        int32_t y1 = y + 1 < src.height ? y + 1 : y;
        uint8_t* o = dst.row(r);
        for (int32_t i = 0; i < dst.width; ++i) {
            int32_t x = t.colWhole[i], fx = t.colFrac[i];
            int32_t x1 = x + 1 < src.width ? x + 1 : x;
            int32_t top = at(x, y) + (((at(x1, y) - at(x, y)) * fx) >> 16);
            int32_t bottom = at(x, y1) + (((at(x1, y1) - at(x, y1)) * fx) >> 16);
            o[i] = static_cast<uint8_t>(top + (((bottom - top) * fy) >> 16));
        }
    }
}

int32_t scalePlanes(const PlaneView& src, int32_t width, int32_t height, bool smooth, PlaneSet& out) {
    if (width < 1 || height < 1 || width > kMaxPlaneSide || height > kMaxPlaneSide) return ERR_BADDIMENSIONS;
    PlaneSet set;
    if (int32_t err = allocLike(src, width, height, set)) return err;
    bool ok = smooth ? scaleBitmapBilinear(*src.bitmap, *set.bitmap) : scaleBitmapNearest(*src.bitmap, *set.bitmap);
    if (!ok) return ERR_LOCKBMAP;
    if (src.mask) {
        if (smooth) scaleMaskBilinearPositions(*src.mask, *set.mask);
        else scaleMaskNearest(*src.mask, *set.mask);
    }
    if (src.alpha) {
        if (smooth) scaleAlphaBilinear(*src.alpha, *set.alpha);
        else scaleAlphaNearest(*src.alpha, *set.alpha);
    }
    out = std::move(set);
    return ERR_NONE;
}

}  // namespace gfx
