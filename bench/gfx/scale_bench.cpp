// The scalers (nearest and bilinear) beside pixman's transformed composite
// with the same filters on the same sizes, and the Gaussian blur; megapixels
// per second of destination, 0xAARRGGBB pixels.
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/filter.h"
#include "bench/gfx/bench_timing.h"
#include "graphics/scale.h"

namespace {

using bench::rate;

// Turns in short stretches on the shared machine; the best stretch counts.
std::vector<double> race(int64_t pixelsPerCall, const std::vector<std::function<void()>>& contenders) {
    // The rates come back in the order of the contenders, which the callers rely on.
    return bench::race(pixelsPerCall, contenders, 6, 0.1);
}

std::unique_ptr<gfx::Bitmap> picture(int32_t w, int32_t h) {
    auto b = gfx::AllocBitmap(w, h, gfx::PF_ARGB32);
    // The shift binds tighter than the OR, so the hash fills only the low 24 bits and alpha stays
    // 255: x 1, y 0 gives 0xFF538453.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            gfx::storePixel(b->row(y) + x * 4, 4, 0xFF000000u | static_cast<uint32_t>((x * 7) ^ (y * 13)) * 2654435761u >> 8);
    return b;
}

// Shares the bitmap's memory without owning it, so the bitmap must outlive the image. The x8
// format makes pixman ignore the top byte and treat the pixels as opaque.
pixman_image_t* wrap(gfx::Bitmap& b) {
    return pixman_image_create_bits(PIXMAN_x8r8g8b8, b.width, b.height, reinterpret_cast<uint32_t*>(b.pixels),
                                    static_cast<int>(b.rowBytes()));
}

void scaleRow(int32_t sw, int32_t sh, int32_t dw, int32_t dh, bool smooth) {
    auto src = picture(sw, sh);
    auto dst = gfx::AllocBitmap(dw, dh, gfx::PF_ARGB32);
    pixman_image_t* ps = wrap(*src);
    pixman_image_t* pd = wrap(*dst);
    pixman_transform_t t;
    // The transform maps destination to source, hence source over destination: 640 to 1920 is a
    // factor of one third, 21845 in 16.16 fixed point.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(sw) / dw),
                                pixman_double_to_fixed(static_cast<double>(sh) / dh));
    pixman_image_set_transform(ps, &t);
    pixman_image_set_filter(ps, smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    // Bilinear samples at the border reach outside the source. Repeating the edge pixels keeps
    // them from blending with transparent black.
    pixman_image_set_repeat(ps, PIXMAN_REPEAT_PAD);
    auto r = race(int64_t{dw} * dh,
                  {[&] { smooth ? gfx::scaleBilinearInto(*src, *dst) : gfx::scaleNearestInto(*src, *dst); },
                   [&] { pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, dw, dh); }});
    // 1920x1080 is 2.0736 megapixels, so a rate of 1000 Mpx/s prints as 2.07 ms.
    const double mpx = static_cast<double>(dw) * dh / 1e6;  // per call, for the time of one scale
    std::printf("| %dx%d -> %dx%d | %-8s | %8.0f | %8.0f | %5.2f | %6.2f |\n", sw, sh, dw, dh, smooth ? "bilinear" : "nearest",
                r[0], r[1], r[0] / r[1], mpx / r[0] * 1e3);
    pixman_image_unref(ps);
    pixman_image_unref(pd);
}

}  // namespace

int main() {
    std::printf("| size | filter | ours Mpx/s | pixman Mpx/s | ours/pixman | ours ms |\n|---|---|---:|---:|---:|---:|\n");
    for (bool smooth : {false, true}) {
        scaleRow(640, 480, 1920, 1080, smooth);
        scaleRow(1920, 1080, 640, 480, smooth);
    }
    std::printf("\n| size | blur | ours Mpx/s |\n|---|---|---:|\n");
    // The radius is three sigma, 3 and 9 here, and each sigma starts from a newly made picture.
    for (double sigma : {1.0, 3.0}) {
        auto b = picture(640, 480);
        auto r = race(640 * 480, {[&] { gfx::blurBitmap(*b, 3 * sigma, sigma); }});
        std::printf("| 640x480 | radius %.0f sigma %.0f | %8.1f |\n", 3 * sigma, sigma, r[0]);
    }
    return 0;
}
