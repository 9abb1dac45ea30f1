// The reference row kernels: one plain per-pixel path for every format,
// kept simple so that the fast kernels can be checked against it.
#include "graphics/blit_kernels.h"

namespace gfx {
namespace {

// At alpha 0 or 255 the stored pixel comes back as it is, so a full copy or a skip loses nothing
// to the conversion. In between, the three channels are blended one by one as 24-bit colour.
uint32_t blendPixel(PixelFormat f, uint32_t s, uint32_t d, int32_t a) {
    if (a == 0) return d;
    if (a == 255) return s;
    uint32_t sc = PixelToColor(f, s), dc = PixelToColor(f, d);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int32_t ch = blendChannel(static_cast<int32_t>((sc >> shift) & 0xFF), static_cast<int32_t>((dc >> shift) & 0xFF), a);
        out |= static_cast<uint32_t>(ch) << shift;
    }
    return ColorToPixel(f, out);
}

// The leftmost pixel is the top bit of a byte: bit 10 is in byte 1 under a shift of 7 − 2 = 5.
bool maskBit(const uint8_t* row, int32_t bit) { return (row[bit >> 3] >> (7 - (bit & 7))) & 1; }

void copyRow(PixelFormat f, const uint8_t* src, uint8_t* dst, int32_t w) {
    int bpp = bytesPerPixel(f);
    for (int32_t x = 0; x < w; ++x) storePixel(dst + x * bpp, bpp, loadPixel(src + x * bpp, bpp));
}

// bit0 is the bit of the mask row that belongs to pixel 0, so a blit can start in the middle of a
// mask byte. Pixels under clear bits are not written.
void maskRow(PixelFormat f, const uint8_t* src, const uint8_t* mask, int32_t bit0, uint8_t* dst, int32_t w) {
    int bpp = bytesPerPixel(f);
    for (int32_t x = 0; x < w; ++x)
        if (maskBit(mask, bit0 + x)) storePixel(dst + x * bpp, bpp, loadPixel(src + x * bpp, bpp));
}

void alphaRow(PixelFormat f, const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t w) {
    int bpp = bytesPerPixel(f);
    for (int32_t x = 0; x < w; ++x) {
        uint32_t d = loadPixel(dst + x * bpp, bpp);
        storePixel(dst + x * bpp, bpp, blendPixel(f, loadPixel(src + x * bpp, bpp), d, alpha[x]));
    }
}

void fillRow(PixelFormat f, uint8_t* dst, uint32_t pixel, int32_t w) {
    int bpp = bytesPerPixel(f);
    for (int32_t x = 0; x < w; ++x) storePixel(dst + x * bpp, bpp, pixel);
}

void stencilRow(PixelFormat f, const uint8_t* mask, int32_t bit0, uint32_t pixel, uint8_t* dst, int32_t w) {
    int bpp = bytesPerPixel(f);
    for (int32_t x = 0; x < w; ++x)
        if (maskBit(mask, bit0 + x)) storePixel(dst + x * bpp, bpp, pixel);
}

void coverageRow(PixelFormat f, const CoverageRow& r) {
    int bpp = bytesPerPixel(f);
    for (int32_t x = 0; x < r.width; ++x) {
        int32_t c = r.words ? (r.coverage[2 * x] | r.coverage[2 * x + 1] << 8) & 0xFF : r.coverage[x];
        // Without a source row every pixel of the run takes the one colour in r.pixel, which must
        // already be in format f.
        uint32_t colour = r.source ? loadPixel(r.source + x * bpp, bpp) : r.pixel;
        uint8_t* p = r.dst + x * bpp;
        storePixel(p, bpp, blendPixel(f, colour, loadPixel(p, bpp), coverageToAlpha(r.mode, c)));
        // This does not depend on the coverage: at coverage 0 the colour stays, yet the alpha byte
        // is still recomputed with k.
        if ((r.mode == 2 || r.mode == 3) && r.dstAlpha) r.dstAlpha[x] = coverageAlpha(c, r.dstAlpha[x], r.k);
    }
}

// The entries are matched by position, so their order must follow the fields of RowKernels.
const RowKernels kReference = {copyRow, maskRow, alphaRow, fillRow, stencilRow, coverageRow};

}  // namespace

const RowKernels& referenceKernels() { return kReference; }

}  // namespace gfx
