// The bilinear scaler's AVX2 passes over 4-byte pixels: four destination
// pixels (sixteen 16-bit channel lanes) per step.
#include <cstring>

#include "graphics/scale_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LV_HAVE_AVX2_SCALE 1
#endif

namespace gfx {

#if LV_HAVE_AVX2_SCALE
namespace {

#define LV_AVX2 __attribute__((target("avx2")))

// a + ((b − a) × f) >> 16 with an unsigned 16-bit f: mulhi with f read as
// signed, plus (b − a) where f's top bit is set (f = f_signed + 65536).
LV_AVX2 inline __m256i lerp16(__m256i a, __m256i b, __m256i f) {
    __m256i d = _mm256_sub_epi16(b, a);
    __m256i hi = _mm256_add_epi16(_mm256_mulhi_epi16(d, f), _mm256_and_si256(d, _mm256_srai_epi16(f, 15)));
    return _mm256_add_epi16(a, hi);
}

inline __m128i pairAt(const uint8_t* row, int32_t x) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x * 4)); }

// Four pixels x and their right neighbours x + 1 from one row, widened to
// 16 bits: p0 holds the pixels at cols[0..3], p1 their neighbours. The
// caller makes sure every x + 1 is inside the row.
LV_AVX2 inline void neighbours4(const uint8_t* row, const int32_t* cols, __m256i& p0, __m256i& p1) {
    __m128i ab = _mm_unpacklo_epi64(pairAt(row, cols[0]), pairAt(row, cols[1]));  // a, a+1, b, b+1
    __m128i cd = _mm_unpacklo_epi64(pairAt(row, cols[2]), pairAt(row, cols[3]));
    __m256i v = _mm256_shuffle_epi32(_mm256_set_m128i(cd, ab), 0xD8);  // a, b, a+1, b+1 | c, d, c+1, d+1
    const __m256i zero = _mm256_setzero_si256();
    p0 = _mm256_unpacklo_epi8(v, zero);
    p1 = _mm256_unpackhi_epi8(v, zero);
}

// The same where a neighbour may fall past the row's end (it is then the
// pixel itself).
LV_AVX2 inline void neighbours4Clamped(const uint8_t* row, int32_t srcW, const int32_t* cols, __m256i& p0, __m256i& p1) {
    uint32_t px[8];
    for (int k = 0; k < 4; ++k) {
        int32_t x = cols[k], x1 = x + 1 < srcW ? x + 1 : x;
        std::memcpy(&px[k], row + x * 4, 4);
        std::memcpy(&px[4 + k], row + x1 * 4, 4);
    }
    // Same lane layout as neighbours4.
    __m256i v = _mm256_setr_epi32(static_cast<int>(px[0]), static_cast<int>(px[1]), static_cast<int>(px[4]),
                                  static_cast<int>(px[5]), static_cast<int>(px[2]), static_cast<int>(px[3]),
                                  static_cast<int>(px[6]), static_cast<int>(px[7]));
    const __m256i zero = _mm256_setzero_si256();
    p0 = _mm256_unpacklo_epi8(v, zero);
    p1 = _mm256_unpackhi_epi8(v, zero);
}

LV_AVX2 inline __m256i rowLerp4(const uint8_t* row, int32_t srcW, const int32_t* cols, const int16_t* frac4) {
    __m256i p0, p1;
    if (cols[3] + 1 < srcW) neighbours4(row, cols, p0, p1);
    else neighbours4Clamped(row, srcW, cols, p0, p1);
    return lerp16(p0, p1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frac4)));
}

LV_AVX2 inline __m256i at(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Sixteen-bit lanes of two vectors to bytes, in order.
LV_AVX2 inline __m256i packInOrder(__m256i lo, __m256i hi) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
}

}  // namespace

LV_AVX2 int32_t bilinearLerpRowAvx2(const uint8_t* row, int32_t srcW, const int32_t* cols, const int16_t* frac4,
                                    int32_t dstW, int16_t* out) {
    int32_t i = 0;
    for (; i + 4 <= dstW; i += 4)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), rowLerp4(row, srcW, cols + i, frac4 + i * 4));
    return i;
}

LV_AVX2 int32_t bilinearLerpColumnAvx2(const int16_t* upper, const int16_t* lower, int32_t fy, uint8_t* out,
                                       int32_t lanes) {
    const __m256i f = _mm256_set1_epi16(static_cast<short>(fy));
    int32_t i = 0;
    for (; i + 32 <= lanes; i += 32) {
        __m256i lo = lerp16(at(upper + i), at(lower + i), f);
        __m256i hi = lerp16(at(upper + i + 16), at(lower + i + 16), f);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packInOrder(lo, hi));
    }
    return i;
}

LV_AVX2 int32_t bilinearFusedRowAvx2(const uint8_t* top, const uint8_t* bottom, int32_t srcW, const int32_t* cols,
                                     const int16_t* frac4, int32_t fy, uint8_t* out, int32_t dstW) {
    const __m256i f = _mm256_set1_epi16(static_cast<short>(fy));
    int32_t i = 0;
    for (; i + 8 <= dstW; i += 8) {
        __m256i first = lerp16(rowLerp4(top, srcW, cols + i, frac4 + i * 4), rowLerp4(bottom, srcW, cols + i, frac4 + i * 4), f);
        __m256i second = lerp16(rowLerp4(top, srcW, cols + i + 4, frac4 + i * 4 + 16),
                                rowLerp4(bottom, srcW, cols + i + 4, frac4 + i * 4 + 16), f);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), packInOrder(first, second));
    }
    return i;
}

#else

int32_t bilinearLerpRowAvx2(const uint8_t*, int32_t, const int32_t*, const int16_t*, int32_t, int16_t*) { return 0; }
int32_t bilinearLerpColumnAvx2(const int16_t*, const int16_t*, int32_t, uint8_t*, int32_t) { return 0; }
int32_t bilinearFusedRowAvx2(const uint8_t*, const uint8_t*, int32_t, const int32_t*, const int16_t*, int32_t, uint8_t*,
                             int32_t) {
    return 0;
}

#endif

}  // namespace gfx
