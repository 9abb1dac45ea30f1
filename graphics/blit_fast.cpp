// The fast row kernels: one set per pixel format, generated from templates.
// Whole rows move with memcpy, alpha 0 and 255 are tested before any
// arithmetic, 32-bit blends work on four pixels at a time (SSE2) or on two
// channels per word, and mask bytes that are all set or all clear move
// eight pixels at once.
#include <cstring>

#include "graphics/blit_avx2.h"
#include "graphics/blit_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {
namespace {

// Pixel access and blend for one format, all constants known at compile time.
template <PixelFormat F>
struct Px {
    static constexpr FormatLayout L = kFormatLayouts[F];
    static constexpr int kBytes = L.bytesPerPixel;
    // 32-bit formats with the A byte lowest keep their colour in the top three bytes.
    static constexpr bool kAlphaLow = F == PF_BGRA32 || F == PF_RGBA32;

    static uint32_t load(const uint8_t* p) { return loadPixel(p, kBytes); }
    static void store(uint8_t* p, uint32_t v) { storePixel(p, kBytes, v); }

    static uint32_t blend16(uint32_t s, uint32_t d, int32_t a) {
        if constexpr (L.swapped) {
            s = ((s & 0xFF) << 8) | (s >> 8);
            d = ((d & 0xFF) << 8) | (d >> 8);
        }
        uint32_t out = channel16<L.redShift, L.redBits>(s, d, a) | channel16<L.greenShift, L.greenBits>(s, d, a) |
                       channel16<L.blueShift, L.blueBits>(s, d, a);
        if constexpr (L.swapped) out = ((out & 0xFF) << 8) | (out >> 8);
        return out;
    }

    template <int Shift, int Bits>
    static uint32_t channel16(uint32_t s, uint32_t d, int32_t a) {
        constexpr uint32_t m = (1u << Bits) - 1;
        int32_t sc = static_cast<int32_t>(((s >> Shift) & m) << (8 - Bits));
        int32_t dc = static_cast<int32_t>(((d >> Shift) & m) << (8 - Bits));
        return (static_cast<uint32_t>(blendChannel(sc, dc, a)) >> (8 - Bits)) << Shift;
    }

    // Three bytes blended at once as d·(256 − a) + s·a, which equals the
    // signed form d + (((s − d) · a) >> 8) for 0 <= a <= 256.
    static uint32_t blend24(uint32_t s, uint32_t d, uint32_t a) {
        uint32_t na = 256 - a;
        uint32_t rb = (((d & 0xFF00FF) * na + (s & 0xFF00FF) * a) >> 8) & 0xFF00FF;
        uint32_t g = (((d & 0x00FF00) * na + (s & 0x00FF00) * a) >> 8) & 0x00FF00;
        return rb | g;
    }

    // a is 1..254 (or 4..252 from mode 4).
    static uint32_t blendPartial(uint32_t s, uint32_t d, int32_t a) {
        if constexpr (kBytes == 2) {
            return blend16(s, d, a);
        } else if constexpr (kBytes == 3) {
            return blend24(s, d, static_cast<uint32_t>(a));
        } else if constexpr (kAlphaLow) {
            return blend24(s >> 8, d >> 8, static_cast<uint32_t>(a)) << 8;
        } else {
            return blend24(s & 0xFFFFFF, d & 0xFFFFFF, static_cast<uint32_t>(a));
        }
    }
};

template <PixelFormat F>
void copyRow(PixelFormat, const uint8_t* src, uint8_t* dst, int32_t w) {
    std::memmove(dst, src, static_cast<size_t>(w) * Px<F>::kBytes);
}

// Whole mask bytes of 32-bit pixels: the pixels under each half byte are
// picked with a lane mask from a table (SSE2), or one at a time elsewhere.
void maskBytes32(const uint8_t* src, const uint8_t* m, uint8_t* dst, int32_t bytes) {
#if defined(__SSE2__)
    alignas(16) static const uint32_t kLanes[16][4] = {
        {0, 0, 0, 0}, {0, 0, 0, ~0u}, {0, 0, ~0u, 0}, {0, 0, ~0u, ~0u},
        {0, ~0u, 0, 0}, {0, ~0u, 0, ~0u}, {0, ~0u, ~0u, 0}, {0, ~0u, ~0u, ~0u},
        {~0u, 0, 0, 0}, {~0u, 0, 0, ~0u}, {~0u, 0, ~0u, 0}, {~0u, 0, ~0u, ~0u},
        {~0u, ~0u, 0, 0}, {~0u, ~0u, 0, ~0u}, {~0u, ~0u, ~0u, 0}, {~0u, ~0u, ~0u, ~0u}};
    for (int32_t i = 0; i < bytes; ++i) {
        const uint8_t bits = m[i];
        if (bits == 0) continue;
        if (bits == 0xFF) {
            std::memcpy(dst + i * 32, src + i * 32, 32);
            continue;
        }
        for (int half = 0; half < 2; ++half) {
            const int nibble = half ? bits & 15 : bits >> 4;
            if (!nibble) continue;
            __m128i* d = reinterpret_cast<__m128i*>(dst + i * 32 + half * 16);
            __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 32 + half * 16));
            __m128i take = _mm_load_si128(reinterpret_cast<const __m128i*>(kLanes[nibble]));
            _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(take, s), _mm_andnot_si128(take, _mm_loadu_si128(d))));
        }
    }
#else
    for (int32_t i = 0; i < bytes; ++i)
        for (int k = 0; k < 8; ++k)
            if ((m[i] >> (7 - k)) & 1) std::memcpy(dst + (i * 8 + k) * 4, src + (i * 8 + k) * 4, 4);
#endif
}

template <PixelFormat F, KernelIsa Isa>
void maskRow(PixelFormat, const uint8_t* src, const uint8_t* mask, int32_t bit0, uint8_t* dst, int32_t w) {
    constexpr int B = Px<F>::kBytes;
    const uint8_t* m = mask + (bit0 >> 3);
    int32_t bit = bit0 & 7;
    int32_t x = 0;
    if (bit) {  // up to the next whole mask byte
        for (; x < w && bit < 8; ++x, ++bit)
            if ((*m >> (7 - bit)) & 1) std::memcpy(dst + x * B, src + x * B, B);
        ++m;
    }
    if constexpr (B == 4) {
        const int32_t bytes = (w - x) / 8;
        if constexpr (Isa == KernelIsa::Avx2) maskRowAvx2(src + x * 4, m, dst + x * 4, bytes);
        else maskBytes32(src + x * 4, m, dst + x * 4, bytes);
        x += bytes * 8, m += bytes;
    }
    for (; x + 8 <= w; x += 8, ++m) {
        uint8_t bits = *m;
        if (bits == 0xFF) {
            std::memcpy(dst + x * B, src + x * B, 8 * B);
        } else if (bits) {
            for (int i = 0; i < 8; ++i)
                if ((bits >> (7 - i)) & 1) std::memcpy(dst + (x + i) * B, src + (x + i) * B, B);
        }
    }
    for (int i = 0; x < w; ++x, ++i)
        if ((*m >> (7 - i)) & 1) std::memcpy(dst + x * B, src + x * B, B);
}

template <PixelFormat F>
void alphaRowScalar(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t w) {
    constexpr int B = Px<F>::kBytes;
    for (int32_t x = 0; x < w; ++x) {
        int32_t a = alpha[x];
        if (a == 0) continue;
        if (a == 255) {
            std::memcpy(dst + x * B, src + x * B, B);
            continue;
        }
        Px<F>::store(dst + x * B, Px<F>::blendPartial(Px<F>::load(src + x * B), Px<F>::load(dst + x * B), a));
    }
}

#if defined(__SSE2__)
// d + ((s − d) × a) >> 8 for eight 16-bit lanes: with (s − d) << 7 and
// a << 1 the high half of the signed product is exactly that floor.
inline __m128i blendLanes(__m128i s, __m128i d, __m128i a2) {
    return _mm_add_epi16(d, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(s, d), 7), a2));
}

inline bool hasZeroByte(uint32_t v) { return ((v - 0x01010101u) & ~v & 0x80808080u) != 0; }

// Four pixels: the blend, the A byte cleared, then per pixel the whole
// source where a = 255 and the untouched destination where a = 0 (the
// masks for those are made only when such a pixel is there).
template <bool AlphaLow>
inline __m128i blendFour(__m128i s, __m128i d, uint32_t a4) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(AlphaLow ? static_cast<int>(0xFFFFFF00) : 0x00FFFFFF);
    __m128i a = _mm_cvtsi32_si128(static_cast<int>(a4));
    __m128i a2 = _mm_slli_epi16(_mm_unpacklo_epi8(a, zero), 1);  // 2a per pixel, 16-bit
    a2 = _mm_unpacklo_epi16(a2, a2);
    __m128i a2Lo = _mm_unpacklo_epi32(a2, a2), a2Hi = _mm_unpackhi_epi32(a2, a2);  // one per channel
    __m128i lo = blendLanes(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), a2Lo);
    __m128i hi = blendLanes(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), a2Hi);
    __m128i r = _mm_and_si128(_mm_packus_epi16(lo, hi), colour);
    if (hasZeroByte(~a4) || hasZeroByte(a4)) {
        __m128i per = _mm_unpacklo_epi16(_mm_unpacklo_epi8(a, zero), zero);  // a per pixel, 32-bit
        __m128i full = _mm_cmpeq_epi32(per, _mm_set1_epi32(255));
        __m128i none = _mm_cmpeq_epi32(per, zero);
        r = _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(full, r));
        r = _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, r));
    }
    return r;
}

// Eight 32-bit pixels per step; runs of eight equal 0 or 255 take the short ways.
template <PixelFormat F>
void alphaRow32(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t w) {
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        uint64_t a8;
        std::memcpy(&a8, alpha + x, 8);
        if (a8 == 0) continue;
        if (a8 == ~uint64_t{0}) {
            std::memcpy(dst + x * 4, src + x * 4, 32);
            continue;
        }
        for (int half = 0; half < 2; ++half) {
            const uint8_t* s = src + (x + 4 * half) * 4;
            uint8_t* d = dst + (x + 4 * half) * 4;
            __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            uint32_t a4 = static_cast<uint32_t>(a8 >> (32 * half));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), blendFour<Px<F>::kAlphaLow>(sv, dv, a4));
        }
    }
    alphaRowScalar<F>(src + x * 4, alpha + x, dst + x * 4, w - x);
}
#endif

template <PixelFormat F>
void alphaRow(PixelFormat, const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t w) {
#if defined(__SSE2__)
    if constexpr (Px<F>::kBytes == 4) {
        alphaRow32<F>(src, alpha, dst, w);
        return;
    }
#endif
    alphaRowScalar<F>(src, alpha, dst, w);
}

template <PixelFormat F>
void fillRow(PixelFormat, uint8_t* dst, uint32_t pixel, int32_t w) {
    constexpr int B = Px<F>::kBytes;
    if constexpr (B == 4) {
        int32_t x = 0;
#if defined(__SSE2__)
        const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
        for (; x + 4 <= w; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), four);
#endif
        for (; x < w; ++x) std::memcpy(dst + x * 4, &pixel, 4);
    } else if constexpr (B == 2) {
        uint16_t v = static_cast<uint16_t>(pixel);
        for (int32_t x = 0; x < w; ++x) std::memcpy(dst + x * 2, &v, 2);
    } else {
        for (int32_t x = 0; x < w; ++x) storePixel(dst + x * 3, 3, pixel);
    }
}

template <PixelFormat F>
void stencilRow(PixelFormat f, const uint8_t* mask, int32_t bit0, uint32_t pixel, uint8_t* dst, int32_t w) {
    constexpr int B = Px<F>::kBytes;
    const uint8_t* m = mask + (bit0 >> 3);
    int32_t bit = bit0 & 7;
    int32_t x = 0;
    if (bit) {
        for (; x < w && bit < 8; ++x, ++bit)
            if ((*m >> (7 - bit)) & 1) Px<F>::store(dst + x * B, pixel);
        ++m;
    }
    for (; x + 8 <= w; x += 8, ++m) {
        uint8_t bits = *m;
        if (bits == 0xFF) {
            fillRow<F>(f, dst + x * B, pixel, 8);
        } else if (bits) {
            for (int i = 0; i < 8; ++i)
                if ((bits >> (7 - i)) & 1) Px<F>::store(dst + (x + i) * B, pixel);
        }
    }
    for (int i = 0; x < w; ++x, ++i)
        if ((*m >> (7 - i)) & 1) Px<F>::store(dst + x * B, pixel);
}

template <PixelFormat F>
void coverageRow(PixelFormat, const CoverageRow& r) {
    constexpr int B = Px<F>::kBytes;
    const bool updateAlpha = (r.mode == 2 || r.mode == 3) && r.dstAlpha;
    for (int32_t x = 0; x < r.width; ++x) {
        int32_t c = r.words ? r.coverage[2 * x] : r.coverage[x];
        if (updateAlpha) r.dstAlpha[x] = coverageAlpha(c, r.dstAlpha[x], r.k);
        int32_t a = coverageToAlpha(r.mode, c);
        if (a == 0) continue;
        uint32_t colour = r.source ? Px<F>::load(r.source + x * B) : r.pixel;
        uint8_t* p = r.dst + x * B;
        Px<F>::store(p, a == 255 ? colour : Px<F>::blendPartial(colour, Px<F>::load(p), a));
    }
}

// The AVX2 variant of the 32-bit alpha row; the SSE2 kernel finishes the tail.
template <PixelFormat F>
void alphaRowAvx2(PixelFormat f, const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t w) {
    int32_t done = blendRowAvx2(src, alpha, dst, w, Px<F>::kAlphaLow);
    alphaRow<F>(f, src + done * 4, alpha + done, dst + done * 4, w - done);
}

template <PixelFormat F>
constexpr RowKernels kernelsOf(KernelIsa isa) {
    RowKernels k = {copyRow<F>, maskRow<F, KernelIsa::Baseline>, alphaRow<F>, fillRow<F>, stencilRow<F>, coverageRow<F>};
    if constexpr (Px<F>::kBytes == 4)
        if (isa == KernelIsa::Avx2) k.alpha = alphaRowAvx2<F>, k.mask = maskRow<F, KernelIsa::Avx2>;
    return k;
}

template <int... I>
struct KernelTables {
    static constexpr RowKernels baseline[kPixelFormatCount] = {kernelsOf<static_cast<PixelFormat>(I)>(KernelIsa::Baseline)...};
    static constexpr RowKernels avx2[kPixelFormatCount] = {kernelsOf<static_cast<PixelFormat>(I)>(KernelIsa::Avx2)...};
};
using Tables = KernelTables<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13>;

bool gUseReference = false;

}  // namespace

bool isaSupported(KernelIsa isa) { return isa == KernelIsa::Baseline || cpuHasAvx2(); }

const RowKernels& fastKernels(PixelFormat format, KernelIsa isa) {
    return isa == KernelIsa::Avx2 ? Tables::avx2[format] : Tables::baseline[format];
}

const RowKernels& fastKernels(PixelFormat format) {
    static const KernelIsa best = cpuHasAvx2() ? KernelIsa::Avx2 : KernelIsa::Baseline;
    return fastKernels(format, best);
}

const RowKernels& kernelsFor(PixelFormat format) { return gUseReference ? referenceKernels() : fastKernels(format); }
void useReferenceKernels(bool on) { gUseReference = on; }

}  // namespace gfx
