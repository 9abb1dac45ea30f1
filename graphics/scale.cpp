// Nearest and bilinear scaling with kept step tables and one kernel per pixel size.
#include "graphics/scale.h"

#include <algorithm>
#include <cstring>

#include "graphics/blit_avx2.h"
#include "graphics/scale_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {
namespace {

// Scales bitmaps, masks and alpha channels by first turning each axis into a table of source
// indices, with 16-bit fractions for bilinear, and then running a kernel that looks positions up
// there. The bitmap entry points check formats, take both locks, build the calling thread's shared
// tables and pick a kernel by pixel size and CPU path; masks and alpha use tables of their own.
// Tables only grow, so entries past the current size may be left from an earlier scale: loops must
// stop at the destination's size, not the vector's. Every build must come before the kernel that
// reads it.
void grow(std::vector<int32_t>& v, int32_t n) {
    if (v.size() < static_cast<size_t>(n)) v.resize(static_cast<size_t>(n));
}

// Bilinear step along one axis; the last index reuses itself as its neighbour.
void bilinearAxis(int32_t src, int32_t dst, std::vector<int32_t>& whole, std::vector<int32_t>& frac) {
    grow(whole, dst);
    grow(frac, dst);
    // Computed in 64 bits because (src − 1) × 65536 can overflow 32; dst must not be zero. Scaling
    // 4 to 8 gives 3 × 65536 / 8 = 24576, so index 3 sits at 73728: whole 1, fraction 8192. The
    // last index lands at 172032, whole 2, so for sources of two or more whole + 1 is still a
    // valid index. A source of one gives step 0 and relies on the kernels' neighbour clamp.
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
    // Two-byte pixels pack their channels across byte borders, so they are unpacked into three
    // values before blending; for other sizes each byte is blended as a channel.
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
        // The shift rounds toward minus infinity, so direction matters: from 10 to 5 at f = 32768
        // the change is −2.5, taken as −3, giving 7. As f stays below 65536 the result cannot
        // leave the range between a and b, which is why no later step clamps. The vector kernels
        // must keep this rounding to match.
        for (int c = 0; c < n; ++c) out[i * n + c] = a[c] + (((b[c] - a[c]) * f) >> 16);
    }
}

template <int B>
void bilinearKernel(const PixelLock& s, const PixelLock& d, const ScaleTables& t, const ChannelCodec& codec) {
    constexpr int n = B == 2 ? 3 : B;
    const size_t rowLen = static_cast<size_t>(d.width) * n;
    std::vector<int32_t> upper(rowLen), lower(rowLen);
    // Source row held by each buffer; −1 matches no row, so the first pass fills both.
    int32_t upperRow = -1, lowerRow = -1;
    for (int32_t r = 0; r < d.height; ++r) {
        int32_t y = t.rowWhole[r], fy = t.rowFrac[r];
        int32_t y1 = y + 1 < s.height ? y + 1 : y;
        if (upperRow != y) {
            // Stepping down one source row makes the old lower row the new upper one. Buffers and
            // row numbers must swap together, or a stale row would pass as current. For 4 rows
            // scaled to 8 the upper rows run 0, 0, 0, 1, 1, 1, 2, 2, and only four horizontal
            // passes are made.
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

#if defined(__SSE2__)
// The 4-byte kernel, exactly the generic arithmetic on eight 16-bit lanes:
// (d × f) >> 16 with an unsigned 16-bit f is mulhi(d, f as signed) plus d
// where f's top bit is set, since f = f_signed + 65536 there.
inline __m128i lerp16(__m128i a, __m128i b, __m128i f) {
    __m128i d = _mm_sub_epi16(b, a);
    // Worked case: d = 100, f = 49152 reads as −16384 when signed, mulhi gives −25, and adding d
    // gives 75, the same as 100 × 49152 >> 16. The arithmetic shift by 15 spreads f's top bit into
    // a full-lane mask for that correction.
    __m128i hi = _mm_add_epi16(_mm_mulhi_epi16(d, f), _mm_and_si128(d, _mm_srai_epi16(f, 15)));
    return _mm_add_epi16(a, hi);
}

// Fills four 16-bit lanes per destination pixel in up to three stages: AVX2 reports how many
// pixels it finished, SSE2 continues in pairs, and the scalar loop takes an odd last one. All
// three round alike, so the hand-over points don't show in the image.
void lerpRow4(const uint8_t* s, int32_t srcW, int32_t dstW, const ScaleTables& t, bool avx2, int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    int32_t i = avx2 ? bilinearLerpRowAvx2(s, srcW, t.colWhole.data(), t.colFrac4.data(), dstW, out) : 0;
    auto pixel = [&](int32_t x) { uint32_t v; std::memcpy(&v, s + x * 4, 4); return static_cast<int32_t>(v); };
    for (; i + 1 < dstW; i += 2) {
        int32_t xa = t.colWhole[i], xb = t.colWhole[i + 1];
        int32_t xa1 = xa + 1 < srcW ? xa + 1 : xa, xb1 = xb + 1 < srcW ? xb + 1 : xb;
        __m128i p0 = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, pixel(xb), pixel(xa)), zero);
        __m128i p1 = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, pixel(xb1), pixel(xa1)), zero);
        // The cast keeps the bit pattern, so fractions of 32768 and up turn negative; lerp16
        // undoes that.
        short fa = static_cast<short>(t.colFrac[i]), fb = static_cast<short>(t.colFrac[i + 1]);
        // The intrinsic lists the highest lane first, so fa ends up in the low four lanes, beside
        // pixel xa.
        __m128i f = _mm_set_epi16(fb, fb, fb, fb, fa, fa, fa, fa);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), lerp16(p0, p1, f));
    }
    for (; i < dstW; ++i) {
        int32_t x = t.colWhole[i], f = t.colFrac[i], x1 = x + 1 < srcW ? x + 1 : x;
        for (int c = 0; c < 4; ++c) out[i * 4 + c] = static_cast<int16_t>(s[x * 4 + c] + (((s[x1 * 4 + c] - s[x * 4 + c]) * f) >> 16));
    }
}

// When every destination row has rows of its own (shrinking), the row
// caches buy nothing: both passes run fused, two pixels at a time.
void bilinearFused4(const PixelLock& s, const PixelLock& d, const ScaleTables& t, bool avx2) {
    const __m128i zero = _mm_setzero_si128();
    const int16_t* pairFrac = t.colFrac4.data();
    for (int32_t r = 0; r < d.height; ++r) {
        int32_t y = t.rowWhole[r];
        const uint8_t* top = s.row(y);
        const uint8_t* bottom = s.row(y + 1 < s.height ? y + 1 : y);
        const __m128i fy = _mm_set1_epi16(static_cast<short>(t.rowFrac[r]));
        uint8_t* o = d.row(r);
        auto pair = [&](const uint8_t* row, int32_t xa, int32_t xb) {
            uint32_t a, b;
            std::memcpy(&a, row + xa * 4, 4);
            std::memcpy(&b, row + xb * 4, 4);
            return _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int32_t>(b), static_cast<int32_t>(a)), zero);
        };
        // Pixel x and its right neighbour in one 8-byte load, while both exist.
        auto neighbours = [&](const uint8_t* row, int32_t xa, int32_t xb, __m128i& p0, __m128i& p1) {
            __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + xa * 4));
            __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + xb * 4));
            __m128i ab = _mm_unpacklo_epi32(a, b);  // xa, xb, xa + 1, xb + 1
            p0 = _mm_unpacklo_epi8(ab, zero);
            p1 = _mm_unpackhi_epi8(ab, zero);
        };
        // Returns the number of pixels done, a multiple of 8 or zero; the loops below finish the
        // row from there.
        int32_t i = avx2 ? bilinearFusedRowAvx2(top, bottom, s.width, t.colWhole.data(), pairFrac, t.rowFrac[r], o, d.width) : 0;
        for (; i + 1 < d.width; i += 2) {
            int32_t xa = t.colWhole[i], xb = t.colWhole[i + 1];
            const __m128i fx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairFrac + i * 4));
            __m128i up, down;
            // Testing xb is enough because column indices do not decrease, so xa + 1 is inside the
            // row too. Without the test, the 8-byte load could read past the end of the row.
            if (xb + 1 < s.width) {
                __m128i p0, p1;
                neighbours(top, xa, xb, p0, p1);
                up = lerp16(p0, p1, fx);
                neighbours(bottom, xa, xb, p0, p1);
                down = lerp16(p0, p1, fx);
            } else {
                int32_t xa1 = xa + 1 < s.width ? xa + 1 : xa, xb1 = xb + 1 < s.width ? xb + 1 : xb;
                up = lerp16(pair(top, xa, xb), pair(top, xa1, xb1), fx);
                down = lerp16(pair(bottom, xa, xb), pair(bottom, xa1, xb1), fx);
            }
            // Values are already within 0..255, so the saturating pack only narrows them. The low
            // 8 bytes stored are exactly two pixels.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o + i * 4), _mm_packus_epi16(lerp16(up, down, fy), zero));
        }
        for (; i < d.width; ++i) {
            int32_t x = t.colWhole[i], f = t.colFrac[i], x1 = x + 1 < s.width ? x + 1 : x, g = t.rowFrac[r];
            for (int c = 0; c < 4; ++c) {
                // Horizontal first, then vertical, each with its own rounding: changing the order
                // or merging the shifts would make this last pixel differ from the vector result.
                int32_t u0 = top[x * 4 + c] + (((top[x1 * 4 + c] - top[x * 4 + c]) * f) >> 16);
                int32_t u1 = bottom[x * 4 + c] + (((bottom[x1 * 4 + c] - bottom[x * 4 + c]) * f) >> 16);
                o[i * 4 + c] = static_cast<uint8_t>(u0 + (((u1 - u0) * g) >> 16));
            }
        }
    }
}

void bilinearKernel4(const PixelLock& s, const PixelLock& d, const ScaleTables& t, bool avx2) {
    // The row step is constant, so the first two entries tell for the whole image whether rows y
    // and y + 1 are ever shared. 100 rows to 40 steps by about 2.47 and runs fused; 100 to 60
    // steps by 1.65 and keeps the caches. The height test comes first because entry 1 is not built
    // for a single-row target.
    if (d.height > 1 && t.rowWhole[1] - t.rowWhole[0] >= 2) {
        bilinearFused4(s, d, t, avx2);
        return;
    }
    const size_t rowLen = static_cast<size_t>(d.width) * 4;
    std::vector<int16_t> upper(rowLen + 8), lower(rowLen + 8);
    int32_t upperRow = -1, lowerRow = -1;
    for (int32_t r = 0; r < d.height; ++r) {
        int32_t y = t.rowWhole[r];
        int32_t y1 = y + 1 < s.height ? y + 1 : y;
        // Same cache rule as in bilinearKernel, with 16-bit lanes in place of 32-bit ones.
        if (upperRow != y) {
            if (lowerRow == y) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            } else {
                lerpRow4(s.row(y), s.width, d.width, t, avx2, upper.data());
                upperRow = y;
            }
        }
        if (lowerRow != y1) {
            lerpRow4(s.row(y1), s.width, d.width, t, avx2, lower.data());
            lowerRow = y1;
        }
        const __m128i f = _mm_set1_epi16(static_cast<short>(t.rowFrac[r]));
        uint8_t* o = d.row(r);
        // Counts lanes, not pixels. Each lane becomes one byte, so i indexes the buffers and the
        // output row alike.
        size_t i = avx2 ? static_cast<size_t>(bilinearLerpColumnAvx2(upper.data(), lower.data(), t.rowFrac[r], o,
                                                                      static_cast<int32_t>(rowLen)))
                        : 0;
        for (; i + 16 <= rowLen; i += 16) {
            auto at = [](const std::vector<int16_t>& v, size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data() + k)); };
            __m128i lo = lerp16(at(upper, i), at(lower, i), f);
            __m128i hi = lerp16(at(upper, i + 8), at(lower, i + 8), f);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(lo, hi));
        }
        const int32_t fy = t.rowFrac[r];
        // Takes the lanes left after the blocks of 16, at most three pixels.
        for (; i < rowLen; ++i) o[i] = static_cast<uint8_t>(upper[i] + (((lower[i] - upper[i]) * fy) >> 16));
    }
}
#endif

// One row of 4-byte pixels by the column table; the width and pointers
// live in registers (stores through o could otherwise alias them).
void nearestRow4(const uint32_t* __restrict s, const int32_t* __restrict cols, uint32_t* __restrict o, int32_t w) {
    int32_t i = 0;
    for (; i + 4 <= w; i += 4) {
        uint32_t a = s[cols[i]], b = s[cols[i + 1]], c = s[cols[i + 2]], e = s[cols[i + 3]];
        o[i] = a, o[i + 1] = b, o[i + 2] = c, o[i + 3] = e;
    }
    for (; i < w; ++i) o[i] = s[cols[i]];
}

template <int B>
void nearestKernel(const PixelLock& s, const PixelLock& d, const ScaleTables& t) {
    const int32_t* cols = t.colWhole.data();
    const int32_t w = d.width;
    for (int32_t r = 0; r < d.height; ++r) {
        const uint8_t* sr = s.row(t.rowWhole[r]);
        uint8_t* o = d.row(r);
        // Equal source rows are adjacent because the row table does not decrease, so a repeat is
        // copied from the destination row just finished. Doubling the height looks up columns for
        // only every second row. This needs rows to be written top to bottom.
        if (r > 0 && t.rowWhole[r] == t.rowWhole[r - 1]) {
            std::memcpy(o, d.row(r - 1), static_cast<size_t>(w) * B);
            continue;
        }
        if constexpr (B == 4) {
            nearestRow4(reinterpret_cast<const uint32_t*>(sr), cols, reinterpret_cast<uint32_t*>(o), w);
        } else {
            for (int32_t i = 0; i < w; ++i) std::memcpy(o + i * B, sr + cols[i] * B, B);
        }
    }
}

}  // namespace

void ScaleTables::buildNearest(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
    grow(colWhole, dstW);
    grow(rowWhole, dstH);
    float ratio = static_cast<float>(srcW) / static_cast<float>(dstW);
    // Dropping the fraction makes columns lag slightly behind the rows' float sum, so the two axes
    // cannot share one routine. For 10 scaled to 30 the step is 21845: column 3 is at 65535 and
    // still reads source 0, while row 3 has summed to 1.0 and reads source 1.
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
    // Fractions are stored as 16-bit patterns, 40960 becoming −24576, in the lane order the vector
    // kernels load directly. Must follow the column pass, which fills colFrac.
    if (colFrac4.size() < static_cast<size_t>(dstW) * 4) colFrac4.resize(static_cast<size_t>(dstW) * 4);
    for (int32_t i = 0; i < dstW; ++i)
        for (int32_t c = 0; c < 4; ++c) colFrac4[static_cast<size_t>(i) * 4 + c] = static_cast<int16_t>(colFrac[i]);
}

// One set per thread, so no locking is needed. The next bitmap scale on the same thread overwrites
// the contents, so don't hold on to them across calls.
ScaleTables& threadScaleTables() {
    thread_local ScaleTables tables;
    return tables;
}

bool scaleNearestInto(const Bitmap& src, Bitmap& dst) {
    // Pixels are copied as raw bytes with no conversion, so the formats must match.
    if (src.format != dst.format) return false;
    // The cast is only there to take the lock; the kernel just reads from the source.
    ScopedLock sl(const_cast<Bitmap&>(src));
    ScopedLock dl(dst);
    if (!sl.ok() || !dl.ok()) return false;
    ScaleTables& t = threadScaleTables();
    t.buildNearest(src.width, src.height, dst.width, dst.height);
    // Turns the run-time pixel size into the template argument B, so copy sizes are compile-time
    // constants.
    withPixelSize(src.bytesPerPixel, [&]<int B>() { nearestKernel<B>(sl.get(), dl.get(), t); });
    return true;
}

// Vector paths exist only in builds with SSE2, and AVX2 also needs the CPU's consent at run time.
bool scalePathSupported(ScalePath path) {
#if defined(__SSE2__)
    return path != ScalePath::Avx2 || cpuHasAvx2();
#else
    return path == ScalePath::Generic;
#endif
}

bool scaleBilinearInto(const Bitmap& src, Bitmap& dst) {
    // Chosen once, on the first call, and kept for the life of the process.
    static const ScalePath best = scalePathSupported(ScalePath::Avx2)   ? ScalePath::Avx2
                                  : scalePathSupported(ScalePath::Sse2) ? ScalePath::Sse2
                                                                        : ScalePath::Generic;
    return scaleBilinearIntoUsing(src, dst, best);
}

bool scaleBilinearIntoUsing(const Bitmap& src, Bitmap& dst, ScalePath path) {
    if (src.format != dst.format) return false;
    // An unsupported path drops straight to Generic, not to the next best: asking for Avx2 on a
    // CPU without it does not select Sse2.
    if (!scalePathSupported(path)) path = ScalePath::Generic;
    ScopedLock sl(const_cast<Bitmap&>(src));
    ScopedLock dl(dst);
    if (!sl.ok() || !dl.ok()) return false;
    ScaleTables& t = threadScaleTables();
    t.buildBilinear(src.width, src.height, dst.width, dst.height);
    ChannelCodec codec(src.format);
#if defined(__SSE2__)
    // The path matters only for 4-byte pixels; other sizes take the generic kernel whatever was
    // asked.
    if (src.bytesPerPixel == 4 && path != ScalePath::Generic) {
        bilinearKernel4(sl.get(), dl.get(), t, path == ScalePath::Avx2);
        return true;
    }
#endif
    withPixelSize(src.bytesPerPixel, [&]<int B>() { bilinearKernel<B>(sl.get(), dl.get(), t, codec); });
    return true;
}

namespace {

void maskByTables(const Mask& src, Mask& dst, const ScaleTables& t) {
    for (int32_t r = 0; r < dst.height; ++r) {
        // Clearing first is required, since the loop below only sets bits and would leave old ones
        // standing.
        std::memset(dst.row(r), 0, static_cast<size_t>(dst.bytesPerRow));
        int32_t y = t.rowWhole[r];
        for (int32_t i = 0; i < dst.width; ++i)
            if (src.bit(t.colWhole[i], y)) dst.setBit(i, r, true);
    }
}

}  // namespace

void scaleMaskNearestInto(const Mask& src, Mask& dst) {
    ScaleTables t;
    t.buildNearest(src.width, src.height, dst.width, dst.height);
    maskByTables(src, dst, t);
}

void scaleMaskBilinearInto(const Mask& src, Mask& dst) {
    ScaleTables t;
    // Only the whole parts are used, so mask edges stay hard. Scaling 4 columns to 8 samples 0, 0,
    // 0, 1, 1, 1, 2, 2, where the nearest tables would give 0, 0, 1, 1, 2, 2, 3, 3.
    t.buildBilinear(src.width, src.height, dst.width, dst.height);
    maskByTables(src, dst, t);
}

void scaleAlphaNearestInto(const AlphaChannel& src, AlphaChannel& dst) {
    ScaleTables t;
    // Built by the same routine as the bitmap's tables, so alpha values stay aligned with their
    // pixels.
    t.buildNearest(src.width, src.height, dst.width, dst.height);
    for (int32_t r = 0; r < dst.height; ++r) {
        const uint8_t* s = src.row(t.rowWhole[r]);
        uint8_t* o = dst.row(r);
        for (int32_t i = 0; i < dst.width; ++i) o[i] = s[t.colWhole[i]];
    }
}

// Blends the four surrounding values for each pixel, with no row cache, in the same order and
// rounding as the bitmap kernels. With 100 and 200 above, 50 and 50 below, fx = 32768 and fy =
// 16384, top is 150, bottom is 50 and the result 150 − 25 = 125.
void scaleAlphaBilinearInto(const AlphaChannel& src, AlphaChannel& dst) {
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

int32_t scalePlanes(const PlaneView& src, int32_t width, int32_t height, bool smooth, ResultPlanes& out) {
    // Must precede the table builds, which divide by the destination size.
    if (width < 1 || height < 1 || width > kMaxPlaneSide || height > kMaxPlaneSide) return ERR_BADDIMENSIONS;
    // Results gather in a local set and reach out only at the end, so a failure leaves the
    // caller's planes as they were.
    ResultPlanes set;
    if (int32_t err = allocLike(src, width, height, set)) return err;
    bool ok = smooth ? scaleBilinearInto(*src.bitmap, *set.bitmap) : scaleNearestInto(*src.bitmap, *set.bitmap);
    if (!ok) return ERR_LOCKBMAP;
    // Relies on allocLike having made a mask whenever the source has one; alpha below needs the
    // same.
    if (src.mask) {
        if (smooth) scaleMaskBilinearInto(*src.mask, *set.mask);
        else scaleMaskNearestInto(*src.mask, *set.mask);
    }
    if (src.alpha) {
        if (smooth) scaleAlphaBilinearInto(*src.alpha, *set.alpha);
        else scaleAlphaNearestInto(*src.alpha, *set.alpha);
    }
    out = std::move(set);
    return ERR_NONE;
}

}  // namespace gfx
