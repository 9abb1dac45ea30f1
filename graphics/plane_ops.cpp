// Mask and alpha plane primitives.
#include "graphics/plane_ops.h"

#include <cstring>

#include "graphics/blit.h"

namespace gfx {
namespace {

// The new destination bit for source bit s and destination bit d.
inline bool combineBits(int32_t mode, bool s, bool d) {
    // MASKVISIBLE and MASKOR give the same result here, and an unknown mode keeps the destination
    // bit.
    switch (mode) {
    case MASKVISIBLE:
    case MASKOR: return d || s;
    case MASKINVISIBLE: return d && !s;
    case MASKVANILLACOPY: return s;
    case MASKXOR: return d != s;
    case MASKAND: return d && s;
    default: return d;
    }
}

// BltAlphaToMask: a = 255 is covered.
inline bool alphaToBit(int32_t mode, bool covered, bool d) {
    // The numbers are MaskMode values. Unlike in combineBits, mode 0 replaces the destination just
    // as mode 2 does, so uncovered pixels are cleared; only mode 5 adds to what is there. Mode 4
    // reaches the default and keeps d.
    switch (mode) {
    case 0:
    case 2: return covered;
    case 1: return !covered;
    case 3: return covered ? !d : d;
    case 5: return covered || d;
    default: return d;
    }
}

// Applies op to bits [x, x + width) of a row: whole bytes at once in the middle.
template <typename ByteOp, typename BitOp>
void forRowBits(uint8_t* row, int32_t x, int32_t width, ByteOp byteOp, BitOp bitOp) {
    // For x = 3 and width = 34, end is 37: bits 3..7 go one by one, bytes 1..3 go whole, and bits
    // 32..36 go one by one. Callers cut the rectangle first, so x is not negative and the end lies
    // within the plane.
    int32_t end = x + width;
    for (; x < end && (x & 7); ++x) bitOp(row, x);
    for (; x + 8 <= end; x += 8) byteOp(row[x >> 3]);
    for (; x < end; ++x) bitOp(row, x);
}

inline void putBit(uint8_t* row, int32_t x, bool on) {
    // Pixel 0 is the top bit of byte 0. Pixel 13 is in byte 1 with mask 0x80 >> 5 = 0x04.
    uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
    if (on) row[x >> 3] |= m;
    else row[x >> 3] &= static_cast<uint8_t>(~m);
}
inline bool getBit(const uint8_t* row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace

void FillMaskRect(Mask* mask, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode) {
    // A covering shape has every source bit set, and d AND 1 is d, so MASKAND has nothing to
    // write.
    if (!mask || mode == MASKAND || !isValidMaskMode(mode)) return;
    // The same origin serves as source and destination, which lets the two-plane cut also clip a
    // fill within one plane.
    BlitRect r{x, y, x, y, width, height};
    if (!cutRect(r, mask->width, mask->height, mask->width, mask->height)) return;
    for (int32_t row = r.dy; row < r.dy + r.height; ++row) {
        uint8_t* p = mask->row(row);
        if (mode == MASKINVISIBLE)
            forRowBits(p, r.dx, r.width, [](uint8_t& b) { b = 0; }, [](uint8_t* q, int32_t i) { putBit(q, i, false); });
        else if (mode == MASKXOR)
            forRowBits(p, r.dx, r.width, [](uint8_t& b) { b = static_cast<uint8_t>(~b); },
                       [](uint8_t* q, int32_t i) { putBit(q, i, !getBit(q, i)); });
        else
            forRowBits(p, r.dx, r.width, [](uint8_t& b) { b = 0xFF; }, [](uint8_t* q, int32_t i) { putBit(q, i, true); });
    }
}

void BltMaskToMask(const Mask* src, int32_t sx, int32_t sy, Mask* dst, int32_t dx, int32_t dy, int32_t width,
                   int32_t height, int32_t mode) {
    if (!src || !dst || !isValidMaskMode(mode)) return;
    BlitRect r{sx, sy, dx, dy, width, height};
    // From here on only r holds usable coordinates; the parameters may still reach outside either
    // plane.
    if (!cutRect(r, src->width, src->height, dst->width, dst->height)) return;
    for (int32_t y = 0; y < r.height; ++y) {
        const uint8_t* s = src->row(r.sy + y);
        uint8_t* d = dst->row(r.dy + y);
        // The bits go singly because source and destination may start at different positions
        // within a byte.
        for (int32_t x = 0; x < r.width; ++x)
            putBit(d, r.dx + x, combineBits(mode, getBit(s, r.sx + x), getBit(d, r.dx + x)));
    }
}

void BltAlphaToMask(const AlphaChannel* src, int32_t sx, int32_t sy, Mask* dst, int32_t dx, int32_t dy, int32_t width,
                    int32_t height, int32_t mode) {
    if (!src || !dst || !isValidMaskMode(mode)) return;
    BlitRect r{sx, sy, dx, dy, width, height};
    if (!cutRect(r, src->width, src->height, dst->width, dst->height)) return;
    for (int32_t y = 0; y < r.height; ++y) {
        // The alpha pointer can move on to r.sx since a pixel is one byte; the mask row has to
        // stay at its start because putBit and getBit take a bit index counted from there.
        const uint8_t* s = src->row(r.sy + y) + r.sx;
        uint8_t* d = dst->row(r.dy + y);
        for (int32_t x = 0; x < r.width; ++x)
            putBit(d, r.dx + x, alphaToBit(mode, s[x] == 255, getBit(d, r.dx + x)));
    }
}

void FillAlphaRect(AlphaChannel* alpha, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t value) {
    if (!alpha) return;
    BlitRect r{x, y, x, y, width, height};
    if (!cutRect(r, alpha->width, alpha->height, alpha->width, alpha->height)) return;
    for (int32_t row = r.dy; row < r.dy + r.height; ++row)
        std::memset(alpha->row(row) + r.dx, value, static_cast<size_t>(r.width));
}

void BltMaskToAlpha(const Mask* src, int32_t sx, int32_t sy, AlphaChannel* dst, int32_t dx, int32_t dy, int32_t width,
                    int32_t height, uint8_t value, bool clearOthers) {
    if (!src || !dst) return;
    BlitRect r{sx, sy, dx, dy, width, height};
    if (!cutRect(r, src->width, src->height, dst->width, dst->height)) return;
    for (int32_t y = 0; y < r.height; ++y) {
        const uint8_t* s = src->row(r.sy + y);
        uint8_t* d = dst->row(r.dy + y) + r.dx;
        for (int32_t x = 0; x < r.width; ++x) {
            if (getBit(s, r.sx + x)) d[x] = value;
            else if (clearOthers) d[x] = 0;
        }
    }
}

void BltAlphaToAlpha(const AlphaChannel* src, int32_t sx, int32_t sy, AlphaChannel* dst, int32_t dx, int32_t dy,
                     int32_t width, int32_t height, int32_t mode, int32_t k) {
    if (!src || !dst || mode < 0 || mode > 8) return;
    BlitRect r{sx, sy, dx, dy, width, height};
    if (!cutRect(r, src->width, src->height, dst->width, dst->height)) return;
    // When rows move down within one plane, the last row goes first so that no source row is
    // overwritten before it is read. Moving three rows from y = 0 to y = 1 handles them in the
    // order 2, 1, 0.
    const bool reverse = src == dst && r.dy > r.sy;
    for (int32_t i = 0; i < r.height; ++i) {
        int32_t y = reverse ? r.height - 1 - i : i;
        const uint8_t* s = src->row(r.sy + y) + r.sx;
        uint8_t* d = dst->row(r.dy + y) + r.dx;
        // memmove also covers a sideways shift within the same row, where the source and
        // destination bytes overlap.
        if (mode == 0) {
            std::memmove(d, s, static_cast<size_t>(r.width));
            continue;
        }
        for (int32_t x = 0; x < r.width; ++x) d[x] = alphaToAlpha(mode, s[x], d[x], k);
    }
}

}  // namespace gfx
