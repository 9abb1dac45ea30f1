// Solid-colour shapes through their coverage mask, with SAFEBLT's rules.
#include "graphics/draw_stencil.h"

#include <algorithm>
#include <cstring>

#include "graphics/blit_avx2.h"
#include "graphics/blit_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LV_HAVE_AVX2_STENCIL 1
#endif

namespace gfx {
namespace {

#if LV_HAVE_AVX2_STENCIL
// Whole mask bytes over 32-bit pixels: eight pixels per byte with one masked
// store of the colour (no reads of the output, no branch per pixel, which
// the ragged bytes at span ends would mispredict); clear and full stretches
// of four bytes take one step.
__attribute__((target("avx2"))) inline void stencilEight(uint8_t bits, uint32_t pixel, uint8_t* d) {
    const __m256i bitOf = _mm256_setr_epi32(0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1);
    __m256i take = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), bitOf), bitOf);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(d), take, _mm256_set1_epi32(static_cast<int>(pixel)));
}

__attribute__((target("avx2"))) void stencilBytesAvx2(const uint8_t* mask, uint32_t pixel, uint8_t* dst, int32_t bytes) {
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(pixel));
    int32_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        uint32_t four;
        std::memcpy(&four, mask + i, 4);
        if (four == 0) continue;
        uint8_t* d = dst + static_cast<size_t>(i) * 32;
        if (four == ~0u) {
            for (int k = 0; k < 4; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k * 32), colour);
            continue;
        }
        for (int k = 0; k < 4; ++k) stencilEight(mask[i + k], pixel, d + k * 32);
    }
    for (; i < bytes; ++i)
        if (mask[i]) stencilEight(mask[i], pixel, dst + static_cast<size_t>(i) * 32);
}
#endif

// What a row needs, looked up once per band rather than once per row.
struct RowWriter {
    const RowKernels& k;
    PixelFormat format;
    int bpp;
    bool avx2;
};

bool useAvx2Stencil(PixelFormat format) {
#if LV_HAVE_AVX2_STENCIL
    static const bool avx2 = cpuHasAvx2();
    return avx2 && bytesPerPixel(format) == 4 && &kernelsFor(format) != &referenceKernels();
#else
    (void)format;
    return false;
#endif
}

struct Band {
    int32_t sy, dx, dy, width, height, sx;
    EdgeRect edges() const { return {dx, dy, dx + width - 1, dy + height - 1}; }
};

// SAFEBLT's clipping of one band against the clip region's rectangle and
// the output. False: nothing of it shows.
bool clipBand(const OutputDevice& out, int32_t x, int32_t y, int32_t top, int32_t width, int32_t rows, Band& b) {
    int64_t sx = 0, sy = top, dx = x, dy = int64_t{y} + top, w = width, h = rows;
    int64_t left = 0, up = 0, right = out.width, bottom = out.height;
    if (out.clip) {
        left = out.clip->x;
        up = out.clip->y;
        right = std::min<int64_t>(int64_t{out.clip->x} + out.clip->width, out.width);
        bottom = std::min<int64_t>(int64_t{out.clip->y} + out.clip->height, out.height);
    }
    if (dx < left) { sx += left - dx; w -= left - dx; dx = left; }
    if (dy < up) { sy += up - dy; h -= up - dy; dy = up; }
    w = std::min({w, width - sx, right - dx});
    h = std::min({h, int64_t{top} + rows - sy, bottom - dy});
    if (w < 1 || h < 1) return false;
    b = {static_cast<int32_t>(sy), static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(w),
         static_cast<int32_t>(h), static_cast<int32_t>(sx)};
    return true;
}

bool bandEmpty(const Mask& mask, int32_t top, int32_t rows) {
    const uint8_t* p = mask.row(top);
    return std::all_of(p, p + static_cast<size_t>(rows) * mask.bytesPerRow, [](uint8_t v) { return v == 0; });
}

void writeRow(const RowWriter& w, const uint8_t* maskRow, int32_t bit0, uint32_t pixel, uint8_t* dst, int32_t width) {
    const RowKernels& k = w.k;
    const PixelFormat format = w.format;
    const int bpp = w.bpp;
    const uint8_t* m = maskRow + (bit0 >> 3);
    int32_t x = 0;
    // Up to the next whole mask byte, and the tail, bit by bit.
    if (int32_t lead = bit0 & 7) {
        int32_t n = std::min(width, 8 - lead);
        k.stencil(format, m, lead, pixel, dst, n);
        x = n;
        ++m;
    }
    const int32_t wholeEnd = x + (width - x) / 8 * 8;
#if LV_HAVE_AVX2_STENCIL
    if (w.avx2) {
        stencilBytesAvx2(m, pixel, dst + static_cast<size_t>(x) * bpp, (wholeEnd - x) / 8);
        m += (wholeEnd - x) / 8;
        x = wholeEnd;
        // The tail in one masked store: lanes past the row are masked off,
        // and a masked-off lane is neither written nor checked for access.
        if (x < width) {
            const uint8_t bits = static_cast<uint8_t>(*m & (0xFF << (8 - (width - x))));
            if (bits) stencilEight(bits, pixel, dst + static_cast<size_t>(x) * bpp);
        }
        return;
    }
#endif
    const uint8_t* const mEnd = m + (wholeEnd - x) / 8;
    while (m < mEnd) {
        const uint8_t bits = *m;
        if (bits == 0) {
            ++m, x += 8;
        } else if (bits == 0xFF) {
            const uint8_t* run = m + 1;
            while (run < mEnd && *run == 0xFF) ++run;
            const int32_t pixels = static_cast<int32_t>(run - m) * 8;
            k.fill(format, dst + static_cast<size_t>(x) * bpp, pixel, pixels);
            x += pixels, m = run;
        } else {
            // A shape's edge: without a branch per pixel, which a ragged
            // edge would mispredict.
            uint8_t* p = dst + static_cast<size_t>(x) * bpp;
            if (bpp == 4) {
                for (int i = 0; i < 8; ++i) {
                    const uint32_t keep = ((bits >> (7 - i)) & 1u) - 1u;  // all ones where clear
                    uint32_t old;
                    std::memcpy(&old, p + i * 4, 4);
                    const uint32_t v = (old & keep) | (pixel & ~keep);
                    std::memcpy(p + i * 4, &v, 4);
                }
            } else {
                k.stencil(format, m, 0, pixel, p, 8);
            }
            ++m, x += 8;
        }
    }
    if (x < width) k.stencil(format, m, 0, pixel, dst + static_cast<size_t>(x) * bpp, width - x);
}

void stencilBand(const Mask& mask, const Band& b, Bitmap& target, uint32_t rgb) {
    ScopedLock lock(target);
    if (!lock.ok()) return;
    const PixelLock& l = lock.get();
    const uint32_t pixel = ColorToPixel(l.format, rgb);
    const RowWriter writer{kernelsFor(l.format), l.format, l.bytesPerPixel, useAvx2Stencil(l.format)};
    for (int32_t i = 0; i < b.height; ++i)
        writeRow(writer, mask.row(b.sy + i), b.sx, pixel, l.row(b.dy + i) + static_cast<size_t>(b.dx) * l.bytesPerPixel,
                 b.width);
}

}  // namespace

void stencilRowRuns(PixelFormat format, const uint8_t* maskRow, int32_t bit0, uint32_t pixel, uint8_t* dst,
                    int32_t width) {
    writeRow({kernelsFor(format), format, bytesPerPixel(format), useAvx2Stencil(format)}, maskRow, bit0, pixel, dst, width);
}

bool stencilSolidMask(OutputDevice& output, const Mask& mask, int32_t x, int32_t y, uint32_t rgb, int32_t bandRows) {
    OutputDevice& out = output;
    if (&out != currentOutput() || out.kind == OUTPUT_MASK || out.kind == OUTPUT_ALPHACHANNEL) return false;
    if (out.selectedMask || out.selectedAlpha || (out.clip && out.clip->shape)) return false;
    const bool isDisplay = out.kind == OUTPUT_DISPLAY;
    // The target SAFEBLT picks for a background blit.
    Bitmap* target = out.bitmap;
    bool buffered = false;
    if (isDisplay && !out.layersOn) target = out.backgroundBuffer, buffered = true;
    if (!target) return false;
    Bitmap* front = buffered && out.autoscale && out.frontBuffer ? out.frontBuffer : nullptr;
    // Sprites keep what lies under them: that needs SAFEBLT's own steps.
    if (blitHooks().spriteOverlaps) {
        for (int32_t top = 0; top < mask.height; top += bandRows) {
            const int32_t rows = std::min(bandRows, mask.height - top);
            Band b;
            if (!bandEmpty(mask, top, rows) && clipBand(out, x, y, top, mask.width, rows, b) &&
                blitHooks().spriteOverlaps(out, nullptr, b.edges()))
                return false;
        }
    }
    for (int32_t top = 0; top < mask.height; top += bandRows) {
        const int32_t rows = std::min(bandRows, mask.height - top);
        Band b;
        if (bandEmpty(mask, top, rows) || !clipBand(out, x, y, top, mask.width, rows, b)) continue;
        stencilBand(mask, b, *target, rgb);
        if (front) stencilBand(mask, b, *front, rgb);
        if (buffered && blitHooks().refresh) blitHooks().refresh(out, front ? *front : *target, b.edges());
    }
    return true;
}

}  // namespace gfx
