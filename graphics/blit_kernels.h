// Row kernels of the blit primitives, chosen from a table by pixel format:
// one plain reference set (per pixel, through ColorToPixel and PixelToColor)
// and one fast set per format. The fast set must equal the reference bit for
// bit; blit_kernels_test.cpp compares them.
#pragma once

#include <cstdint>

#include "graphics/pixel_format.h"

namespace gfx {

// Alpha of one pixel over another, per colour channel of 8 bits:
// a = 0 keeps d, a = 255 takes the whole source pixel, otherwise
// d' = d + (((s - d) × a) >> 8) with an arithmetic shift, and the A byte of
// 32-bit formats becomes 0.
inline int32_t blendChannel(int32_t s, int32_t d, int32_t a) { return (d + (((s - d) * a) >> 8)) & 0xFF; }

// One row of BLTALPHACHANNEL: coverage bytes (or 16-bit words whose low
// byte counts, mode 3), a solid colour pixel or a second source row, the
// destination row and, for modes 2 and 3, the destination's alpha row.
struct CoverageRow {
    const uint8_t* coverage = nullptr;
    bool words = false;
    uint32_t pixel = 0;
    const uint8_t* source = nullptr;  // second source row; null: the solid colour
    uint8_t* dst = nullptr;
    uint8_t* dstAlpha = nullptr;
    int32_t width = 0;
    int32_t mode = 1;
    int32_t k = 255;
};

struct RowKernels {
    void (*copy)(PixelFormat f, const uint8_t* src, uint8_t* dst, int32_t w);
    // Mask bits start at bit index bit0 of maskRow (msb first).
    void (*mask)(PixelFormat f, const uint8_t* src, const uint8_t* maskRow, int32_t bit0, uint8_t* dst, int32_t w);
    void (*alpha)(PixelFormat f, const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t w);
    void (*fill)(PixelFormat f, uint8_t* dst, uint32_t pixel, int32_t w);
    void (*stencil)(PixelFormat f, const uint8_t* maskRow, int32_t bit0, uint32_t pixel, uint8_t* dst, int32_t w);
    void (*coverage)(PixelFormat f, const CoverageRow& row);
};

// Instruction sets with kernels of their own; the best one the processor
// has is chosen once.
enum class KernelIsa { Baseline, Avx2 };
bool isaSupported(KernelIsa isa);

const RowKernels& referenceKernels();
const RowKernels& fastKernels(PixelFormat format);
const RowKernels& fastKernels(PixelFormat format, KernelIsa isa);

// The primitives take their kernels from here: the fast table, unless a
// test asks for the reference.
const RowKernels& kernelsFor(PixelFormat format);
void useReferenceKernels(bool on);

// The new alpha-plane byte of BLTALPHACHANNEL modes 2 and 3.
inline uint8_t coverageAlpha(int32_t c, int32_t old, int32_t k) {
    if (old == 0) return static_cast<uint8_t>((c * k) / 255);
    return static_cast<uint8_t>((((((c - old) * c) >> 8) + old) * k) / 255);
}

// Coverage → blend alpha for a mode: mode 4 scales 0..64 (64 and above
// set the pixel); mode 0 sets wherever there is coverage.
inline int32_t coverageToAlpha(int32_t mode, int32_t c) {
    if (mode == 4) return c >= 64 ? 255 : c * 4;
    if (mode == 0) return c ? 255 : 0;
    return c;
}

}  // namespace gfx
