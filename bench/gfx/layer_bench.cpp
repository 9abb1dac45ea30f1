// Layer redraw on a 640x480 display on the headless backend: one frame that
// moves one 64x64 layer over 100 static layers (compose the union of old and
// new box and show it), and a full recomposition of the 100 layers; beside
// pixman composing the same layers over the same rectangles (no window copy).
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/gfx/bench_timing.h"
#include "display/display.h"
#include "display/display_hooks.h"
#include "display/layer.h"
#include "display/layer_redraw.h"
#include "display/layers_library.h"
#include "graphics/blit.h"
#include "graphics/brush.h"
#include "platform/backend.h"
#include "platform/null/null_backend.h"

namespace {

using bench::bestMillis;

// Times how fast one moving layer is redrawn over static ones and how fast the whole display is
// recomposed, then times pixman on the same pictures. makeScene puts 101 layers on the display's
// stack and keeps for each, at the same index, its brush, a premultiplied pixman copy and its
// placed box, which pixmanCompose reads later. The main function moves the layer at the back of
// the stack a few pixels per call and prints both sides as a table. The brushes must outlive the
// stack, because the layers point into them.
constexpr int kLayers = 100, kSide = 64, kWidth = 640, kHeight = 480;

struct Scene {
    std::vector<std::unique_ptr<gfx::Brush>> brushes;
    std::vector<pixman_image_t*> images;  // the same pictures for pixman
    std::vector<disp::Rect> places;
};

// Half the layers carry an alpha channel (a radial fade), half are opaque.
void makeScene(disp::Display& d, Scene& scene) {
    disp::LayerStack& stack = disp::displayStack(d);
    uint32_t seed = 12345;
    // Bits 8 to 23 are taken because the lowest bits of such a generator repeat after a few steps.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    // One round more than kLayers: the extra layer is the one that moves.
    for (int i = 0; i <= kLayers; ++i) {
        auto b = std::make_unique<gfx::Brush>();
        gfx::makeBrush(*b, kSide, kSide);
        gfx::fillBitmap(*b->bitmap, 0x102030u * (i + 1) & 0xFFFFFF);
        if (i % 2) {
            b->alpha = gfx::AllocAlphaChannel(kSide, kSide, false);
            // Alpha falls by 4 per pixel of the larger axis distance from (32, 32): 255 there, 127
            // in row or column 0, so no pixel is fully transparent.
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    b->alpha->row(y)[x] = static_cast<uint8_t>(std::max(0, 255 - 4 * std::max(std::abs(x - 32), std::abs(y - 32))));
        }
        b->header.type = fw::OT_BRUSH;
        // The layer keeps a raw pointer into the brush. Moving the unique_ptr into the scene later
        // leaves the brush at the same address.
        b->header.handle = b.get();
        auto l = std::make_unique<disp::Layer>();
        l->source = &b->header;
        // x stays in 0..575 and y in 0..415, so the whole box lies on the display.
        l->state.x = static_cast<int32_t>(next() % (kWidth - kSide));
        l->state.y = static_cast<int32_t>(next() % (kHeight - kSide));
        disp::placeLayer(stack, *l);
        // Must be read before the layer is moved into the stack, which leaves l null.
        scene.places.push_back(l->state.placed);
        int32_t err;
        disp::insertLayer(stack, std::move(l), 0, err);
        // pixman sees premultiplied ARGB.
        pixman_image_t* img = pixman_image_create_bits(i % 2 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kSide, kSide, nullptr, 0);
        auto* px = pixman_image_get_data(img);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint32_t c = gfx::readPixelColor(*b->bitmap, x, y), a = b->alpha ? b->alpha->row(y)[x] : 255;
                // Colour 0x204060 under alpha 127 gives 15, 31 and 47, so the stored pixel is
                // 0x7F0F1F2F.
                uint32_t r = ((c >> 16) & 255) * a / 255, g = ((c >> 8) & 255) * a / 255, bl = (c & 255) * a / 255;
                px[y * kSide + x] = a << 24 | r << 16 | g << 8 | bl;
            }
        scene.images.push_back(img);
        scene.brushes.push_back(std::move(b));
    }
}

// What pixman needs for the same rectangle: the background, then every layer that meets it.
void pixmanCompose(const Scene& scene, pixman_image_t* back, pixman_image_t* dst, const disp::Rect& r) {
    pixman_image_composite32(PIXMAN_OP_SRC, back, nullptr, dst, r.x, r.y, 0, 0, r.x, r.y, r.width, r.height);
    for (size_t i = 0; i < scene.images.size(); ++i) {
        // A layer at x 90 against a rectangle from x 100, 67 wide, is drawn from its column 10, 54
        // pixels wide.
        disp::Rect a = disp::intersect(scene.places[i], r);
        if (a.empty()) continue;
        pixman_image_composite32(PIXMAN_OP_OVER, scene.images[i], nullptr, dst, a.x - scene.places[i].x,
                                 a.y - scene.places[i].y, 0, 0, a.x, a.y, a.width, a.height);
    }
}

}  // namespace

int main() {
    platform::selectBackend("null");
    disp::installBlitHooks();
    disp::installLayerHooks();
    disp::DisplaySettings s;
    s.width = kWidth;
    s.height = kHeight;
    s.fill.color = 0x336699;
    s.flags = disp::DISP_LAYERS;
    disp::Display* d = nullptr;
    // Non-zero means failure. The display is opened only after its creation returned 0.
    if (disp::createDisplay({1, false}, s, d) || disp::openDisplay(*d, true)) {
        std::printf("display did not open\n");
        return 1;
    }
    Scene scene;
    makeScene(*d, scene);
    disp::LayerStack& stack = disp::displayStack(*d);
    disp::Layer& mover = *stack.layers.back();
    int step = 0;
    disp::Rect moved{};
    // Static, so that the observer can reach them without capturing anything.
    static int64_t composed = 0, redraws = 0;
    disp::setRedrawObserver([](int32_t, int32_t, int32_t w, int32_t h) { composed += int64_t{w} * h, ++redraws; });
    double frame = bestMillis([&] {
        // Taken before the position changes, since the old box has to be repainted too.
        disp::Rect before = disp::boundingBox(mover);
        // Each call goes 3 right and 2 down, so the union is normally 67x66. When x wraps, say
        // from 559 to 18, the union is 605 wide, which raises the average.
        mover.state.x = 16 + (step * 3) % (kWidth - kSide - 32);
        mover.state.y = 16 + (step * 2) % (kHeight - kSide - 32);
        ++step;
        mover.state.placed.x = mover.state.x;
        mover.state.placed.y = mover.state.y;
        moved = disp::unite(before, disp::boundingBox(mover));
        disp::invalidateLayers(*d, moved);
    });
    const double perFrame = redraws ? double(composed) / redraws : 0;
    disp::setRedrawObserver(nullptr);
    double full = bestMillis([&] { disp::recomposeDisplay(*d); });

    pixman_image_t* back = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, nullptr, 0);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, nullptr, 0);
    // The union of one ordinary step, 4422 pixels, at a fixed place.
    disp::Rect frameRect{100, 100, kSide + 3, kSide + 2};
    double pixFrame = bestMillis([&] { pixmanCompose(scene, back, dst, frameRect); });
    double pixFull = bestMillis([&] { pixmanCompose(scene, back, dst, {0, 0, kWidth, kHeight}); });
    std::printf("| measure | ours ms | pixman ms (compose only) | goal ms |\n|---|---:|---:|---:|\n");
    std::printf("| one frame: a 64x64 layer moves over 100 layers, 640x480 | %.3f | %.3f | 1 |\n", frame, pixFrame);
    std::printf("| full recomposition of 100 64x64 layers, 640x480 | %.3f | %.3f | 8 |\n", full, pixFull);
    std::printf("\nThe moving frame composed %.0f pixels per frame (the union of the old and new box).\n", perFrame);
    for (pixman_image_t* i : scene.images) pixman_image_unref(i);
    pixman_image_unref(back);
    pixman_image_unref(dst);
    // The stacks go while the scene still owns the brushes their layers point to.
    disp::dropAllStacks();
    disp::freeAllDisplays();
    return 0;
}
