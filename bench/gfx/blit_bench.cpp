// Blit throughput of our kernels beside pixman and memcpy, in megapixels per
// second, for the 4-byte 0xAARRGGBB format (pixman's a8r8g8b8).
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "graphics/blit.h"
#include "bench/gfx/bench_timing.h"
#include "graphics/blit_kernels.h"

namespace {

using bench::rate;

// The contenders take turns in short stretches; the best stretch of each counts.
std::vector<double> race(int64_t pixelsPerCall, const std::vector<std::function<void()>>& contenders) {
    // Eight rounds of 0.05 s for three contenders make at least 1.2 s for each printed row.
    return bench::race(pixelsPerCall, contenders, 8, 0.05);
}

// Alpha shapes: every pixel partial (the worst case), or a soft-edged
// ellipse (a typical antialiased brush: mostly 0 and 255).
enum class Shape { Partial, Ellipse, Checker };

uint8_t alphaAt(Shape shape, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The remainder is 0 to 253, so alpha runs from 1 to 254 and no pixel is fully clear or fully
    // opaque.
    if (shape == Shape::Partial) return static_cast<uint8_t>(1 + (x * 7 + y * 13) % 254);
    // Cells are 3 pixels wide and 2 high, so a row switches between copying and skipping every
    // third pixel.
    if (shape == Shape::Checker) return ((x / 3 + y / 2) % 2) ? 255 : 0;
    // Scales the offsets from the centre so that the ellipse touching the bitmap's edges lies at
    // distance 1.
    double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
    // Alpha reaches 255 once edge is 1, at distance 0.975. The soft band is thus the outer 2.5% of
    // the radius: 8 pixels at the sides and 6 at the top of a 640x480 bitmap. Outside the ellipse
    // edge is negative and clamps to 0.
    double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * 40.0;  // a few pixels of soft edge
    return static_cast<uint8_t>(std::clamp(edge * 255.0, 0.0, 255.0));
}

// One set of test pixels in the forms both sides need. The pixman images only point into the
// bitmaps and vectors held here, so those buffers must keep their address and outlive the images.
struct Planes {
    std::unique_ptr<gfx::Bitmap> src, dst;
    std::unique_ptr<gfx::Mask> mask;
    std::unique_ptr<gfx::AlphaChannel> alpha;
    // pixman's views: the same source pixels (premultiplied where alpha is
    // meant), a1 and a8 masks of the same shape.
    std::vector<uint32_t> premultiplied;
    // One bit per pixel, each row padded to whole 32-bit words.
    std::vector<uint32_t> a1Bits;
    // Views src with its top byte ignored, for the plain and the masked copies.
    pixman_image_t* pSrcOpaque = nullptr;
    // Views premultiplied, since OVER expects colours already multiplied by their alpha.
    pixman_image_t* pSrcAlpha = nullptr;
    // Views dst itself, so both sides write to the same memory.
    pixman_image_t* pDst = nullptr;
    pixman_image_t* pMaskA1 = nullptr;

    // The destructor body runs before the members are destroyed, so the images go while their
    // pixels still exist. The null test covers a set that was only partly built.
    ~Planes() {
        for (pixman_image_t* i : {pSrcOpaque, pSrcAlpha, pDst, pMaskA1})
            if (i) pixman_image_unref(i);
    }
};

// Fills every plane from one pass over the pixels, so that source, mask and alpha describe the
// same shape for both sides. The pixman images come last, when the vectors have their final size.
std::unique_ptr<Planes> makePlanes(int32_t w, int32_t h, Shape shape) {
    auto p = std::make_unique<Planes>();
    p->src = gfx::AllocBitmap(w, h, gfx::PF_ARGB32);
    p->dst = gfx::AllocBitmap(w, h, gfx::PF_ARGB32);
    p->mask = gfx::AllocMask(w, h, true);
    p->alpha = gfx::AllocAlphaChannel(w, h, true);
    // The fixed seed gives every shape and every run of the same size the same colours.
    std::mt19937 rng(7);
    // Rounds up to whole words: 640 pixels take 20 words, 641 would take 21.
    const int32_t a1Stride = (w + 31) / 32;
    // Starts with all bits clear, because the loop only ever sets bits.
    p->a1Bits.assign(static_cast<size_t>(a1Stride) * h, 0);
    p->premultiplied.resize(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The top byte stays zero: our side takes alpha from the separate plane, and pixman's
            // view of src ignores that byte.
            uint32_t colour = rng() & 0xFFFFFF;
            uint8_t a = alphaAt(shape, x, y, w, h);
            std::memcpy(p->src->row(y) + 4 * x, &colour, 4);
            uint32_t background = 0x00406080;
            std::memcpy(p->dst->row(y) + 4 * x, &background, 4);
            p->alpha->row(y)[x] = a;
            // Only full alpha sets a mask bit, so the ellipse's soft edge counts as transparent in
            // the masked copy. Both masks are set together and cover the same pixels.
            if (a == 255) {
                p->mask->setBit(x, y, true);
                // a1 bits in pixman are in native 32-bit words, lowest bit first on little-endian.
                p->a1Bits[static_cast<size_t>(y) * a1Stride + x / 32] |= 1u << (x % 32);
            }
            // Premultiplies with truncation: a channel of 200 at alpha 128 becomes 25600 / 255 =
            // 100.
            uint32_t r = ((colour >> 16) & 0xFF) * a / 255, g = ((colour >> 8) & 0xFF) * a / 255, b = (colour & 0xFF) * a / 255;
            p->premultiplied[static_cast<size_t>(y) * w + x] = uint32_t{a} << 24 | r << 16 | g << 8 | b;
        }
    p->pSrcOpaque = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, reinterpret_cast<uint32_t*>(p->src->pixels),
                                             static_cast<int>(p->src->rowBytes()));
    p->pSrcAlpha = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, p->premultiplied.data(), w * 4);
    p->pDst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(p->dst->pixels),
                                       static_cast<int>(p->dst->rowBytes()));
    // pixman takes strides in bytes, hence four times the word count.
    p->pMaskA1 = pixman_image_create_bits(PIXMAN_a1, w, h, p->a1Bits.data(), a1Stride * 4);
    return p;
}

struct Row {
    const char* operation;
    const char* pixmanOp;
    double ours, pixman, memcpyRate;
};

// The ratios are our rate over the other, so above 1 means ours is faster: 3000 against 1500
// prints 2.00. The column order must match the heading that main prints.
void printRow(int32_t w, int32_t h, const Row& r) {
    std::printf("| %dx%d | %-32s | %8.0f | %-26s | %8.0f | %8.0f | %6.2f | %6.2f |\n", w, h, r.operation, r.ours,
                r.pixmanOp, r.pixman, r.memcpyRate, r.ours / r.pixman, r.ours / r.memcpyRate);
}

// Each block builds fresh planes and races three contenders in a fixed order, ours, pixman,
// memcpy, which is the order in which r is read. Nothing resets dst between calls, so blends keep
// working on earlier results.
void benchSize(int32_t w, int32_t h) {
    const int64_t pixels = int64_t{w} * h;
    // Both vectors are written when constructed, so their pages are already mapped before memcpy
    // is timed. It moves four bytes per pixel, the size of one source plane.
    std::vector<uint8_t> from(static_cast<size_t>(pixels) * 4, 1), to(static_cast<size_t>(pixels) * 4);
    auto copyBytes = [&] { std::memcpy(to.data(), from.data(), from.size()); };

    {
        auto p = makePlanes(w, h, Shape::Ellipse);
        auto r = race(pixels, {[&] { gfx::BLTBITMAP(p->src.get(), 0, 0, p->dst.get(), 0, 0, w, h); },
                               [&] {
                                   pixman_image_composite32(PIXMAN_OP_SRC, p->pSrcOpaque, nullptr, p->pDst, 0, 0, 0, 0,
                                                            0, 0, w, h);
                               },
                               copyBytes});
        printRow(w, h, {"copy (BLTBITMAP)", "SRC", r[0], r[1], r[2]});
    }
    for (auto [shape, name] : {std::pair{Shape::Checker, "masked copy, 3x2 checker"},
                               std::pair{Shape::Ellipse, "transparent-colour copy (ellipse)"}}) {
        auto p = makePlanes(w, h, shape);
        auto r = race(pixels, {[&] { gfx::BLTMASK(p->src.get(), 0, 0, p->mask.get(), p->dst.get(), 0, 0, w, h); },
                               [&] {
                                   // The opaque source with a one-bit mask turns OVER into a copy
                                   // where the bit is set and leaves dst alone elsewhere, which
                                   // matches a masked copy.
                                   pixman_image_composite32(PIXMAN_OP_OVER, p->pSrcOpaque, p->pMaskA1, p->pDst, 0, 0, 0,
                                                            0, 0, 0, w, h);
                               },
                               copyBytes});
        printRow(w, h, {name, "OVER x8r8g8b8 + a1 mask", r[0], r[1], r[2]});
    }
    for (auto [shape, name] : {std::pair{Shape::Partial, "alpha, every pixel partial"},
                               std::pair{Shape::Ellipse, "alpha, soft-edged ellipse"}}) {
        auto p = makePlanes(w, h, shape);
        auto r = race(pixels, {[&] { gfx::BLTALPHABITMAP(p->src.get(), 0, 0, p->alpha.get(), p->dst.get(), 0, 0, w, h); },
                               [&] {
                                   // pixman reads one premultiplied plane with alpha in each
                                   // pixel, while our call reads straight colours and a separate
                                   // alpha plane.
                                   pixman_image_composite32(PIXMAN_OP_OVER, p->pSrcAlpha, nullptr, p->pDst, 0, 0, 0, 0,
                                                            0, 0, w, h);
                               },
                               copyBytes});
        printRow(w, h, {name, "OVER a8r8g8b8", r[0], r[1], r[2]});
    }
    // What processors without AVX2 get: the SSE2 rows, called directly.
    const gfx::RowKernels& baseline = gfx::fastKernels(gfx::PF_ARGB32, gfx::KernelIsa::Baseline);
    for (auto [shape, name] : {std::pair{Shape::Partial, "alpha, every pixel partial, SSE2"},
                               std::pair{Shape::Ellipse, "alpha, soft-edged ellipse, SSE2"}}) {
        auto p = makePlanes(w, h, shape);
        auto r = race(pixels, {[&] {
                                   // The kernel handles one row of w pixels per call, so the bench
                                   // steps through the rows itself instead of going through
                                   // BLTALPHABITMAP.
                                   for (int32_t y = 0; y < h; ++y)
                                       baseline.alpha(gfx::PF_ARGB32, p->src->row(y), p->alpha->row(y), p->dst->row(y), w);
                               },
                               [&] {
                                   pixman_image_composite32(PIXMAN_OP_OVER, p->pSrcAlpha, nullptr, p->pDst, 0, 0, 0, 0,
                                                            0, 0, w, h);
                               },
                               copyBytes});
        printRow(w, h, {name, "OVER a8r8g8b8", r[0], r[1], r[2]});
    }
}

}  // namespace

int main() {
    std::printf("| size | operation | ours Mpx/s | pixman | pixman Mpx/s | memcpy Mpx/s | ours/pixman | ours/memcpy |\n");
    std::printf("|---|---|---:|---|---:|---:|---:|---:|\n");
    // One plane is about 1.2 MB at this size and 8.3 MB at the next, so the two runs load the
    // caches differently.
    benchSize(640, 480);
    benchSize(1920, 1080);
    return 0;
}
