// The fast row kernels against the reference, bit for bit, in every pixel
// format, and the pinned blend results both must give.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/blit_kernels.h"

namespace gfx {
namespace {

// Lets one loop run the same expectation over both implementations. The getter takes a format
// because the fast kernels come one set per pixel format.
struct KernelSet {
    const char* name;
    const RowKernels& (*get)(PixelFormat);
};
// Adapts referenceKernels to the getter's signature; one reference set serves every format, so the
// argument is ignored.
const RowKernels& reference(PixelFormat) { return referenceKernels(); }
// The type of get picks the one-argument overload of fastKernels, so "fast" means the best
// instruction set this processor has.
const KernelSet kSets[] = {{"reference", reference}, {"fast", fastKernels}};

// Runs the alpha kernel on a row of one pixel. That never fills a group of eight, so the fast sets
// finish it in their scalar code; the vector paths are exercised by the random rows of
// FastEqualsReference.
uint32_t alphaOver(const RowKernels& k, PixelFormat f, uint32_t s, uint32_t d, uint8_t a) {
    uint8_t src[4] = {}, dst[4] = {};
    int bpp = bytesPerPixel(f);
    storePixel(src, bpp, s);
    storePixel(dst, bpp, d);
    k.alpha(f, src, &a, dst, 1);
    return loadPixel(dst, bpp);
}

// Blends in 0xAARRGGBB: the channels follow the formula, the A byte is
// zeroed unless the source is taken whole (255) or the destination kept (0).
TEST(BlendPinned, ArgbCases) {
    struct Case {
        uint32_t s, d;
        uint8_t a;
        uint32_t expected;
    };
    // The last case shows the rounding toward minus infinity at a = 254: red is 0x30 + ((-32 ×
    // 254) >> 8) = 48 - 32 = 0x10, while blue is 0x10 + ((32 × 254) >> 8) = 16 + 31 = 0x2F.
    const Case cases[] = {
        {0x00FFFFFF, 0x00000000, 128, 0x007F7F7F},  // 255 over 0 gives 127
        {0x00000000, 0x00FFFFFF, 128, 0x007F7F7F},  // 0 over 255 gives 127 (arithmetic shift)
        {0xAA123456, 0xBB654321, 255, 0xAA123456},  // the source pixel, A byte included
        {0xAA123456, 0xBB654321, 0, 0xBB654321},    // the destination untouched
        {0xFFFFFFFF, 0xFF000000, 1, 0x00000000},    // (255 × 1) >> 8 = 0, A byte cleared
        {0x00000000, 0x00FFFFFF, 1, 0x00FEFEFE},    // (−255 × 1) >> 8 = −1
        {0x00102030, 0x00302010, 254, 0x0010202F},
    };
    for (const KernelSet& set : kSets)
        for (const Case& c : cases)
            EXPECT_EQ(alphaOver(set.get(PF_ARGB32), PF_ARGB32, c.s, c.d, c.a), c.expected)
                << set.name << " s=" << std::hex << c.s << " d=" << c.d << " a=" << std::dec << int(c.a);
}

TEST(BlendPinned, AlphaByteClearedInEveryThirtyTwoBitFormat) {
    for (PixelFormat f : {PF_ARGB32, PF_BGRA32, PF_RGBA32, PF_ABGR32}) {
        uint32_t white = ColorToPixel(f, 0xFFFFFF), black = 0;
        // The bits that white leaves clear are the A byte, wherever the format keeps it. Both
        // inputs have it full, so a zero in the result can only come from the kernel clearing it.
        uint32_t alphaBits = ~(ColorToPixel(f, 0xFFFFFF));
        for (const KernelSet& set : kSets) {
            uint32_t out = alphaOver(set.get(f), f, white | alphaBits, black | alphaBits, 128);
            EXPECT_EQ(out, ColorToPixel(f, 0x7F7F7F)) << set.name << " format " << f;
        }
    }
}

TEST(BlendPinned, SixteenBitChannelsBlendFromTheirTopBits) {
    // 5-bit 31 is 248 as 8 bits: 248 over 0 at 128 is 124, stored as 15.
    for (const KernelSet& set : kSets)
        EXPECT_EQ(alphaOver(set.get(PF_RGB15), PF_RGB15, 0x7FFF, 0, 128), (15u << 10) | (15u << 5) | 15u) << set.name;
}

// Random rows through both kernel sets; the destinations must match byte for byte.
class KernelDifferential : public ::testing::TestWithParam<int> {
protected:
    // Seeded from the format number, so a failing round repeats exactly. An added or removed rng()
    // call shifts all data drawn after it.
    std::mt19937 rng{1234u + static_cast<unsigned>(GetParam())};
    PixelFormat format() const { return static_cast<PixelFormat>(GetParam()); }

    std::vector<uint8_t> randomBytes(size_t n) {
        std::vector<uint8_t> v(n);
        for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
        return v;
    }
    // Alpha and coverage with many 0 and 255 runs and some values between.
    std::vector<uint8_t> randomAlpha(size_t n) {
        std::vector<uint8_t> v(n);
        // The pattern is chosen once per row. Pattern 2 alternates runs of five, so each group of
        // eight mixes 0 and 255 and has to select pixel by pixel.
        int mode = static_cast<int>(rng() % 4);
        for (size_t i = 0; i < n; ++i) {
            uint32_t r = rng();
            if (mode == 0) v[i] = static_cast<uint8_t>(r);
            else if (mode == 1) v[i] = (r & 3) == 0 ? static_cast<uint8_t>(r >> 8) : ((r & 4) ? 255 : 0);
            else if (mode == 2) v[i] = i / 5 % 2 ? 255 : 0;
            else v[i] = static_cast<uint8_t>(r % 70);  // around the 0..64 range of mode 4
        }
        return v;
    }
};

TEST_P(KernelDifferential, FastEqualsReference) {
    const PixelFormat f = format();
    const int bpp = bytesPerPixel(f);
    const RowKernels& ref = referenceKernels();
    for (KernelIsa isa : {KernelIsa::Baseline, KernelIsa::Avx2}) {
    // Calling the AVX2 kernels on a processor without them would stop the test with an illegal
    // instruction.
    if (!isaSupported(isa)) continue;
    SCOPED_TRACE(isa == KernelIsa::Avx2 ? "AVX2 kernels" : "baseline kernels");
    const RowKernels& fast = fastKernels(f, isa);
    for (int round = 0; round < 400; ++round) {
        const int32_t w = static_cast<int32_t>(rng() % 160);  // several 32-pixel groups of mask bytes
        // Up to 23, so a row can start at any bit of a mask byte and up to two whole bytes into
        // the mask.
        const int32_t bit0 = static_cast<int32_t>(rng() % 24);
        // The four spare bytes keep the buffers non-empty at width 0; in dst they also expose a
        // store past the row's end, since whole vectors are compared.
        std::vector<uint8_t> src = randomBytes(static_cast<size_t>(w) * bpp + 4);
        std::vector<uint8_t> dst = randomBytes(static_cast<size_t>(w) * bpp + 4);
        std::vector<uint8_t> mask = randomBytes(static_cast<size_t>(w + bit0) / 8 + 2);
        // Random bytes are rarely 0x00 or 0xFF, so a third of the rounds repeat 00 FF FF to reach
        // the short ways for clear and full mask bytes.
        if (rng() % 3 == 0)
            for (size_t i = 0; i < mask.size(); ++i) mask[i] = (i % 3) ? 0xFF : 0x00;
        // Two bytes per pixel, because mode 3 reads coverage as 16-bit words; the other uses take
        // the first w bytes.
        std::vector<uint8_t> alpha = randomAlpha(static_cast<size_t>(w) * 2 + 2);
        std::vector<uint8_t> dstAlpha = randomBytes(static_cast<size_t>(w) + 1);
        uint32_t pixel = ColorToPixel(f, rng() & 0xFFFFFF);
        SCOPED_TRACE(::testing::Message() << "round " << round << " width " << w << " bit0 " << bit0);

        // Each run starts from fresh copies of dst and dstAlpha, so no operation sees the output
        // of an earlier one.
        auto check = [&](const char* op, auto run) {
            std::vector<uint8_t> a = dst, b = dst, aa = dstAlpha, ba = dstAlpha;
            run(ref, a.data(), aa.data());
            run(fast, b.data(), ba.data());
            EXPECT_EQ(a, b) << op;
            EXPECT_EQ(aa, ba) << op << " (alpha plane)";
        };
        check("copy", [&](const RowKernels& k, uint8_t* d, uint8_t*) { k.copy(f, src.data(), d, w); });
        check("mask", [&](const RowKernels& k, uint8_t* d, uint8_t*) { k.mask(f, src.data(), mask.data(), bit0, d, w); });
        check("alpha", [&](const RowKernels& k, uint8_t* d, uint8_t*) { k.alpha(f, src.data(), alpha.data(), d, w); });
        check("fill", [&](const RowKernels& k, uint8_t* d, uint8_t*) { k.fill(f, d, pixel, w); });
        check("template", [&](const RowKernels& k, uint8_t* d, uint8_t*) { k.stencil(f, mask.data(), bit0, pixel, d, w); });
        for (int mode = 0; mode <= 4; ++mode)
            for (bool withSource : {false, true}) {
                // Drawn outside the lambda, which runs once per kernel set; drawn inside, the two
                // sets would get different intensities.
                const int32_t intensity = static_cast<int32_t>(rng() % 256);
                check("coverage", [&](const RowKernels& k, uint8_t* d, uint8_t* da) {
                    CoverageRow row;
                    row.coverage = alpha.data();
                    row.words = mode == 3;
                    row.pixel = pixel;
                    row.source = withSource ? src.data() : nullptr;
                    row.dst = d;
                    // Set in every mode, though just modes 2 and 3 update it, so the comparison
                    // also catches a write in the others.
                    row.dstAlpha = da;
                    row.width = w;
                    row.mode = mode;
                    row.k = intensity;
                    k.coverage(f, row);
                });
            }
    }
    }
}

// The parameter is cast straight to PixelFormat, so the formats must stay numbered from 0 without
// gaps.
INSTANTIATE_TEST_SUITE_P(AllFormats, KernelDifferential, ::testing::Range(0, kPixelFormatCount));

}  // namespace
}  // namespace gfx
