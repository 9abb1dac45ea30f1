// The neighbourhood filters: kernel widths, the blur taps, and the fast
// (separable, box-sum, sparse, sliding) forms against a literal evaluation
// of each kernel's definition; hostile radii and sigmas.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/filter.h"
#include "graphics/transform_test_util.h"

namespace gfx {
namespace {

using testing::makePicture;
using testing::rgbAt;

TEST(KernelWidth, RadiusOrSigmaSearch) {
    // A positive radius decides alone: 0.5 gives 3 even with sigma 9, and 1.01 rounds up to 2, so
    // 5. A radius of 0 or below leaves the choice to sigma, which is why {-3, 1} must match {0, 1}
    // at 7.
    struct Case { double radius, sigma; int64_t oneD, twoD; };
    // Widths of the search checked against a direct evaluation of its sums.
    const Case cases[] = {{2, 0, 5, 5}, {0.5, 9, 3, 3}, {1.01, 0, 5, 5}, {0, 0.5, 3, 3}, {0, 1, 7, 7},
                          {0, 2, 11, 11}, {0, 3.3, 17, 17}, {0, 10, 43, 43}, {0, 1e-11, 1, 1}, {-3, 1, 7, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(kernelWidth1D(c.radius, c.sigma, 1000), c.oneD) << c.radius << " " << c.sigma;
        EXPECT_EQ(kernelWidth2D(c.radius, c.sigma, 1000), c.twoD) << c.radius << " " << c.sigma;
    }
    // A huge sigma gives up at the limit instead of searching for ever.
    EXPECT_GT(kernelWidth1D(0, 1e12, 100), 100);
    EXPECT_GT(kernelWidth2D(0, 1e12, 100), 100);
}

TEST(BlurKernel, ThreeSubSamplesPerTapNormalised) {
    const double sigma = 1.0;
    std::vector<double> taps = blurKernel(3, sigma);
    // Fatal on a wrong size, because the loop below indexes taps[0] to taps[2].
    ASSERT_EQ(taps.size(), 3u);
    // Samples i = −4..4 into taps k / 3 for k = 0..8.
    double expected[3] = {};
    // Three samples per tap stretch sigma to 3, so the divisor 2 × 3² is 18. Adding 4 keeps the
    // dividend from going negative: −4..−2 fall into tap 0, −1..1 into tap 1 and 2..4 into tap 2.
    for (int i = -4; i <= 4; ++i) expected[(i + 4) / 3] += std::exp(-(i * i) / 18.0);
    double sum = expected[0] + expected[1] + expected[2];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(taps[k], expected[k] / sum, 1e-15);
}

// Depends on the coordinates alone, so two pictures built from it separately hold the same pixels.
// The unsigned factor makes the product wrap instead of overflowing.
uint32_t noise(int32_t x, int32_t y) { return static_cast<uint32_t>((x * 73 + y * 151) * 2654435761u >> 8) & 0xFFFFFF; }

// Literal 2-D convolution: replicated edges, weights / sum (1 when ≈ 0),
// each channel truncated and clamped.
std::unique_ptr<Bitmap> convolveDirect(const Bitmap& src, const std::vector<double>& k, int32_t W) {
    double sum = 0;
    for (double v : k) sum += v;
    // The edge kernel needs this: 24 weights of −1 and a centre of 24 add up to 0.
    if (std::fabs(sum) <= 1e-10) sum = 1;
    auto out = AllocBitmap(src.width, src.height, src.format);
    for (int32_t y = 0; y < src.height; ++y)
        for (int32_t x = 0; x < src.width; ++x) {
            uint32_t px = 0;
            for (int s = 0; s < 24; s += 8) {
                double acc = 0;
                for (int32_t v = 0; v < W; ++v)
                    for (int32_t u = 0; u < W; ++u) {
                        // The window is centred on (x, y): with W = 5 and x = 0, u = 0 asks for
                        // column −2 and reads column 0.
                        int32_t sx = std::clamp(x + u - W / 2, 0, src.width - 1), sy = std::clamp(y + v - W / 2, 0, src.height - 1);
                        acc += k[v * W + u] * ((rgbAt(src, sx, sy) >> s) & 0xFF);
                    }
                // The small offset lifts a value that rounding left just under a whole number,
                // which truncation would otherwise drop by one.
                double r = acc / sum + 1e-9;
                px |= static_cast<uint32_t>(r <= 0 ? 0 : r >= 255 ? 255 : static_cast<int32_t>(r)) << s;
            }
            storePixel(out->row(y) + x * out->bytesPerPixel, out->bytesPerPixel, ColorToPixel(out->format, px));
        }
    return out;
}

// Reports the largest channel difference once per picture pair instead of failing per pixel. The
// channels are made signed before subtracting, since an unsigned difference would wrap. Both
// pictures must have the size of a.
void expectClose(const Bitmap& a, const Bitmap& b, int32_t tolerance, const char* what) {
    int32_t worst = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            for (int s = 0; s < 24; s += 8)
                worst = std::max(worst, std::abs(static_cast<int32_t>((rgbAt(a, x, y) >> s) & 0xFF) - static_cast<int32_t>((rgbAt(b, x, y) >> s) & 0xFF)));
    EXPECT_LE(worst, tolerance) << what;
}

TEST(Convolution, FastFormsMatchTheLiteralKernels) {
    // Tied to the radius 2 passed to the filters below: 2 × 2 + 1 = 5. Changing one without the
    // other compares different kernels.
    const int32_t W = 5;
    const double sigma = 1.3;
    auto g = [&](int32_t u, int32_t v) { return std::exp(-(u * u + v * v) / (2 * sigma * sigma)) / (2 * M_PI * sigma * sigma); };
    std::vector<double> edge(W * W, -1.0), sharpen(W * W), emboss(W * W, 0.0);
    edge[W * W / 2] = W * W - 1;
    double total = 0;
    // Stores each negated weight and adds it up in one go, so total is negative and includes the
    // centre.
    for (int32_t v = -2; v <= 2; ++v)
        for (int32_t u = -2; u <= 2; ++u) total += sharpen[(v + 2) * W + u + 2] = -g(u, v);
    // Replaces the centre only after the sum is complete; −2 × total is positive and outweighs the
    // negative ring, leaving a positive kernel sum.
    sharpen[W * W / 2] = -2 * total;
    // Fills only the diagonal where the column is −v. One of the two offsets is negative whenever
    // v is not 0, so only the centre gets +8 and the other four get −8.
    for (int32_t v = -2; v <= 2; ++v) emboss[(v + 2) * W + (-v + 2)] = (-v < 0 || v < 0 ? -8.0 : 8.0) * g(-v, v);

    for (PixelFormat f : {PF_RGB16, PF_BGR24, PF_ARGB32}) {
        auto src = makePicture(13, 9, noise, f);
        // k is a reference, so the kernel vectors have to outlive the cases.
        struct Case { const char* what; std::function<int32_t(Bitmap&)> run; const std::vector<double>& k; int32_t tolerance; };
        const Case cases[] = {
            {"edge", [](Bitmap& b) { return edgeBitmap(b, 2); }, edge, 0},
            {"sharpen", [&](Bitmap& b) { return sharpenBitmap(b, 2, sigma); }, sharpen, 1},
            {"emboss", [&](Bitmap& b) { return embossBitmap(b, 2, sigma); }, emboss, 1},
        };
        for (const Case& c : cases) {
            // The filters work in place, so each case starts from a fresh copy while src stays the
            // input of the literal form.
            auto ours = makePicture(13, 9, noise, f);
            ASSERT_EQ(c.run(*ours), ERR_NONE);
            expectClose(*ours, *convolveDirect(*src, c.k, W), c.tolerance, c.what);
        }
        // Blur: rows then columns of the 1-D taps, each pass truncated to
        // 8 bits (a 16-bit picture keeps 8-bit channels between the passes,
        // which the literal form, going through the picture, cannot).
        if (f == PF_RGB16) continue;
        auto ours = makePicture(13, 9, noise, f);
        ASSERT_EQ(blurBitmap(*ours, 2, sigma), ERR_NONE);
        std::vector<double> taps = blurKernel(5, sigma), rowK(W * W, 0.0), colK(W * W, 0.0);
        for (int32_t i = 0; i < W; ++i) {
            // Taps in the middle row, or the middle column for colK, with zeros elsewhere turn the
            // 2-D convolution into a single 1-D pass.
            rowK[2 * W + i] = taps[i];
            colK[i * W + 2] = taps[i];
        }
        // The inner call is the row pass and must come first: truncation between the passes makes
        // the order matter at tolerance 0.
        expectClose(*ours, *convolveDirect(*convolveDirect(*src, rowK, W), colK, W), 0, "blur");
    }
}

// Weights that are divided by their sum give a constant back, and the exact comparison catches a
// channel such as 200 truncated to 199. The edge kernel is left out because its weights cancel to
// 0 on a flat picture.
TEST(Convolution, FlatPicturesStayFlat) {
    for (auto run : std::initializer_list<std::function<int32_t(Bitmap&)>>{
             [](Bitmap& b) { return blurBitmap(b, 3, 1.7); }, [](Bitmap& b) { return blurBitmap(b, 0, -1); },
             [](Bitmap& b) { return sharpenBitmap(b, 0, 1); }, [](Bitmap& b) { return oilPaintBitmap(b, 2); }}) {
        auto b = makePicture(20, 20, [](int32_t, int32_t) { return 0xC86432u; });
        ASSERT_EQ(run(*b), ERR_NONE);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(rgbAt(*b, x, y), 0xC86432u);
    }
}

TEST(Convolution, HostileRadiiAndSigmasLeaveThePictureAlone) {
    auto ref = makePicture(30, 20, noise);
    for (auto run : std::initializer_list<std::function<int32_t(Bitmap&)>>{
             [](Bitmap& b) { return blurBitmap(b, 1e9, -1); }, [](Bitmap& b) { return blurBitmap(b, 0, 1e15); },
             [](Bitmap& b) { return blurBitmap(b, 1e300, 1e300); }, [](Bitmap& b) { return sharpenBitmap(b, 0, 1e9); },
             [](Bitmap& b) { return edgeBitmap(b, 1e18); }, [](Bitmap& b) { return embossBitmap(b, 25, 1); },
             [](Bitmap& b) { return oilPaintBitmap(b, 1e9); }, [](Bitmap& b) { return charcoalBitmap(b, 1e9, 1e9); },
             [](Bitmap& b) { return blurBitmap(b, std::nan(""), std::nan("")); }}) {
        auto b = makePicture(30, 20, noise);
        EXPECT_EQ(run(*b), ERR_NONE);  // and returns at once: the kernel would be wider than the picture
    }
    // A return code does not show that the pixels survived, so one of the cases is also compared
    // with the untouched ref.
    auto b = makePicture(30, 20, noise);
    ASSERT_EQ(blurBitmap(*b, 1e9, -1), ERR_NONE);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(rgbAt(*b, x, y), rgbAt(*ref, x, y));
}

// The literal oil paint: count the window row by row, keep the pixel at
// which a count first passes every earlier one.
std::unique_ptr<Bitmap> oilDirect(const Bitmap& src, int32_t W) {
    auto out = AllocBitmap(src.width, src.height, src.format);
    for (int32_t y = 0; y < src.height; ++y)
        for (int32_t x = 0; x < src.width; ++x) {
            int32_t hist[256] = {}, best = 0, bx = x, by = y;
            // −W / 2 divides the negated width and truncates towards 0, so W = 5 scans −2..2.
            for (int32_t v = -W / 2; v <= W / 2; ++v)
                for (int32_t u = -W / 2; u <= W / 2; ++u) {
                    int32_t sx = std::clamp(x + u, 0, src.width - 1), sy = std::clamp(y + v, 0, src.height - 1);
                    uint32_t c = rgbAt(src, sx, sy);
                    // The weights add up to 1, which keeps the level within the 256 counters. Red
                    // is not masked, so this needs rgbAt to leave the top byte clear.
                    int32_t l = static_cast<int32_t>(0.114 * (c & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.299 * (c >> 16));
                    // The strict comparison settles ties by scan order: if one level reaches 3
                    // first, another level reaching 3 changes nothing and takes over only at 4.
                    if (++hist[l] > best) { best = hist[l]; bx = sx; by = sy; }
                }
            storePixel(out->row(y) + x * out->bytesPerPixel, out->bytesPerPixel, ColorToPixel(out->format, rgbAt(src, bx, by)));
        }
    return out;
}

TEST(OilPaint, SlidingHistogramPicksTheSamePixelAsTheLiteralScan) {
    // Few levels so that ties are common.
    auto pattern = [](int32_t x, int32_t y) { return ((x * 7 + y * 3 + (x * y) % 5) % 4) * 0x303030u + 0x102030u; };
    for (int32_t radius : {1, 2, 3}) {
        auto b = makePicture(17, 11, pattern);
        auto src = makePicture(17, 11, pattern);
        ASSERT_EQ(oilPaintBitmap(*b, radius), ERR_NONE);
        // Each level of the pattern has a single colour, and neighbouring levels differ by 48 per
        // channel, so a tie settled differently shows up at tolerance 0.
        expectClose(*b, *oilDirect(*src, 2 * radius + 1), 0, "oil");
    }
}

}  // namespace
}  // namespace gfx
