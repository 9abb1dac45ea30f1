// The scratch plane of the neighbourhood filters: a bitmap's R, G, B as
// three bytes per pixel, unpacked and packed by one kernel per pixel size.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/transform_planes.h"

namespace gfx {

struct RgbPlane {
    int32_t width = 0, height = 0;
    ScratchBytes bytes;

    RgbPlane(int32_t w, int32_t h) : width(w), height(h), bytes(uint64_t{3} * static_cast<uint64_t>(w) * static_cast<uint64_t>(h)) {}
    uint8_t* data() const { return bytes.data(); }
    uint8_t* row(int32_t y) const { return bytes.data() + static_cast<size_t>(y) * width * 3; }
};

template <int B>
void unpackRgb(const PixelLock& p, const ChannelCodec& codec, RgbPlane& rgb) {
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t* s = p.row(y);
        uint8_t* d = rgb.row(y);
        for (int32_t x = 0; x < p.width; ++x) {
            int32_t r, g, b;
            codec.unpack(loadPixel(s + x * B, B), r, g, b);
            d[x * 3] = static_cast<uint8_t>(r);
            d[x * 3 + 1] = static_cast<uint8_t>(g);
            d[x * 3 + 2] = static_cast<uint8_t>(b);
        }
    }
}

template <int B>
void packRgb(const RgbPlane& rgb, const ChannelCodec& codec, const PixelLock& p) {
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t* o = p.row(y);
        const uint8_t* s = rgb.row(y);
        for (int32_t x = 0; x < p.width; ++x) {
            uint32_t old = loadPixel(o + x * B, B);
            storePixel(o + x * B, B, codec.pack(old, s[x * 3], s[x * 3 + 1], s[x * 3 + 2]));
        }
    }
}

// Unpacks the bitmap, calls f(RgbPlane&) → error code, and packs the
// result back when f succeeded.
template <typename F>
int32_t withRgbPlane(Bitmap& bitmap, F&& f) {
    ScopedLock lock(bitmap);
    if (!lock.ok()) return ERR_LOCKBMAP;
    const PixelLock& p = lock.get();
    RgbPlane rgb(p.width, p.height);
    if (!rgb.data()) return ERR_MEM;
    ChannelCodec codec(p.format);
    withPixelSize(p.bytesPerPixel, [&]<int B>() { unpackRgb<B>(p, codec, rgb); });
    int32_t err = f(rgb);
    if (err) return err;
    withPixelSize(p.bytesPerPixel, [&]<int B>() { packRgb<B>(rgb, codec, p); });
    return ERR_NONE;
}

}  // namespace gfx
