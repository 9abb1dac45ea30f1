// Span flood fill with an explicit work list.
#include "graphics/flood_fill.h"

#include <vector>

#include "graphics/transform_planes.h"

namespace gfx {
namespace {

// A run of row y between xl and xr whose neighbours in row y + dy are to be
// looked at.
struct Span {
    int32_t xl, xr, y, dy;
};

template <int B>
int32_t fillKernel(const PixelLock& p, int32_t x0, int32_t y0, uint32_t fill, const ChannelCodec& codec) {
    const uint32_t channels = codec.channelBits;
    auto key = [&](uint32_t v) { return (codec.swapped ? ChannelCodec::swap16(v) : v) & channels; };
    auto at = [&](int32_t x, int32_t y) { return p.row(y) + x * B; };
    const uint32_t target = key(loadPixel(at(x0, y0), B));
    if (key(fill) == target) return ERR_NONE;
    auto inside = [&](int32_t x, int32_t y) { return key(loadPixel(at(x, y), B)) == target; };
    auto paint = [&](int32_t x, int32_t y) {
        uint8_t* q = at(x, y);
        uint32_t old = loadPixel(q, B);
        uint32_t v = codec.swapped ? ChannelCodec::swap16(old) : old;
        v = (v & ~channels) | (key(fill));
        storePixel(q, B, codec.swapped ? ChannelCodec::swap16(v) : v);
    };
    // Every span is pushed by a painted run, so the list holds fewer entries
    // than there are pixels; the bound only guards against a fault.
    const size_t limit = static_cast<size_t>(p.width) * static_cast<size_t>(p.height) + 2;
    std::vector<Span> work;
    int32_t a = x0, b = x0;
    while (a > 0 && inside(a - 1, y0)) --a;
    while (b + 1 < p.width && inside(b + 1, y0)) ++b;
    for (int32_t x = a; x <= b; ++x) paint(x, y0);
    work.push_back({a, b, y0 + 1, 1});
    work.push_back({a, b, y0 - 1, -1});
    while (!work.empty()) {
        Span s = work.back();
        work.pop_back();
        if (s.y < 0 || s.y >= p.height) continue;
        int32_t x = s.xl;
        // Extend to the left of the span's start.
        if (inside(x, s.y)) {
            while (x > 0 && inside(x - 1, s.y)) --x;
        } else {
            while (x <= s.xr && !inside(x, s.y)) ++x;
            if (x > s.xr) continue;
        }
        while (x <= s.xr) {
            int32_t runStart = x;
            while (x < p.width && inside(x, s.y)) paint(x++, s.y);
            int32_t runEnd = x - 1;
            if (work.size() + 3 > limit) return ERR_MEM;
            work.push_back({runStart, runEnd, s.y + s.dy, s.dy});
            // The run may reach past the parent span: look back there too.
            if (runStart < s.xl - 1) work.push_back({runStart, s.xl - 2, s.y - s.dy, -s.dy});
            if (runEnd > s.xr + 1) work.push_back({s.xr + 2, runEnd, s.y - s.dy, -s.dy});
            while (x <= s.xr && !inside(x, s.y)) ++x;
        }
    }
    return ERR_NONE;
}

}  // namespace

int32_t floodFill(Bitmap& bitmap, int32_t x, int32_t y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return ERR_NONE;
    ScopedLock lock(bitmap);
    if (!lock.ok()) return ERR_LOCKBMAP;
    ChannelCodec codec(bitmap.format);
    const uint32_t fill = codec.pack(0, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return withPixelSize(bitmap.bytesPerPixel, [&]<int B>() { return fillKernel<B>(lock.get(), x, y, fill, codec); });
}

}  // namespace gfx
