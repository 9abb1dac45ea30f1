// The cost of one autoscaled full display refresh (640x480 shown at
// 1920x1080 on the headless backend), beside pixman scaling the same
// picture with the same filter, in milliseconds per refresh.
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "bench/gfx/bench_timing.h"
#include "display/display.h"
#include "display/display_hooks.h"
#include "display/display_window.h"
#include "graphics/blit.h"
#include "platform/backend.h"
#include "platform/null/null_backend.h"

namespace {

using bench::bestMillis;

// Opens a fresh autoscaled display on the headless backend, fills its front bitmap and times
// whole-window refreshes, then times pixman scaling the same pixels with the matching filter. It
// prints one table row and frees the display, so the next filter starts from a clean state. main
// has to select the backend and install the blit hooks before calling it.
void row(bool smooth) {
    platform::nullWindows().reset();
    platform::nullWindows().setScreen(1920, 1080, 60);
    disp::DisplaySettings s;
    s.width = 640;
    s.height = 480;
    s.flags = disp::DISP_AUTOSCALE | (smooth ? uint32_t{disp::DISP_SMOOTHSCALE} : 0u);
    s.scaleWidth = 1920;
    s.scaleHeight = 1080;
    disp::Display* d = nullptr;
    // Either call reports failure with a nonzero result, and openDisplay only runs once
    // createDisplay has succeeded.
    if (disp::createDisplay({1, false}, s, d) || disp::openDisplay(*d, true)) {
        std::printf("display did not open\n");
        return;
    }
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            reinterpret_cast<uint32_t*>(d->front->row(y))[x] = static_cast<uint32_t>(x * 0x10101 ^ y * 0x1F3);
    double ours = bestMillis([&] { disp::refreshWholeWindow(*d); });

    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, 640, 480, reinterpret_cast<uint32_t*>(d->front->pixels),
                                                   static_cast<int>(d->front->rowBytes()));
    // With no pixels given, pixman allocates the target itself and frees it with the image.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1920, 1080, nullptr, 0);
    pixman_transform_t t;
    // The transform maps target positions back to the source, so enlarging needs factors below 1:
    // 640 / 1920 is one third.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(640.0 / 1920), pixman_double_to_fixed(480.0 / 1080));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    double reference = bestMillis([&] {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 1920, 1080);
    });
    // src views the display's front bitmap, so it is released before the displays are freed.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    // The closing 4 is the fixed text of the goal column.
    std::printf("| autoscaled refresh 640x480 -> 1920x1080 | %s | %.2f | %.2f (scale only) | 4 |\n",
                smooth ? "smooth" : "nearest", ours, reference);
    disp::freeAllDisplays();
}

}  // namespace

int main() {
    platform::selectBackend("null");
    disp::installBlitHooks();
    std::printf("| measure | filter | ours ms | pixman ms | goal ms |\n|---|---|---:|---:|---:|\n");
    row(false);
    row(true);
    return 0;
}
