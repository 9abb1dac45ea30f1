// Oil paint: the most frequent luminance of each window, with a histogram
// that slides along the row instead of being rebuilt per pixel.
#include <algorithm>
#include <cstring>

#include "graphics/filter.h"
#include "graphics/transform_planes.h"

namespace gfx {
namespace {

int32_t clampIndex(int64_t i, int32_t n) { return static_cast<int32_t>(i < 0 ? 0 : i >= n ? n - 1 : i); }

// The scan that counts the window row by row keeps the pixel at which the
// running maximum last rose: that is the last window pixel of whichever
// most-frequent level completes its count first. Walking the window
// backwards, it is the pixel where the last of the tied levels is met.
template <int B>
void oilKernel(const PixelLock& p, const uint8_t* copy, const uint8_t* luma, int32_t W) {
    const int32_t w = p.width, h = p.height, half = W / 2;
    const size_t rowBytes = static_cast<size_t>(w) * B;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t hist[256] = {};
        for (int32_t v = -half; v <= half; ++v) {
            const uint8_t* lr = luma + static_cast<size_t>(clampIndex(int64_t{y} + v, h)) * w;
            for (int32_t u = -half; u <= half; ++u) ++hist[lr[clampIndex(u, w)]];
        }
        uint8_t* out = p.row(y);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t best = 0;
            int32_t tied = 0;
            for (int32_t l = 0; l < 256; ++l) {
                if (hist[l] > best) { best = hist[l]; tied = 1; }
                else if (hist[l] == best) ++tied;
            }
            bool seen[256] = {};
            int32_t found = 0, px = x, py = y;
            for (int32_t v = half; v >= -half && found < tied; --v) {
                int32_t sy = clampIndex(int64_t{y} + v, h);
                const uint8_t* lr = luma + static_cast<size_t>(sy) * w;
                for (int32_t u = half; u >= -half; --u) {
                    int32_t sx = clampIndex(int64_t{x} + u, w);
                    uint8_t l = lr[sx];
                    if (hist[l] != best || seen[l]) continue;
                    seen[l] = true;
                    if (++found == tied) { px = sx; py = sy; break; }
                }
            }
            std::memcpy(out + x * B, copy + static_cast<size_t>(py) * rowBytes + static_cast<size_t>(px) * B, B);
            for (int32_t v = -half; v <= half; ++v) {
                const uint8_t* lr = luma + static_cast<size_t>(clampIndex(int64_t{y} + v, h)) * w;
                --hist[lr[clampIndex(int64_t{x} - half, w)]];
                ++hist[lr[clampIndex(int64_t{x} + half + 1, w)]];
            }
        }
    }
}

}  // namespace

int32_t oilPaintBitmap(Bitmap& bitmap, double radius) {
    if (!(radius > 0)) radius = 0;
    int64_t width = kernelWidth2D(radius, 0.5, std::max(bitmap.width, bitmap.height));
    if (width % 2 == 0 || width > bitmap.width || width > bitmap.height) return ERR_NONE;
    ScopedLock lock(bitmap);
    if (!lock.ok()) return ERR_LOCKBMAP;
    const PixelLock& p = lock.get();
    const int32_t B = p.bytesPerPixel;
    const uint64_t pixels = static_cast<uint64_t>(p.width) * static_cast<uint64_t>(p.height);
    ScratchBytes copy(pixels * static_cast<uint64_t>(B)), luma(pixels);
    if (!copy || !luma) return ERR_MEM;
    ChannelCodec codec(p.format);
    for (int32_t y = 0; y < p.height; ++y) {
        std::memcpy(copy.data() + static_cast<size_t>(y) * p.width * B, p.row(y), static_cast<size_t>(p.width) * B);
        for (int32_t x = 0; x < p.width; ++x) {
            int32_t r, g, b;
            codec.unpack(loadPixel(p.row(y) + x * B, B), r, g, b);
            luma.data()[static_cast<size_t>(y) * p.width + x] = static_cast<uint8_t>(lumaOf(r, g, b));
        }
    }
    withPixelSize(B, [&]<int N>() { oilKernel<N>(p, copy.data(), luma.data(), static_cast<int32_t>(width)); });
    return ERR_NONE;
}

}  // namespace gfx
