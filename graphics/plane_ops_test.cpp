// Mask modes, alpha-to-mask, mask-to-alpha and alpha-to-alpha: the tables
// of each operation over every combination of source and destination.
#include <gtest/gtest.h>

#include "graphics/plane_ops.h"

namespace gfx {
namespace {

// A 1 × 1 combination at an odd bit position inside a word, so that the
// neighbouring bits show any spill.
struct BitPair {
    bool s, d;
};
// The order must match the columns of the expected table, which is indexed by the same i.
const BitPair kPairs[] = {{false, false}, {false, true}, {true, false}, {true, true}};

TEST(MaskModes, BltMaskToMaskTable) {
    // Expected d' for (s,d) = 00, 01, 10, 11.
    const bool expected[6][4] = {
        {0, 1, 1, 1},  // VISIBLE: d OR s
        {0, 1, 0, 0},  // INVISIBLE: d AND NOT s
        {0, 0, 1, 1},  // VANILLACOPY: s
        {0, 1, 1, 0},  // XOR
        {0, 0, 0, 1},  // AND
        {0, 1, 1, 1},  // OR
    };
    for (int mode = 0; mode < 6; ++mode)
        for (int i = 0; i < 4; ++i) {
            // Source pixel 3 is bit 3 of its byte and destination pixel 13 is bit 5 of the next
            // byte, so a copy that ignored bit alignment would fail.
            auto src = AllocMask(20, 1, true);
            auto dst = AllocMask(20, 1, true);
            src->setBit(3, 0, kPairs[i].s);
            dst->setBit(13, 0, kPairs[i].d);
            BltMaskToMask(src.get(), 3, 0, dst.get(), 13, 0, 1, 1, mode);
            EXPECT_EQ(dst->bit(13, 0), expected[mode][i]) << "mode " << mode << " pair " << i;
            // Both masks start clear apart from the tested pixel, so a set neighbour can only come
            // from the operation.
            EXPECT_FALSE(dst->bit(12, 0) || dst->bit(14, 0)) << "mode " << mode;
        }
}

TEST(MaskModes, FillMaskRectTableOverUnalignedRows) {
    // Row of 40 bits, pattern 1010..., filled over bits 3..36.
    const int setAll = 1, clearAll = 2, invert = 3, unchanged = 0;
    // Indexed by mode. MASKAND is the unchanged entry, because combining with a fully set shape
    // keeps each destination bit.
    const int effect[6] = {setAll, clearAll, setAll, invert, unchanged, setAll};
    for (int mode = 0; mode < 6; ++mode) {
        auto m = AllocMask(40, 2, true);
        for (int x = 0; x < 40; x += 2) m->setBit(x, 1, true);
        // The span starts and ends inside a byte with whole bytes between, so the single-bit and
        // whole-byte paths both run.
        FillMaskRect(m.get(), 3, 1, 34, 1, mode);
        for (int x = 0; x < 40; ++x) {
            bool before = x % 2 == 0;
            bool want = before;
            // Bits 0..2 and 37..39 lie outside the fill and must keep the pattern in every mode.
            if (x >= 3 && x < 37) {
                if (effect[mode] == setAll) want = true;
                else if (effect[mode] == clearAll) want = false;
                else if (effect[mode] == invert) want = !before;
            }
            EXPECT_EQ(m->bit(x, 1), want) << "mode " << mode << " x " << x;
            EXPECT_FALSE(m->bit(x, 0)) << "row 0 touched, mode " << mode;
        }
    }
}

TEST(MaskModes, BltAlphaToMaskCountsOnly255AsCovered) {
    // Expected d' for (a, d): a = 255 / 254 against d = 0 / 1.
    struct Case {
        int mode;
        bool full0, full1, part0, part1;
    };
    // Modes 0 and 2 copy the coverage, 1 writes its inverse, 3 flips the destination where
    // covered, 4 changes nothing, and 5 adds the coverage to what is set.
    const Case cases[] = {
        {0, 1, 1, 0, 0}, {2, 1, 1, 0, 0}, {1, 0, 0, 1, 1}, {3, 1, 0, 0, 1}, {4, 0, 1, 0, 1}, {5, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        auto a = AllocAlphaChannel(4, 1, true);
        // Two covered pixels and then two at 254, against destination bits 0, 1, 0, 1, put all
        // four combinations into one call.
        a->row(0)[0] = 255;
        a->row(0)[1] = 255;
        a->row(0)[2] = 254;
        a->row(0)[3] = 254;
        auto m = AllocMask(4, 1, true);
        m->setBit(1, 0, true);
        m->setBit(3, 0, true);
        BltAlphaToMask(a.get(), 0, 0, m.get(), 0, 0, 4, 1, c.mode);
        EXPECT_EQ(m->bit(0, 0), c.full0) << "mode " << c.mode;
        EXPECT_EQ(m->bit(1, 0), c.full1) << "mode " << c.mode;
        EXPECT_EQ(m->bit(2, 0), c.part0) << "mode " << c.mode;
        EXPECT_EQ(m->bit(3, 0), c.part1) << "mode " << c.mode;
    }
}

TEST(AlphaPlanes, BltAlphaToAlphaModes) {
    const int k = 100;
    struct Case {
        int mode, s, d, expected;
    };
    // Mode 2 turns 55 into 255 - 55 = 200. Mode 4 gives 200 * 100 / 255 = 78 with the fraction
    // dropped. Mode 5 inverts only where both bytes are nonzero, so 55 over 0 stays 0.
    const Case cases[] = {
        {0, 0, 9, 0},     {0, 77, 9, 77},   {1, 0, 9, 9},      {1, 77, 9, 77},   {2, 0, 9, 9},
        {2, 55, 9, 200},  {3, 0, 9, 9},     {3, 1, 9, 255},    {4, 0, 9, 9},     {4, 200, 9, 78},
        {5, 55, 0, 0},    {5, 55, 9, 200},  {5, 0, 9, 9},      {6, 0, 9, 9},     {6, 3, 9, k},
        {7, 0, 9, 0},     {7, 55, 0, 0},    {7, 55, 9, 55},    {8, 254, 9, 9},   {8, 255, 9, 255},
    };
    for (const Case& c : cases) {
        auto s = AllocAlphaChannel(1, 1, true);
        auto d = AllocAlphaChannel(1, 1, true);
        s->row(0)[0] = static_cast<uint8_t>(c.s);
        d->row(0)[0] = static_cast<uint8_t>(c.d);
        BltAlphaToAlpha(s.get(), 0, 0, d.get(), 0, 0, 1, 1, c.mode, k);
        EXPECT_EQ(d->row(0)[0], c.expected) << "mode " << c.mode << " s " << c.s << " d " << c.d;
    }
}

TEST(AlphaPlanes, MaskToAlphaVariantsAndFill) {
    auto m = AllocMask(3, 1, true);
    m->setBit(1, 0, true);
    for (bool clearOthers : {false, true}) {
        auto a = AllocAlphaChannel(3, 1, true);
        // The background of 40 tells an untouched byte from one that clearOthers set to 0.
        FillAlphaRect(a.get(), 0, 0, 3, 1, 40);
        BltMaskToAlpha(m.get(), 0, 0, a.get(), 0, 0, 3, 1, 200, clearOthers);
        EXPECT_EQ(a->row(0)[0], clearOthers ? 0 : 40);
        EXPECT_EQ(a->row(0)[1], 200);
        EXPECT_EQ(a->row(0)[2], clearOthers ? 0 : 40);
    }
}

TEST(PlaneRects, RectanglesAreCutToThePlanes) {
    auto a = AllocAlphaChannel(5, 5, true);
    // Cut to the plane, this covers columns 0..4 of rows 3 and 4, so the far corner is filled and
    // row 2 is not.
    FillAlphaRect(a.get(), -3, 3, 100, 100, 9);
    EXPECT_EQ(a->row(4)[4], 9);
    EXPECT_EQ(a->row(2)[0], 0);
    auto m = AllocMask(5, 5, true);
    // 4 + INT32_MAX does not fit in int32_t, so the cut must cope with edges beyond the 32-bit
    // range.
    FillMaskRect(m.get(), 4, 4, INT32_MAX, INT32_MAX, MASKVISIBLE);
    EXPECT_TRUE(m->bit(4, 4));
    // Five pixels end at bit 4 of byte 0, which makes byte 1 pure padding.
    EXPECT_EQ(m->row(4)[1], 0) << "padding bits of the row stay clear";
}

}  // namespace
}  // namespace gfx
