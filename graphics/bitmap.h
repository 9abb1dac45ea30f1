// The three raster planes of every graphics object: the colour Bitmap, the
// 1-bit Mask and the 8-bit AlphaChannel, and PixelLock for direct access.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/pixel_format.h"

namespace gfx {

constexpr int32_t kMaxPlaneSide = 65536;

// Colour pixels. Invariants: 1 <= width, height <= 65536; stride (pixels per
// row) is the width rounded up to a multiple of 4; pixels holds
// stride × height × bytesPerPixel bytes from allocPixels.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t bytesPerPixel = 0;
    PixelFormat format = PF_ARGB32;
    uint8_t* pixels = nullptr;
    uint64_t byteSize = 0;
    // A bitmap that the platform owns (a window's buffer) may refuse a lock;
    // the operation is then skipped. Null for the engine's own bitmaps.
    bool (*platformLock)(Bitmap& bitmap, bool lock) = nullptr;

    Bitmap() = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap();

    uint8_t* row(int32_t y) { return pixels + static_cast<size_t>(y) * rowBytes(); }
    const uint8_t* row(int32_t y) const { return pixels + static_cast<size_t>(y) * rowBytes(); }
    size_t rowBytes() const { return static_cast<size_t>(stride) * bytesPerPixel; }
};

// Shape plane: bit set = visible. A row is whole 16-bit words, the most
// significant bit of a byte is the leftmost pixel. Borrowed rows belong to
// someone else and are not freed with the record.
struct Mask {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;
    uint8_t* rows = nullptr;
    bool borrowed = false;

    Mask() = default;
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
    ~Mask();

    uint8_t* row(int32_t y) { return rows + static_cast<size_t>(y) * bytesPerRow; }
    const uint8_t* row(int32_t y) const { return rows + static_cast<size_t>(y) * bytesPerRow; }
    bool bit(int32_t x, int32_t y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void setBit(int32_t x, int32_t y, bool on) {
        uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
        if (on) row(y)[x >> 3] |= m;
        else row(y)[x >> 3] &= static_cast<uint8_t>(~m);
    }
};

// Transparency plane: one byte per pixel, 0 transparent, 255 opaque; a row
// is the width rounded up to a multiple of 4.
struct AlphaChannel {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;
    uint8_t* rows = nullptr;
    bool borrowed = false;

    AlphaChannel() = default;
    AlphaChannel(const AlphaChannel&) = delete;
    AlphaChannel& operator=(const AlphaChannel&) = delete;
    ~AlphaChannel();

    uint8_t* row(int32_t y) { return rows + static_cast<size_t>(y) * bytesPerRow; }
    const uint8_t* row(int32_t y) const { return rows + static_cast<size_t>(y) * bytesPerRow; }
};

inline int32_t maskBytesPerRow(int32_t width) { return ((width + 15) >> 3) & ~1; }
inline int32_t alphaBytesPerRow(int32_t width) { return (width + 3) & ~3; }

// Each returns nullptr when a side is outside 1..65536 or the allocator
// refuses (the caller reports ERR_MEM). New bitmaps are black.
std::unique_ptr<Bitmap> AllocBitmap(int32_t width, int32_t height, PixelFormat format = processPixelFormat());
std::unique_ptr<Mask> AllocMask(int32_t width, int32_t height, bool cleared);
std::unique_ptr<AlphaChannel> AllocAlphaChannel(int32_t width, int32_t height, bool cleared);
// Records over rows that someone else owns (a decoder's buffer, a window).
std::unique_ptr<Mask> borrowMask(uint8_t* rows, int32_t width, int32_t height, int32_t bytesPerRow);
std::unique_ptr<AlphaChannel> borrowAlphaChannel(uint8_t* rows, int32_t width, int32_t height, int32_t bytesPerRow);
std::unique_ptr<Mask> copyMask(const Mask& mask);

// Direct access to a bitmap's pixels for the time of one operation.
struct PixelLock {
    uint8_t* base = nullptr;
    Bitmap* handle = nullptr;
    PixelFormat format = PF_ARGB32;
    int32_t bytesPerPixel = 0;
    int32_t pixelsPerRow = 0;
    int32_t width = 0;
    int32_t height = 0;

    uint8_t* row(int32_t y) const { return base + static_cast<size_t>(y) * pixelsPerRow * bytesPerPixel; }
};

// False when the platform refuses; the caller then skips its work silently.
bool LockBitmap(Bitmap& bitmap, PixelLock& lock);
void UnlockBitmap(PixelLock& lock);

// Locks for a scope; ok() says whether the lock was granted.
class ScopedLock {
public:
    explicit ScopedLock(Bitmap& bitmap) : ok_(LockBitmap(bitmap, lock_)) {}
    ~ScopedLock() { if (ok_) UnlockBitmap(lock_); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    bool ok() const { return ok_; }
    const PixelLock& get() const { return lock_; }

private:
    PixelLock lock_;
    bool ok_;
};

}  // namespace gfx
