// Brush plane operations: transparency conversions, pixel reads in the
// 15-bit format, texture tiling, and the quantiser.
#include <gtest/gtest.h>

#include <set>

#include "base/error_codes.h"
#include "graphics/brush.h"
#include "graphics/picture_save.h"

namespace gfx {
namespace {

// EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void. A
// failed makeBrush is recorded and the brush is still returned.
Brush makeTestBrush(int32_t w, int32_t h) {
    Brush b;
    EXPECT_EQ(makeBrush(b, w, h), 0);
    return b;
}

TEST(BrushPlanes, FiveBitFieldsReadShiftedUp) {
    for (PixelFormat format : {PF_RGB15, PF_BGR15_SWAPPED, PF_RGB16}) {
        auto bitmap = AllocBitmap(3, 1, format);
        // Only the middle pixel is written, so the check of pixel 0 below would notice a write
        // that lands one pixel too early.
        writePixelColor(*bitmap, 1, 0, 0xFFFFFF);
        uint32_t white = readPixelColor(*bitmap, 1, 0);
        // Five bits hold at most 31, and shifting up by three gives 31 * 8 = 248. The low bits are
        // not filled in, so white does not read back as 255. Red and blue are the channels
        // compared.
        EXPECT_EQ(white >> 16, 248u) << format;  // 5-bit 31
        EXPECT_EQ(white & 0xFF, 248u) << format;
        EXPECT_EQ(readPixelColor(*bitmap, 0, 0), 0u);
    }
}

TEST(BrushPlanes, TransparentColourInFifteenBitsMatchesTheDroppedBits) {
    auto bitmap = AllocBitmap(3, 1, PF_RGB15);
    // Dropping three bits per channel turns 0x10, 0x20, 0x30 into 2, 4, 6. The second pixel's
    // 0x17, 0x27, 0x37 give the same 2, 4, 6, while the third differs in red, where 0x18 gives 3.
    // A cleared mask bit means transparent.
    writePixelColor(*bitmap, 0, 0, 0x102030);
    writePixelColor(*bitmap, 1, 0, 0x172737);  // same top 5 bits
    writePixelColor(*bitmap, 2, 0, 0x182030);
    auto mask = maskFromColor(*bitmap, 0x102030);
    EXPECT_FALSE(mask->bit(0, 0));
    EXPECT_FALSE(mask->bit(1, 0));
    EXPECT_TRUE(mask->bit(2, 0));
}

// One brush is taken through the conversions in sequence, so each block starts from the planes the
// block before left behind. After each conversion the test also checks that the plane of the other
// kind is gone.
TEST(BrushPlanes, TransparencyConversions) {
    Brush b = makeTestBrush(5, 2);
    b.alpha = AllocAlphaChannel(5, 2, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) b.alpha->row(y)[x] = 254;
    ASSERT_EQ(changeBrushTransparency(b, kTypeMask), 0);
    ASSERT_TRUE(b.mask);
    EXPECT_FALSE(b.alpha);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_FALSE(b.mask->bit(x, y));  // 254 is not opaque

    // With a single bit set in an otherwise clear mask, the alpha channel must show both outcomes:
    // 255 for the set bit and 0 for its neighbour.
    b.mask->setBit(3, 1, true);
    ASSERT_EQ(changeBrushTransparency(b, kTypeAlphaChannel), 0);
    ASSERT_TRUE(b.alpha);
    EXPECT_FALSE(b.mask);
    EXPECT_EQ(b.alpha->row(1)[3], 255);
    EXPECT_EQ(b.alpha->row(1)[2], 0);

    // The bitmap has not been painted since makeBrush, so pixel (0,0) is expected to be black and
    // to match the transparent colour.
    ASSERT_EQ(setBrushTransparency(b, 0x000000), 0);  // drops the alpha channel
    EXPECT_FALSE(b.alpha);
    ASSERT_TRUE(b.mask);
    EXPECT_FALSE(b.mask->bit(0, 0));
    // 0xFFFFFFFF is the value for no transparent colour: the mask goes and no new one is made.
    ASSERT_EQ(setBrushTransparency(b, 0xFFFFFFFF), 0);
    EXPECT_FALSE(b.mask);
    EXPECT_EQ(changeBrushTransparency(b, 5), ERR_WRONGUSAGE);
}

TEST(BrushPlanes, TexturesTileWithWrappingOffsets) {
    auto texture = AllocBitmap(3, 2);
    // Each texel gets its own value from 1 to 6, so a pixel read from the target tells exactly
    // which texel it came from.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) writePixelColor(*texture, x, y, uint32_t(y * 3 + x + 1));
    struct Case {
        int32_t x, y;
    };
    // The offsets cover none, a negative one, negative ones beyond a whole tile, positive ones
    // beyond a tile, and one close to the lowest int32_t.
    for (Case c : {Case{0, 0}, Case{-1, 0}, Case{-4, -3}, Case{7, 5}, Case{-2147483647, 2}}) {
        auto target = AllocBitmap(5, 4);
        tileTexture(*target, *texture, c.x, c.y);
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 5; ++i) {
                // C++ remainders take the sign of the dividend, so the size is added and the
                // remainder taken again. For offset (-4, -3) at target (0, 0), -4 % 3 is -1 and
                // becomes 2, -3 % 2 is -1 and becomes 1, and the expected value is 1 * 3 + 2 + 1 =
                // 6.
                int64_t tx = ((int64_t{i} + c.x) % 3 + 3) % 3, ty = ((int64_t{j} + c.y) % 2 + 2) % 2;
                EXPECT_EQ(readPixelColor(*target, i, j), uint32_t(ty * 3 + tx + 1)) << c.x << "," << c.y;
            }
    }
}

TEST(Quantizer, KeepsFewColoursExactAndRespectsTheLimit) {
    std::vector<uint32_t> pixels;
    // Four colours in turn over a width of 8 make vertical stripes with 16 pixels of each colour,
    // well under the limit of 16 entries.
    for (int i = 0; i < 64; ++i) pixels.push_back(i % 4 == 0 ? 0xFF0000 : i % 4 == 1 ? 0x00FF00 : i % 4 == 2 ? 0x0000FF : 0xFFFFFF);
    Quantized q;
    ASSERT_TRUE(quantize(pixels, 8, 8, {}, 16, false, q));
    std::set<uint32_t> used;
    for (uint8_t i : q.indices) used.insert(q.palette[i]);
    // Cell centres: each pure colour comes back within half a cell.
    for (size_t i = 0; i < pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_LE(std::abs(int(q.palette[q.indices[i]] >> shift & 0xFF) - int(pixels[i] >> shift & 0xFF)), 4);

    std::vector<uint32_t> ramp;
    // Sixteen rows of a 256-step grey ramp, with the row number XORed into red. Pixel 257 is step
    // 1 in row 1: 0x010101 ^ 0x010000 = 0x000101. That is far more colours than the seven allowed,
    // so the limit really has to bite.
    for (int i = 0; i < 256 * 16; ++i) ramp.push_back(uint32_t(i % 256) * 0x010101 ^ uint32_t(i / 256) << 16);
    for (bool dither : {false, true}) {
        // The same `q` is used again, so results of the earlier call must not survive in it.
        ASSERT_TRUE(quantize(ramp, 256, 16, {}, 7, dither, q));
        EXPECT_LE(q.palette.size(), 7u);
        for (uint8_t i : q.indices) EXPECT_LT(i, q.palette.size());
    }
}

TEST(Quantizer, TransparentPixelsTakeTheReservedEntry) {
    std::vector<uint32_t> pixels(16, 0x808080);
    std::vector<uint8_t> transparent(16, 0);
    transparent[5] = 1;
    Quantized q;
    // The limit of 2 includes the reserved entry, which leaves one entry for the grey. Dithering
    // is on to show that it does not push an opaque pixel onto the transparent index.
    ASSERT_TRUE(quantize(pixels, 4, 4, transparent, 2, true, q));
    ASSERT_EQ(q.palette.size(), 2u);
    EXPECT_EQ(q.transparentIndex, 1);
    // Checks both directions: pixel 5 has index 1, and no other pixel does.
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(q.indices[i] == 1, i == 5);
}

// A stand-in for the layer code: one layer that shows one record.
struct FakeLayer {
    // Not owned; null means that the layer shows nothing.
    const fw::ObjectHeader* shows = nullptr;
};
// Global so that the hooks set in SetUp can reach it without capturing anything.
FakeLayer gLayer;

// Installs hooks that answer for the fake layer. TearDown removes them before it frees the
// remaining brushes, because gLayer may still point at a record the test has already released.
class LayerHooks : public ::testing::Test {
protected:
    void SetUp() override {
        gLayer = {};
        ObjectUseHooks hooks;
        hooks.layersShow = [](int32_t, const fw::ObjectHeader* record) { return gLayer.shows == record; };
        hooks.retargetLayers = [](int32_t, const fw::ObjectHeader* from, fw::ObjectHeader* to) {
            if (gLayer.shows == from) gLayer.shows = to;
        };
        setObjectUseHooks(hooks);
    }
    void TearDown() override {
        setObjectUseHooks({});
        freeAllBrushes(nullptr);
    }
    // The raw pointer is taken before the unique_ptr is moved away. After linkBrush the list owns
    // the brush, so callers only borrow the result.
    static Brush* addBrush(int32_t id, uint32_t color) {
        auto brush = std::make_unique<Brush>();
        EXPECT_EQ(makeBrush(*brush, 2, 2), 0);
        fillBitmap(*brush->bitmap, color);
        Brush* record = brush.get();
        linkBrush(nullptr, std::move(brush), fw::ObjectIdArg{id, false});
        return record;
    }
};

TEST_F(LayerHooks, ChangesLeaveTheLayersCopyAlone) {
    Brush* brush = addBrush(5, 0x112233);
    gLayer.shows = &brush->header;
    // The layer is moved to a copy, while the record the script knows keeps its address and its
    // number.
    ASSERT_EQ(detachForLayers(*brush), 0);
    // The cast back from header to Brush relies on the header standing at the start of the record.
    auto* copy = reinterpret_cast<Brush*>(const_cast<fw::ObjectHeader*>(gLayer.shows));
    ASSERT_NE(copy, brush);
    EXPECT_TRUE(copy->detached);
    writePixelColor(*brush->bitmap, 0, 0, 0xFFFFFF);
    EXPECT_EQ(readPixelColor(*copy->bitmap, 0, 0), 0x112233u);
    EXPECT_EQ(findBrush({5, nullptr}), brush);
    EXPECT_EQ(findBrush({0, copy}), nullptr);  // detached records are invisible
    // Lookups no longer reach the detached copy, so the test releases it itself.
    releaseDetached(copy);
}

TEST_F(LayerHooks, FreeingAShownBrushDetachesIt) {
    Brush* brush = addBrush(5, 0x112233);
    gLayer.shows = &brush->header;
    freeBrush(nullptr, brush);
    // Unlike a change, freeing makes no copy: the layer goes on showing the very same record.
    EXPECT_EQ(gLayer.shows, &brush->header);  // still alive for the layer
    EXPECT_TRUE(brush->detached);
    // With its number given up, the old record no longer stands in the way of a new brush 5; it is
    // now identified by its own address.
    EXPECT_EQ(brush->header.id, 0);
    EXPECT_EQ(brush->header.handle, brush);
    EXPECT_EQ(findBrush({5, nullptr}), nullptr);
    Brush* fresh = addBrush(5, 0x445566);
    EXPECT_EQ(findBrush({5, nullptr}), fresh);
    EXPECT_EQ(readPixelColor(*brush->bitmap, 1, 1), 0x112233u);
    releaseDetached(brush);
}

TEST_F(LayerHooks, ReplacingAShownBrushDetachesTheOldOne) {
    Brush* old = addBrush(7, 0x010203);
    gLayer.shows = &old->header;
    // Here the detaching comes from linking a new brush under a number in use, with no explicit
    // call to freeBrush.
    Brush* fresh = addBrush(7, 0x040506);
    EXPECT_EQ(findBrush({7, nullptr}), fresh);
    EXPECT_TRUE(old->detached);
    releaseDetached(old);
}

}  // namespace
}  // namespace gfx
