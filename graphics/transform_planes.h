// Shared pieces of the image transforms and filters: the plane set an
// operation reads and the one it makes, the 8-bit channel view of a pixel,
// and dispatch on pixel size.
#pragma once

#include <cstdint>
#include <memory>

#include "base/error_codes.h"
#include "graphics/bitmap.h"
#include "graphics/pixel_format.h"

namespace gfx {

// What an operation reads: a colour bitmap with at most one of mask and
// alpha channel of the same size (either may be null).
struct PlaneView {
    const Bitmap* bitmap = nullptr;
    const Mask* mask = nullptr;
    const AlphaChannel* alpha = nullptr;
};

// What a geometric operation makes: new planes that replace the old ones
// only when the whole operation succeeded (so a refusal leaves a brush as it was).
struct ResultPlanes {
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<Mask> mask;
    std::unique_ptr<AlphaChannel> alpha;

    PlaneView view() const { return {bitmap.get(), mask.get(), alpha.get()}; }
};

// Allocates a w × h set in the format of `like`, with a mask or alpha plane
// where `like` has one (masks cleared, alpha 0). ERR_MEM on refusal.
int32_t allocLike(const PlaneView& like, int32_t width, int32_t height, ResultPlanes& out);

// Scratch bytes counted against the pixel cap (a huge picture's work
// planes are refused like its pixels). Empty when the allocator refuses.
class ScratchBytes {
public:
    explicit ScratchBytes(uint64_t bytes);
    ~ScratchBytes();
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;
    uint8_t* data() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    uint8_t* data_;
    uint64_t bytes_;
};

// 8-bit channels of a pixel value. 5- and 6-bit fields come back with zero
// low bits; pack keeps the bits of the pixel that are no channel (the A
// byte of 32-bit formats).
struct ChannelCodec {
    uint8_t rs, gs, bs, rl, gl, bl;  // shifts into the value, loss bits (8 - field bits)
    uint32_t channelBits;
    bool swapped;

    explicit ChannelCodec(PixelFormat format);

    static uint32_t swap16(uint32_t v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }
    void unpack(uint32_t v, int32_t& r, int32_t& g, int32_t& b) const {
        if (swapped) v = swap16(v);
        r = static_cast<int32_t>(((v >> rs) << rl) & 0xFF);
        g = static_cast<int32_t>(((v >> gs) << gl) & 0xFF);
        b = static_cast<int32_t>(((v >> bs) << bl) & 0xFF);
    }
    uint32_t pack(uint32_t old, int32_t r, int32_t g, int32_t b) const {
        if (swapped) old = swap16(old);
        uint32_t v = (old & ~channelBits) | (static_cast<uint32_t>(r) >> rl << rs) |
                     (static_cast<uint32_t>(g) >> gl << gs) | (static_cast<uint32_t>(b) >> bl << bs);
        return swapped ? swap16(v) : v;
    }
};

// Calls f.template operator()<B>() with B the pixel size 2, 3 or 4, so that
// every kernel is compiled once per size.
template <typename F>
auto withPixelSize(int32_t bytesPerPixel, F&& f) {
    if (bytesPerPixel == 2) return f.template operator()<2>();
    if (bytesPerPixel == 3) return f.template operator()<3>();
    return f.template operator()<4>();
}

// The luminance of the grayscale filter: 0.114 B + 0.587 G + 0.299 R in
// double precision, in that order, truncated.
inline int32_t lumaOf(int32_t r, int32_t g, int32_t b) {
    return static_cast<int32_t>(0.114 * b + 0.587 * g + 0.299 * r);
}

}  // namespace gfx
