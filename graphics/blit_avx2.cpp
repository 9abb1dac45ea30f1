// The AVX2 row kernels: the alpha blend (the SSE2 kernel's arithmetic on
// eight pixels at once) and the masked copy of 32-bit pixels.
#include "graphics/blit_avx2.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LV_HAVE_AVX2_KERNELS 1
#endif

namespace gfx {

#if LV_HAVE_AVX2_KERNELS
namespace {

inline bool hasZeroByte(uint64_t v) {
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

__attribute__((target("avx2"))) inline __m256i blendLanes(__m256i s, __m256i d, __m256i a2) {
    return _mm256_add_epi16(d, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(s, d), 7), a2));
}

// Unpacking and packing stay inside each 128-bit half, so the pixel order
// survives the round trip.
__attribute__((target("avx2"))) inline __m256i blendEight(__m256i s, __m256i d, uint64_t a8, bool alphaLow) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour = _mm256_set1_epi32(alphaLow ? static_cast<int>(0xFFFFFF00) : 0x00FFFFFF);
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12,
                                            0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    __m256i av = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(a8)));
    av = _mm256_shuffle_epi8(av, spread);  // each pixel's alpha in all four of its bytes
    __m256i a2Lo = _mm256_slli_epi16(_mm256_unpacklo_epi8(av, zero), 1);
    __m256i a2Hi = _mm256_slli_epi16(_mm256_unpackhi_epi8(av, zero), 1);
    __m256i lo = blendLanes(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), a2Lo);
    __m256i hi = blendLanes(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), a2Hi);
    __m256i r = _mm256_and_si256(_mm256_packus_epi16(lo, hi), colour);
    if (hasZeroByte(~a8)) r = _mm256_blendv_epi8(r, s, _mm256_cmpeq_epi32(av, _mm256_set1_epi32(-1)));
    if (hasZeroByte(a8)) r = _mm256_blendv_epi8(r, d, _mm256_cmpeq_epi32(av, zero));
    return r;
}

}  // namespace

bool cpuHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

__attribute__((target("avx2"))) int32_t blendRowAvx2(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t w,
                                                     bool alphaLow) {
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        uint64_t a8;
        std::memcpy(&a8, alpha + x, 8);
        if (a8 == 0) continue;
        if (a8 == ~uint64_t{0}) {
            std::memcpy(dst + x * 4, src + x * 4, 32);
            continue;
        }
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x * 4), blendEight(s, d, a8, alphaLow));
    }
    return x;
}

// Eight pixels under one mask byte (lane i tests bit 7 - i), any bits: no
// branches, since the bytes at the ends of spans are hard to predict.
__attribute__((target("avx2"))) inline void maskEightAny(const uint8_t* src, uint8_t bits, uint8_t* dst) {
    const __m256i bitOf = _mm256_setr_epi32(0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1);
    __m256i take = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), bitOf), bitOf);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), take,
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)));
}

// The same with the short ways for a clear or a full byte.
__attribute__((target("avx2"))) inline void maskEight(const uint8_t* src, uint8_t bits, uint8_t* dst) {
    if (bits == 0) return;
    __m256i* d = reinterpret_cast<__m256i*>(dst);
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    if (bits == 0xFF) {
        _mm256_storeu_si256(d, s);
        return;
    }
    // A masked store leaves the other pixels alone without reading them
    // first (the output is often not in the cache yet).
    const __m256i bitOf = _mm256_setr_epi32(0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1);
    __m256i take = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), bitOf), bitOf);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(d), take, s);
}

__attribute__((target("avx2"))) void maskRowAvx2(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t bytes) {
    int32_t i = 0;
    // Shapes leave long stretches clear: 32 mask bytes (256 pixels) are
    // looked at at once, then runs of four bytes (32 pixels) all clear or
    // all set take one step.
    for (; i + 32 <= bytes; i += 32) {
        __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + i));
        if (_mm256_testz_si256(m, m)) continue;
        for (int32_t j = i; j < i + 32; j += 4) {
            uint32_t four;
            std::memcpy(&four, mask + j, 4);
            if (four == 0) continue;
            if (four == ~0u) {
                std::memcpy(dst + j * 32, src + j * 32, 128);
                continue;
            }
            for (int k = 0; k < 4; ++k) maskEightAny(src + (j + k) * 32, mask[j + k], dst + (j + k) * 32);
        }
    }
    for (; i + 4 <= bytes; i += 4) {
        uint32_t four;
        std::memcpy(&four, mask + i, 4);
        if (four == 0) continue;
        if (four == ~0u) {
            std::memcpy(dst + i * 32, src + i * 32, 128);
            continue;
        }
        for (int k = 0; k < 4; ++k) maskEightAny(src + (i + k) * 32, mask[i + k], dst + (i + k) * 32);
    }
    for (; i < bytes; ++i) maskEight(src + i * 32, mask[i], dst + i * 32);
}

#else

bool cpuHasAvx2() { return false; }
int32_t blendRowAvx2(const uint8_t*, const uint8_t*, uint8_t*, int32_t, bool) { return 0; }
void maskRowAvx2(const uint8_t*, const uint8_t*, uint8_t*, int32_t) {}

#endif

}  // namespace gfx
