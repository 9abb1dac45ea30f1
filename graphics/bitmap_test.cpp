// Plane sizes, the byte cap of the pixel allocator, pixel formats and locks.
#include <gtest/gtest.h>

#include "base/memory_budget.h"
#include "graphics/bitmap.h"
#include "graphics/pixel_alloc.h"

namespace gfx {
namespace {

// Checks plane layout, allocation limits, colour conversion and locking through the public
// functions. The allocation tests compare the global byte counters before and after, so they work
// whatever is already in use. Tests that lower a global limit must put it back, or later tests
// would run under it; CapGuard does so for the pixel cap when its scope ends, by setting the
// default and not the earlier value.
class CapGuard {
public:
    explicit CapGuard(uint64_t cap) { setPixelByteCap(cap); }
    ~CapGuard() { setPixelByteCap(kDefaultPixelByteCap); }
};

TEST(PlaneRows, MaskRowsAreWholeWordsAlphaRowsWholeLongs) {
    struct Case {
        int32_t width, maskBytes, alphaBytes;
    };
    // Width 17 needs 3 bytes of mask bits, rounded up to 4 for whole words; its alpha row goes
    // from 17 to 20 bytes. Width 65536 is the largest side allowed.
    for (Case c : {Case{1, 2, 4}, Case{16, 2, 16}, Case{17, 4, 20}, Case{5, 2, 8}, Case{65536, 8192, 65536}}) {
        EXPECT_EQ(maskBytesPerRow(c.width), c.maskBytes) << c.width;
        EXPECT_EQ(alphaBytesPerRow(c.width), c.alphaBytes) << c.width;
    }
}

TEST(PlaneAlloc, StrideIsTheWidthRoundedToFourPixels) {
    for (int32_t w : {1, 4, 5, 640}) {
        auto b = AllocBitmap(w, 3, PF_RGB24);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->stride, (w + 3) / 4 * 4);
        // For width 5 the stride is 8, so 3 rows at 3 bytes per pixel take 72 bytes.
        EXPECT_EQ(b->byteSize, uint64_t(b->stride) * 3 * 3);
    }
}

TEST(PlaneAlloc, SidesOutsideOneTo65536AreRefused) {
    // Each pair has one side just outside the range, or negative, while the other is valid, so
    // both sides are tested on their own.
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 5}, {65537, 1}, {1, 65537}}) {
        EXPECT_FALSE(AllocBitmap(w, h, PF_ARGB32)) << w << "x" << h;
        EXPECT_FALSE(AllocMask(w, h, true)) << w << "x" << h;
        EXPECT_FALSE(AllocAlphaChannel(w, h, true)) << w << "x" << h;
    }
}

// 65536 × 65536 × 4 is 16 GiB: refused by the cap before any memory is asked for.
TEST(PlaneAlloc, HugeRequestsMeetTheCapNotTheSystem) {
    uint64_t before = pixelBytesInUse();
    EXPECT_FALSE(AllocBitmap(65536, 65536, PF_ARGB32));
    EXPECT_FALSE(AllocAlphaChannel(65536, 65536, false));
    // A refused request must leave the counter as it was.
    EXPECT_EQ(pixelBytesInUse(), before);
}

TEST(PlaneAlloc, CapCountsEveryLivePlaneAndFreesReturnBytes) {
    // The cap is set relative to current use, leaving room for exactly 10000 more bytes. After the
    // first 6400 only 3600 remain, too few for a second bitmap but enough for the 240-byte mask.
    CapGuard guard(pixelBytesInUse() + 10000);
    uint64_t before = pixelBytesInUse();
    auto a = AllocBitmap(40, 40, PF_ARGB32);  // 6400 bytes
    ASSERT_TRUE(a);
    EXPECT_FALSE(AllocBitmap(40, 40, PF_ARGB32)) << "a second one passes the cap";
    auto m = AllocMask(40, 40, true);  // 6 × 40 bytes still fit
    EXPECT_TRUE(m);
    a.reset();
    m.reset();
    EXPECT_EQ(pixelBytesInUse(), before);
    EXPECT_TRUE(AllocBitmap(40, 40, PF_ARGB32));
}

TEST(PlaneAlloc, PlanesDrawOnThePlayerBudget) {
    uint64_t budget = base::memoryBudget();
    // Leaves 5000 bytes: 6400 is refused, while 20 × 20 × 4 = 1600 fits. The checks here are
    // EXPECT, not ASSERT, so a failure still reaches the line that restores the budget.
    base::setMemoryBudget(base::memoryInUse() + 5000);
    EXPECT_FALSE(AllocBitmap(40, 40, PF_ARGB32)) << "6400 bytes pass the budget";
    auto small = AllocBitmap(20, 20, PF_ARGB32);
    EXPECT_TRUE(small);
    uint64_t held = base::memoryInUse();
    small.reset();
    EXPECT_EQ(base::memoryInUse(), held - 1600);
    base::setMemoryBudget(budget);
}

TEST(PlaneAlloc, CheckedSizeRefusesOverflow) {
    uint64_t out = 0;
    EXPECT_TRUE(checkedSize(65536, 65536, 4, out));
    EXPECT_EQ(out, uint64_t{1} << 34);
    // 2^33 × 2^31 × 2 is 2^65, which does not fit in 64 bits.
    EXPECT_FALSE(checkedSize(uint64_t{1} << 33, uint64_t{1} << 31, 2, out));
    EXPECT_EQ(allocPixels(uint64_t{1} << 62), nullptr);
}

TEST(PlaneAlloc, MasksAndAlphaStartFilledOrCleared) {
    auto filled = AllocMask(17, 2, false);
    auto cleared = AllocMask(17, 2, true);
    ASSERT_TRUE(filled && cleared);
    // Pixel 16 is the first bit of the third byte in the second row, so this also covers the row
    // offset.
    EXPECT_TRUE(filled->bit(16, 1));
    EXPECT_FALSE(cleared->bit(0, 0));
    auto opaque = AllocAlphaChannel(3, 1, false);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->row(0)[2], 255);
}

TEST(PixelFormats, ColorToPixelTakesTopBitsWithoutRounding) {
    // 0x8C, 0x47, 0xFE: top 5 bits 17, 8, 31; top 6 bits of green 17.
    const uint32_t c = 0x8C47FE;
    struct Case {
        PixelFormat f;
        uint32_t pixel;
    };
    const Case cases[] = {
        {PF_RGB15, 17u << 10 | 8u << 5 | 31u},
        {PF_BGR15, 31u << 10 | 8u << 5 | 17u},
        {PF_RGB15_SWAPPED, 0x1F45},  // 0x451F swapped
        {PF_RGB16, 17u << 11 | 17u << 5 | 31u},
        {PF_BGR16, 31u << 11 | 17u << 5 | 17u},
        {PF_BGR16_SWAPPED, 0x31FA},  // 0xFA31 swapped
        {PF_RGB24, 0xFE478C},        // bytes 8C 47 FE
        {PF_BGR24, 0x8C47FE},        // bytes FE 47 8C
        {PF_ARGB32, 0x008C47FE},
        {PF_BGRA32, 0xFE478C00},
        {PF_RGBA32, 0x8C47FE00},
        {PF_ABGR32, 0x00FE478C},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ColorToPixel(k.f, c), k.pixel) << "format " << k.f;
        // Going to a colour and back must give the same pixel, even in the 15- and 16-bit formats,
        // where the colour itself has lost its low bits.
        EXPECT_EQ(ColorToPixel(k.f, PixelToColor(k.f, k.pixel)), k.pixel) << "format " << k.f;
    }
    uint8_t bytes[3];
    // The lowest byte of the pixel value is stored first, so 0xFE478C lands in memory as 8C 47 FE.
    storePixel(bytes, 3, ColorToPixel(PF_RGB24, c));
    EXPECT_EQ(bytes[0], 0x8C);
    EXPECT_EQ(bytes[2], 0xFE);
}

TEST(PixelFormats, PlatformNumberingWithSwappedBytes) {
    // The flag changes which format a number means: 10 is PF_BGRA32 with it and PF_ARGB32 without.
    EXPECT_EQ(formatFromPlatform(0, true), PF_RGB15_SWAPPED);
    EXPECT_EQ(formatFromPlatform(7, true), PF_BGR16);
    EXPECT_EQ(formatFromPlatform(10, true), PF_BGRA32);
    EXPECT_EQ(formatFromPlatform(12, true), PF_RGBA32);
    EXPECT_EQ(formatFromPlatform(10, false), PF_ARGB32);
}

TEST(PixelLocks, RefusedPlatformLockSkipsTheWork) {
    auto b = AllocBitmap(4, 4, PF_ARGB32);
    ASSERT_TRUE(b);
    // Refuses every lock request but accepts an unlock. Setting the callback to null afterwards
    // makes the bitmap lockable again.
    b->platformLock = [](Bitmap&, bool lock) { return !lock; };
    PixelLock lock;
    EXPECT_FALSE(LockBitmap(*b, lock));
    b->platformLock = nullptr;
    ASSERT_TRUE(LockBitmap(*b, lock));
    EXPECT_EQ(lock.pixelsPerRow, 4);
    EXPECT_EQ(lock.base, b->pixels);
    UnlockBitmap(lock);
}

}  // namespace
}  // namespace gfx
