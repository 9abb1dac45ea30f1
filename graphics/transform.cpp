// Flips, crop and the visible box of trimming.
#include "graphics/transform.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gfx {
namespace {

// Rearranges or measures a colour bitmap together with its optional mask and alpha plane. Flipping
// works in place under the bitmap's lock, mirroring pixels within rows or exchanging whole rows
// through a small stack buffer. Cropping fills a new plane set and hands it over only once
// complete, so an error leaves the caller's output untouched. The visible box is found by scanning
// alpha, or else the mask, row by row.
void swapRows(uint8_t* a, uint8_t* b, size_t n) {
    uint8_t tmp[256];
    while (n) {
        size_t k = std::min(n, sizeof tmp);
        std::memcpy(tmp, a, k);
        std::memcpy(a, b, k);
        std::memcpy(b, tmp, k);
        a += k;
        b += k;
        n -= k;
    }
}

// Swaps B-byte pixels from both ends inwards; the middle pixel of an odd width stays put. Copying
// bytes also suits 3-byte pixels, which have no matching integer type.
template <int B>
void mirrorRow(uint8_t* row, int32_t width) {
    for (int32_t l = 0, r = width - 1; l < r; ++l, --r) {
        uint8_t tmp[B];
        std::memcpy(tmp, row + l * B, B);
        std::memcpy(row + l * B, row + r * B, B);
        std::memcpy(row + r * B, tmp, B);
    }
}

}  // namespace

int32_t flipPlanes(Bitmap& bitmap, Mask* mask, AlphaChannel* alpha, bool horizontal) {
    ScopedLock lock(bitmap);
    // Nothing has been changed yet, so a refused lock leaves all planes in step.
    if (!lock.ok()) return ERR_LOCKBMAP;
    const PixelLock& p = lock.get();
    const int32_t w = p.width, h = p.height;
    if (horizontal) {
        withPixelSize(p.bytesPerPixel, [&]<int B>() {
            for (int32_t y = 0; y < h; ++y) mirrorRow<B>(p.row(y), w);
        });
        if (alpha)
            for (int32_t y = 0; y < alpha->height; ++y) std::reverse(alpha->row(y), alpha->row(y) + alpha->width);
        if (mask) {
            // The row is copied out first because setBit overwrites bits that are still to be
            // read: at width 4, bit 3 needs the old bit 0.
            std::vector<bool> bits(static_cast<size_t>(mask->width));
            for (int32_t y = 0; y < mask->height; ++y) {
                for (int32_t x = 0; x < mask->width; ++x) bits[x] = mask->bit(x, y);
                for (int32_t x = 0; x < mask->width; ++x) mask->setBit(x, y, bits[mask->width - 1 - x]);
            }
        }
        return ERR_NONE;
    }
    for (int32_t t = 0, b = h - 1; t < b; ++t, --b) swapRows(p.row(t), p.row(b), static_cast<size_t>(w) * p.bytesPerPixel);
    if (alpha)
        for (int32_t t = 0, b = alpha->height - 1; t < b; ++t, --b) swapRows(alpha->row(t), alpha->row(b), alpha->bytesPerRow);
    if (mask)
        for (int32_t t = 0, b = mask->height - 1; t < b; ++t, --b) swapRows(mask->row(t), mask->row(b), mask->bytesPerRow);
    return ERR_NONE;
}

int32_t cropPlanes(const PlaneView& src, int32_t x, int32_t y, int32_t width, int32_t height, ResultPlanes& out) {
    if (x < 0 || y < 0) return ERR_NEGCOORDS;
    const int64_t W = src.bitmap->width, H = src.bitmap->height;
    // Summed in 64 bits, since x near INT32_MAX plus the width would overflow 32 bits and could
    // slip past the check.
    if (width < 1 || height < 1 || int64_t{x} + width > W || int64_t{y} + height > H) return ERR_COORDSRANGE;
    ResultPlanes set;
    if (int32_t err = allocLike(src, width, height, set)) return err;
    ScopedLock sl(*const_cast<Bitmap*>(src.bitmap));
    ScopedLock dl(*set.bitmap);
    if (!sl.ok() || !dl.ok()) return ERR_LOCKBMAP;
    const int32_t bpp = src.bitmap->bytesPerPixel;
    for (int32_t r = 0; r < height; ++r) {
        std::memcpy(dl.get().row(r), sl.get().row(y + r) + static_cast<size_t>(x) * bpp, static_cast<size_t>(width) * bpp);
        if (src.alpha) std::memcpy(set.alpha->row(r), src.alpha->row(y + r) + x, static_cast<size_t>(width));
        if (src.mask)
            for (int32_t c = 0; c < width; ++c) set.mask->setBit(c, r, src.mask->bit(x + c, y + r));
    }
    // Moving the set passes on pointers only; the bitmap keeps its address, so the lock still held
    // on it stays valid until it is released on return.
    out = std::move(set);
    return ERR_NONE;
}

int32_t visibleBox(const PlaneView& src, TrimBox& box) {
    const int32_t w = src.bitmap->width, h = src.bitmap->height;
    if (!src.mask && !src.alpha) {
        box = {0, 0, w, h};
        return ERR_NONE;
    }
    // Inverted start values: the first visible pixel replaces all of them, and right stays -1 if
    // there is none.
    int32_t left = w, right = -1, top = h, bottom = -1;
    for (int32_t y = 0; y < h; ++y) {
        int32_t first = -1, last = -1;
        // Alpha decides alone when both planes are present.
        if (src.alpha) {
            const uint8_t* a = src.alpha->row(y);
            for (int32_t x = 0; x < w; ++x)
                if (a[x]) { if (first < 0) first = x; last = x; }
        } else {
            for (int32_t x = 0; x < w; ++x)
                if (src.mask->bit(x, y)) { if (first < 0) first = x; last = x; }
        }
        if (first < 0) continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        // Rows are visited downwards, so the latest visible one is the lowest.
        bottom = y;
    }
    if (right < 0) return ERR_TRANSBRUSH;
    // The edges are inclusive, hence the + 1: columns 2 to 5 give a width of 4.
    box = {left, top, right - left + 1, bottom - top + 1};
    return ERR_NONE;
}

}  // namespace gfx
