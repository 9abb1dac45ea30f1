// Gaussian blur, sharpen, edge, emboss and charcoal on the colour channels.
// The work is done on a scratch plane of 8-bit R, G, B triples that is
// unpacked and packed by one kernel per pixel size; kernels are applied in
// separable or sparse form, so a pixel costs O(kernel width), not its square.
#include "graphics/filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/filter_color.h"
#include "graphics/filter_rgb.h"

namespace gfx {
namespace {

// Filters a picture by weighting each pixel with its neighbours. The public functions tidy radius
// and sigma, get an odd kernel width from kernelWidth1D or kernelWidth2D, and do nothing but
// return ERR_NONE when that width exceeds either side of the picture. The colour filters then work
// inside withRgbPlane, while blurAlpha packs the alpha rows itself and shares convolveSeparable
// with the colour blur. Neighbours beyond the border repeat the border pixel, through clampIndex.
// Missing scratch memory comes back as ERR_MEM. Charcoal is a chain of whole filters.
constexpr double kTiny = 1e-10;

double gauss1(double i, double sigma) { return std::exp(-(i * i) / (2 * sigma * sigma)) / (std::sqrt(2 * M_PI) * sigma); }

// The search of both widths; `twoD` squares the sum of the 1-D weights
// (the 2-D Gaussian is separable) and divides by 2πσ² instead of √(2π)σ.
int64_t searchWidth(double sigma, int64_t limit, bool twoD) {
    // Avoids the division by sigma² below.
    if (std::fabs(sigma) <= kTiny) return 1;
    double norm1 = 0;  // Σ exp(−i²/2σ²) over the current width, kept up to date
    int64_t width = 5;
    for (int64_t i = -2; i <= 2; ++i) norm1 += std::exp(-static_cast<double>(i * i) / (2 * sigma * sigma));
    for (;;) {
        int64_t j = width / 2;
        double edge = gauss1(static_cast<double>(j), sigma);
        double n = twoD ? norm1 * norm1 / (2 * M_PI * sigma * sigma) : norm1 / (std::sqrt(2 * M_PI) * sigma);
        // Stops once the outermost tap, at distance width / 2, weighs less than one of 255 levels,
        // and returns the width before it. With sigma 1 in 1-D, 255 × edge / n is about 13.9 at
        // width 5, 1.13 at 7 and 0.03 at 9, so the result is 7.
        if (twoD ? edge / n < 1.0 / 255.0 : static_cast<int64_t>(255.0 * edge / n) < 1) return width - 2;
        // Ends the search for a large sigma. The result is above the limit, here the longer side
        // of the picture, so the callers find it too wide and leave the picture alone.
        if (width - 2 > limit) return width - 2;
        width += 2;
        double k = static_cast<double>(width / 2);
        // Two more columns add one tap on each side, both with the same weight, so the sum need
        // not be built again.
        norm1 += 2 * std::exp(-(k * k) / (2 * sigma * sigma));
    }
}

int64_t widthFromRadius(double radius) {
    // A radius of 2.5 gives 2 × 3 + 1 = 7.
    double w = 2 * std::ceil(radius) + 1;
    return w > 1e15 ? int64_t{1} << 50 : static_cast<int64_t>(w);
}

bool usableWidth(int64_t width, const Bitmap& b) { return width % 2 == 1 && width <= b.width && width <= b.height; }

uint8_t toByte(double v) {
    // The bias keeps a flat area flat: taps that sum to 1 − 1e-16 would
    // otherwise truncate every level one step down.
    v += 1e-9;
    // Truncates rather than rounds: 99.7 becomes 99.
    return static_cast<uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int32_t>(v));
}

int32_t clampIndex(int64_t i, int32_t n) { return static_cast<int32_t>(i < 0 ? 0 : i >= n ? n - 1 : i); }

// acc[i] += t × src[i]: the accumulation order per element is that of a
// plain loop over the taps, two lanes at a time.
void multiplyAdd(double* acc, const double* src, double t, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // The unaligned loads and stores are needed: callers pass src at any multiple of the channel
    // count, which can be an odd number of doubles.
    const __m128d tt = _mm_set1_pd(t);
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(acc + i, _mm_add_pd(_mm_loadu_pd(acc + i), _mm_mul_pd(tt, _mm_loadu_pd(src + i))));
#endif
    // Takes the last element of an odd count, or all of them without SSE2.
    for (; i < n; ++i) acc[i] += t * src[i];
}

void toDoubles(const uint8_t* src, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = src[i];
}

// Separable 1-D convolution of an interleaved n-channel byte plane, rows
// then columns, each pass truncated to bytes. Both passes accumulate whole
// rows (tap by tap), so the inner loops run over contiguous doubles.
int32_t convolveSeparable(uint8_t* data, int32_t w, int32_t h, int32_t n, const std::vector<double>& taps) {
    const int32_t W = static_cast<int32_t>(taps.size()), half = W / 2;
    const size_t rowLen = static_cast<size_t>(w) * n;
    // The row pass writes here and the column pass reads from here, so neither reads a value it
    // has already overwritten.
    ScratchBytes tmp(rowLen * static_cast<size_t>(h));
    if (!tmp) return ERR_MEM;
    // Each row gets half a kernel of repeated border pixels on both sides, so the tap loop needs
    // no clamping: w = 10 and W = 5 make 14 pixels.
    std::vector<double> pad(static_cast<size_t>(w + W - 1) * n), acc(rowLen);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = data + rowLen * y;
        for (int32_t x = 0; x < w + W - 1; ++x)
            for (int32_t c = 0; c < n; ++c) pad[static_cast<size_t>(x) * n + c] = src[static_cast<size_t>(clampIndex(x - half, w)) * n + c];
        std::fill(acc.begin(), acc.end(), 0.0);
        // Starting k pixels into the padded row lines tap k up with pixel x + k − half for every x
        // at once.
        for (int32_t k = 0; k < W; ++k) multiplyAdd(acc.data(), pad.data() + static_cast<size_t>(k) * n, taps[k], rowLen);
        uint8_t* out = tmp.data() + rowLen * y;
        for (size_t i = 0; i < rowLen; ++i) out[i] = toByte(acc[i]);
    }
    // Columns: each truncated row once as doubles, in a ring of W rows.
    ScratchBytes ringBytes(static_cast<uint64_t>(rowLen) * static_cast<uint64_t>(W) * sizeof(double));
    // The picture is still unchanged here, as the row pass wrote only to tmp.
    if (!ringBytes) return ERR_MEM;
    double* ring = reinterpret_cast<double*>(ringBytes.data());
    // −1 marks an empty slot, since no row has that number.
    std::vector<int32_t> ringRow(static_cast<size_t>(W), -1);
    // Row sy lives in slot sy % W. A window spans at most W consecutive rows, which fall into
    // different slots, so none is overwritten while in use: with W = 5, rows 3 to 7 use slots 3,
    // 4, 0, 1, 2. Rows repeated at the border find their slot already filled.
    auto rowAsDoubles = [&](int32_t sy) {
        double* slot = ring + rowLen * static_cast<size_t>(sy % W);
        if (ringRow[sy % W] != sy) {
            toDoubles(tmp.data() + rowLen * sy, slot, rowLen);
            ringRow[sy % W] = sy;
        }
        return slot;
    };
    for (int32_t y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0);
        for (int32_t k = 0; k < W; ++k) multiplyAdd(acc.data(), rowAsDoubles(clampIndex(int64_t{y} + k - half, h)), taps[k], rowLen);
        uint8_t* out = data + rowLen * y;
        for (size_t i = 0; i < rowLen; ++i) out[i] = toByte(acc[i]);
    }
    return ERR_NONE;
}

int32_t blurRgb(RgbPlane& rgb, double radius, double sigma) {
    if (std::fabs(sigma) <= kTiny) return ERR_NONE;
    int64_t limit = std::max(rgb.width, rgb.height);
    int64_t width = kernelWidth1D(radius, sigma, limit);
    // The limit was the longer side, so the shorter one has to be checked as well.
    if (width % 2 == 0 || width > rgb.width || width > rgb.height) return ERR_NONE;
    return convolveSeparable(rgb.data(), rgb.width, rgb.height, 3, blurKernel(static_cast<int32_t>(width), sigma));
}

int32_t edgeRgb(RgbPlane& rgb, double radius) {
    // Sigma matters only for radius 0, where 0.5 leads to width 3.
    int64_t width = kernelWidth1D(radius, 0.5, std::max(rgb.width, rgb.height));
    if (width % 2 == 0 || width > rgb.width || width > rgb.height) return ERR_NONE;
    // −1 everywhere, W² − 1 at the centre, sum 0 (so divided by 1):
    // W² × centre − (window sum), in exact integers through box sums.
    const int32_t w = rgb.width, h = rgb.height, W = static_cast<int32_t>(width), half = W / 2;
    const size_t rowLen = static_cast<size_t>(w) * 3;
    ScratchBytes rowSums(rowLen * static_cast<size_t>(h) * sizeof(int32_t));
    if (!rowSums) return ERR_MEM;
    int32_t* hs = reinterpret_cast<int32_t*>(rowSums.data());
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = rgb.data() + rowLen * y;
        int32_t* out = hs + rowLen * y;
        for (int32_t c = 0; c < 3; ++c) {
            int32_t sum = 0;
            // The full window sum for x = 0; the loop below only slides it.
            for (int32_t k = -half; k <= half; ++k) sum += src[clampIndex(k, w) * 3 + c];
            for (int32_t x = 0; x < w; ++x) {
                out[x * 3 + c] = sum;
                // Moves the window one pixel right: x + half + 1 enters and x − half leaves. Both
                // are clamped, so border pixels count as often as in a full sum.
                sum += src[clampIndex(int64_t{x} + half + 1, w) * 3 + c] - src[clampIndex(int64_t{x} - half, w) * 3 + c];
            }
        }
    }
    // Needs 64 bits: W² × 255 passes the int32_t range once W is above about 2900. It starts as
    // the window around row 0 and slides down a row at a time.
    std::vector<int64_t> box(rowLen, 0);
    for (int32_t k = -half; k <= half; ++k) {
        const int32_t* r = hs + rowLen * clampIndex(k, h);
        for (size_t i = 0; i < rowLen; ++i) box[i] += r[i];
    }
    const int64_t area = int64_t{W} * W;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* out = rgb.data() + rowLen * y;
        // Can work in place, because the neighbours come from the row sums and only the centre is
        // read from the plane. With W = 3, a centre of 100 among eight pixels of 90 gives 9 × 100
        // − 820 = 80; a flat area gives 0.
        for (size_t i = 0; i < rowLen; ++i)
            out[i] = static_cast<uint8_t>(std::clamp<int64_t>(area * out[i] - box[i], 0, 255));
        const int32_t* add = hs + rowLen * clampIndex(int64_t{y} + half + 1, h);
        const int32_t* sub = hs + rowLen * clampIndex(int64_t{y} - half, h);
        for (size_t i = 0; i < rowLen; ++i) box[i] += add[i] - sub[i];
    }
    return ERR_NONE;
}

// With radius 0 the sigma passed in is ignored and 1 is used, so it counts only together with a
// positive radius.
double effectiveSigma(double radius, double sigma) { return radius == 0 ? 1.0 : sigma; }
// A NaN or negative radius becomes 0, which makes the kernel width a matter of search.
double nonNegativeRadius(double radius) { return std::isnan(radius) || radius < 0 ? 0 : radius; }

}  // namespace

// A positive radius alone decides the width; sigma and limit are used only for the search.
int64_t kernelWidth1D(double radius, double sigma, int64_t limit) {
    return radius > 0 ? widthFromRadius(radius) : searchWidth(sigma, limit, false);
}

int64_t kernelWidth2D(double radius, double sigma, int64_t limit) {
    return radius > 0 ? widthFromRadius(radius) : searchWidth(sigma, limit, true);
}

std::vector<double> blurKernel(int32_t width, double sigma) {
    std::vector<double> taps(static_cast<size_t>(width), 0.0);
    // Takes three samples per tap, a third of a pixel apart, hence 18σ² = 2(3σ)² below. Width 5
    // gives bias 7, so i runs from −7 to 7 and the 15 samples fall into taps 0 to 4.
    const int64_t bias = 3 * int64_t{width} / 2;
    int64_t k = 0;
    for (int64_t i = -bias; i <= bias; ++i, ++k) {
        size_t tap = static_cast<size_t>(k / 3);
        // An even width yields one sample too many: width 4 has 13, and the last would go to tap
        // 4.
        if (tap < taps.size())
            taps[tap] += std::exp(-static_cast<double>(i * i) / (18 * sigma * sigma)) / (std::sqrt(2 * M_PI) * sigma);
    }
    double sum = 0;
    for (double t : taps) sum += t;
    // Makes the taps sum to 1, so that a flat area keeps its level.
    for (double& t : taps) t /= sum;
    return taps;
}

int32_t blurBitmap(Bitmap& bitmap, double radius, double sigma) {
    radius = nonNegativeRadius(radius);
    // A negative sigma means a third of the radius: radius 6 gives 2. This comes before
    // effectiveSigma, which turns the 0 from a zero radius into 1.
    if (sigma < 0) sigma = radius / 3;
    sigma = effectiveSigma(radius, sigma);
    return withRgbPlane(bitmap, [&](RgbPlane& rgb) { return blurRgb(rgb, radius, sigma); });
}

int32_t edgeBitmap(Bitmap& bitmap, double radius) {
    radius = nonNegativeRadius(radius);
    return withRgbPlane(bitmap, [&](RgbPlane& rgb) { return edgeRgb(rgb, radius); });
}

int32_t sharpenBitmap(Bitmap& bitmap, double radius, double sigma) {
    radius = nonNegativeRadius(radius);
    sigma = effectiveSigma(radius, sigma);
    int64_t width = kernelWidth2D(radius, sigma, std::max(bitmap.width, bitmap.height));
    if (!usableWidth(width, bitmap) || std::fabs(sigma) <= kTiny) return ERR_NONE;
    // Entries −G(u)G(v)/(2πσ²), centre 2 × Σ: with s = (Σg)² the sum is
    // (s + 1)/(2πσ²), so the result is ((1 + 2s) × centre − Σ g(u)g(v)p) / (s + 1).
    const int32_t W = static_cast<int32_t>(width), half = W / 2;
    std::vector<double> g(static_cast<size_t>(W));
    double g1 = 0;
    // The factor 1/(2πσ²) is left out of the weights, as it cancels in the final quotient.
    for (int32_t i = 0; i < W; ++i) g1 += g[i] = std::exp(-static_cast<double>((i - half) * (i - half)) / (2 * sigma * sigma));
    const double s = g1 * g1;
    return withRgbPlane(bitmap, [&](RgbPlane& rgb) {
        const int32_t w = rgb.width, h = rgb.height;
        const size_t rowLen = static_cast<size_t>(w) * 3;
        // Unlike in convolveSeparable, the row pass stays in doubles, with no truncation between
        // the passes; this costs 24 bytes per pixel.
        ScratchBytes rows(rowLen * static_cast<size_t>(h) * sizeof(double));
        if (!rows) return static_cast<int32_t>(ERR_MEM);
        double* hs = reinterpret_cast<double*>(rows.data());
        std::vector<double> pad(static_cast<size_t>(w + W - 1) * 3), acc(rowLen);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* src = rgb.data() + rowLen * y;
            for (int32_t x = 0; x < w + W - 1; ++x)
                for (int32_t c = 0; c < 3; ++c) pad[static_cast<size_t>(x) * 3 + c] = src[clampIndex(x - half, w) * 3 + c];
            double* out = hs + rowLen * y;
            std::fill(out, out + rowLen, 0.0);
            for (int32_t k = 0; k < W; ++k) multiplyAdd(out, pad.data() + static_cast<size_t>(k) * 3, g[k], rowLen);
        }
        for (int32_t y = 0; y < h; ++y) {
            std::fill(acc.begin(), acc.end(), 0.0);
            for (int32_t k = 0; k < W; ++k) multiplyAdd(acc.data(), hs + rowLen * clampIndex(int64_t{y} + k - half, h), g[k], rowLen);
            uint8_t* out = rgb.data() + rowLen * y;
            // In a flat area of level p, acc is s × p, so the quotient is (s + 1)p / (s + 1) = p
            // and only differences are strengthened. The centre is read from the plane just before
            // it is overwritten.
            for (size_t i = 0; i < rowLen; ++i) out[i] = toByte(((1 + 2 * s) * out[i] - acc[i]) / (s + 1));
        }
        return static_cast<int32_t>(ERR_NONE);
    });
}

int32_t embossBitmap(Bitmap& bitmap, double radius, double sigma) {
    radius = nonNegativeRadius(radius);
    sigma = effectiveSigma(radius, sigma);
    int64_t width = kernelWidth2D(radius, sigma, std::max(bitmap.width, bitmap.height));
    if (!usableWidth(width, bitmap) || std::fabs(sigma) <= kTiny) return ERR_NONE;
    // Only the anti-diagonal (u = −v) carries weight: W taps per pixel.
    const int32_t W = static_cast<int32_t>(width), half = W / 2;
    std::vector<double> taps(static_cast<size_t>(W));
    double sum = 0;
    for (int32_t v = -half; v <= half; ++v) {
        int32_t u = -v;
        double e = std::exp(-static_cast<double>(u * u + v * v) / (2 * sigma * sigma)) / (2 * M_PI * sigma * sigma);
        // Off the centre either u or v is negative, so only the centre tap gets +8 and the others
        // get −8.
        sum += taps[v + half] = (u < 0 || v < 0 ? -8.0 : 8.0) * e;
    }
    // A sum near 0 would blow up the division below; the result then stays unscaled.
    if (std::fabs(sum) <= kTiny) sum = 1;
    return withRgbPlane(bitmap, [&](RgbPlane& rgb) {
        const int32_t w = rgb.width, h = rgb.height;
        const size_t rowLen = static_cast<size_t>(w) * 3;
        // Each pixel reads neighbours from rows above it, which the plane already holds in their
        // new form, so the source must be a copy.
        ScratchBytes copy(rowLen * static_cast<size_t>(h));
        if (!copy) return static_cast<int32_t>(ERR_MEM);
        std::memcpy(copy.data(), rgb.data(), rowLen * static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    double acc = 0;
                    // Tap v reads the pixel v rows down and v columns to the left: v = 1 is the
                    // lower left neighbour, v = −1 the upper right one.
                    for (int32_t v = -half; v <= half; ++v)
                        acc += taps[v + half] *
                               copy.data()[rowLen * clampIndex(int64_t{y} + v, h) + clampIndex(int64_t{x} - v, w) * 3 + c];
                    rgb.data()[rowLen * y + x * 3 + c] = toByte(acc / sum);
                }
        return static_cast<int32_t>(ERR_NONE);
    });
}

int32_t charcoalBitmap(Bitmap& bitmap, double radius, double sigma) {
    // Each step works on the result of the one before, and the first error ends the chain, with
    // the bitmap keeping the steps already done. Edge turns flat areas to 0 and leaves bright
    // lines, so the inversion has to follow it to give dark lines on a light ground.
    int32_t err = grayscaleBitmap(bitmap);
    if (!err) err = edgeBitmap(bitmap, radius);
    if (!err) err = blurBitmap(bitmap, radius, sigma);
    if (!err) err = normalizeBitmap(bitmap);
    if (!err) err = invertBitmap(bitmap);
    if (!err) err = grayscaleBitmap(bitmap);
    return err;
}

int32_t blurAlpha(AlphaChannel& alpha, double radius, double sigma) {
    radius = nonNegativeRadius(radius);
    if (sigma < 0) sigma = radius / 3;
    sigma = effectiveSigma(radius, sigma);
    // Checked before the kernel is built, where a sigma of 0 would divide by zero.
    if (std::fabs(sigma) <= kTiny) return ERR_NONE;
    int64_t width = kernelWidth1D(radius, sigma, std::max(alpha.width, alpha.height));
    if (width % 2 == 0 || width > alpha.width || width > alpha.height) return ERR_NONE;
    // The rows are padded to a multiple of 4: blur a packed copy.
    const int32_t w = alpha.width, h = alpha.height;
    ScratchBytes packed(static_cast<uint64_t>(w) * static_cast<uint64_t>(h));
    if (!packed) return ERR_MEM;
    for (int32_t y = 0; y < h; ++y) std::memcpy(packed.data() + static_cast<size_t>(w) * y, alpha.row(y), static_cast<size_t>(w));
    int32_t err = convolveSeparable(packed.data(), w, h, 1, blurKernel(static_cast<int32_t>(width), sigma));
    // Only the packed copy has been worked on so far, so an error leaves the alpha channel as it
    // was.
    if (err) return err;
    for (int32_t y = 0; y < h; ++y) std::memcpy(alpha.row(y), packed.data() + static_cast<size_t>(w) * y, static_cast<size_t>(w));
    return ERR_NONE;
}

}  // namespace gfx
