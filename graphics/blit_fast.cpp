// The fast row kernels: one set per pixel format, generated from templates.
// Whole rows move with memcpy, alpha 0 and 255 are tested before any
// arithmetic, 32-bit blends work on four pixels at a time (SSE2) or on two
// channels per word, and mask bytes that are all set or all clear move
// eight pixels at once.
#include <cstring>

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

template <PixelFormat F>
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
// Four 32-bit pixels per step; groups of four equal 0 or 255 take the
// short ways, mixed groups select per pixel after the arithmetic.
template <PixelFormat F>
void alphaRow32(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t w) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i colour = _mm_set1_epi32(Px<F>::kAlphaLow ? static_cast<int>(0xFFFFFF00) : 0x00FFFFFF);
    const __m128i ones = _mm_set1_epi32(-1);
    int32_t x = 0;
    for (; x + 4 <= w; x += 4) {
        uint32_t a4;
        std::memcpy(&a4, alpha + x, 4);
        if (a4 == 0) continue;
        if (a4 == 0xFFFFFFFFu) {
            std::memcpy(dst + x * 4, src + x * 4, 16);
            continue;
        }
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x * 4));
        __m128i av = _mm_cvtsi32_si128(static_cast<int>(a4));
        av = _mm_unpacklo_epi8(av, av);
        av = _mm_unpacklo_epi16(av, av);  // each pixel's alpha in all four of its bytes
        __m128i aLo = _mm_unpacklo_epi8(av, zero), aHi = _mm_unpackhi_epi8(av, zero);
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c256, aLo)),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), aLo));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c256, aHi)),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), aHi));
        __m128i r = _mm_and_si128(_mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)), colour);
        __m128i full = _mm_cmpeq_epi32(av, ones);
        __m128i none = _mm_cmpeq_epi32(av, zero);
        r = _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(full, r));
        r = _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), r);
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
        for (int32_t x = 0; x < w; ++x) std::memcpy(dst + x * 4, &pixel, 4);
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

template <PixelFormat F>
constexpr RowKernels kernelsOf() {
    return {copyRow<F>, maskRow<F>, alphaRow<F>, fillRow<F>, stencilRow<F>, coverageRow<F>};
}

const RowKernels kFast[kPixelFormatCount] = {
    kernelsOf<PF_RGB15>(),  kernelsOf<PF_BGR15>(),  kernelsOf<PF_RGB15_SWAPPED>(), kernelsOf<PF_BGR15_SWAPPED>(),
    kernelsOf<PF_RGB16>(),  kernelsOf<PF_BGR16>(),  kernelsOf<PF_RGB16_SWAPPED>(), kernelsOf<PF_BGR16_SWAPPED>(),
    kernelsOf<PF_RGB24>(),  kernelsOf<PF_BGR24>(),  kernelsOf<PF_ARGB32>(),        kernelsOf<PF_BGRA32>(),
    kernelsOf<PF_RGBA32>(), kernelsOf<PF_ABGR32>(),
};

bool gUseReference = false;

}  // namespace

const RowKernels& fastKernels(PixelFormat format) { return kFast[format]; }
const RowKernels& kernelsFor(PixelFormat format) { return gUseReference ? referenceKernels() : kFast[format]; }
void useReferenceKernels(bool on) { gUseReference = on; }

}  // namespace gfx
