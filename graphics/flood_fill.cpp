// Span flood fill with an explicit work list.
#include "graphics/flood_fill.h"

#include <vector>

#include "graphics/pixel_alloc.h"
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
    // The area is marked first and painted at the end, so a refusal on the
    // way leaves the picture as it was.
    auto marks = AllocMask(p.width, p.height, true);
    if (!marks) return ERR_MEM;
    auto inside = [&](int32_t x, int32_t y) { return !marks->bit(x, y) && key(loadPixel(at(x, y), B)) == target; };
    auto paint = [&](int32_t x, int32_t y) { marks->setBit(x, y, true); };
    // The list is usually short (a few spans per row), but a maze can make
    // it long: its growth is held to what the pixel cap has left.
    std::vector<Span> work;
    work.reserve(256);
    auto room = [&] {
        if (work.size() + 3 <= work.capacity()) return true;
        uint64_t more = static_cast<uint64_t>(work.capacity()) * 2 * sizeof(Span);
        return pixelBytesInUse() + more <= pixelByteCap();
    };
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
            if (!room()) return ERR_MEM;
            work.push_back({runStart, runEnd, s.y + s.dy, s.dy});
            // The run may reach past the parent span: look back there too.
            if (runStart < s.xl - 1) work.push_back({runStart, s.xl - 2, s.y - s.dy, -s.dy});
            if (runEnd > s.xr + 1) work.push_back({s.xr + 2, runEnd, s.y - s.dy, -s.dy});
            while (x <= s.xr && !inside(x, s.y)) ++x;
        }
    }
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t* m = marks->row(y);
        for (int32_t x = 0; x < p.width; ++x) {
            if (!(m[x >> 3] & (0x80 >> (x & 7)))) continue;
            uint8_t* q = at(x, y);
            uint32_t v = loadPixel(q, B);
            if (codec.swapped) v = ChannelCodec::swap16(v);
            v = (v & ~channels) | key(fill);
            storePixel(q, B, codec.swapped ? ChannelCodec::swap16(v) : v);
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
