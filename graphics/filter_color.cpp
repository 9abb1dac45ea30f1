// Per-pixel colour filters with one kernel per pixel size.
#include "graphics/filter_color.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/picture_save.h"
#include "graphics/transform_planes.h"

namespace gfx {
namespace {

// Calls f(r, g, b) for every pixel; f changes the three channels in place.
template <typename F>
int32_t mapPixels(Bitmap& bitmap, F&& f) {
    // The lock object is scoped to this call, so a filter built from several walks takes a new one
    // for each walk, and a refusal leaves the pixels as the previous walk left them.
    ScopedLock lock(bitmap);
    if (!lock.ok()) return ERR_LOCKBMAP;
    const PixelLock& p = lock.get();
    ChannelCodec codec(p.format);
    // withPixelSize hands the byte count over as the compile-time constant B, so the load and
    // store in the inner loop work with a constant size.
    withPixelSize(p.bytesPerPixel, [&]<int B>() {
        // Rows run top to bottom and pixels left to right. monochromeDithered pairs two separate
        // walks by position, so this order must stay the same from walk to walk.
        for (int32_t y = 0; y < p.height; ++y) {
            uint8_t* row = p.row(y);
            for (int32_t x = 0; x < p.width; ++x) {
                uint32_t v = loadPixel(row + x * B, B);
                int32_t r, g, b;
                codec.unpack(v, r, g, b);
                f(r, g, b);
                // pack gets the old value v along with the new channels, which is how the bits
                // outside the three channels, such as a 32-bit pixel's alpha byte, are carried
                // over.
                storePixel(row + x * B, B, codec.pack(v, r, g, b));
            }
        }
    });
    return ERR_NONE;
}

// Each table needs 256 entries, because the unpacked channel value is used directly as the index.
int32_t mapTables(Bitmap& bitmap, const uint8_t* tr, const uint8_t* tg, const uint8_t* tb) {
    return mapPixels(bitmap, [&](int32_t& r, int32_t& g, int32_t& b) {
        r = tr[r];
        g = tg[g];
        b = tb[b];
    });
}

int32_t clampByte(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int32_t>(v); }

// The hexcone model, all three in 0..1.
void rgbToHsb(int32_t r, int32_t g, int32_t b, double& h, double& s, double& v) {
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    v = mx / 255.0;
    s = mx == 0 ? 0 : (mx - mn) / mx;
    h = 0;
    // For a gray pixel delta would be zero and divide the hue below; hue stays 0, and with s = 0
    // hsbToRgb ignores it.
    if (mx == mn) return;
    double delta = mx - mn;
    // The hue is first measured in sixths of a turn: around 0 when red is largest, 2 for green, 4
    // for blue. Magenta (255, 0, 255) ties, takes the red branch, gets −1, then −1/6, and the last
    // step wraps it to 5/6.
    if (r == mx) h = (g - b) / delta;
    else if (g == mx) h = 2.0 + (b - r) / delta;
    else h = 4.0 + (r - g) / delta;
    h /= 6.0;
    if (h < 0) h += 1.0;
}

void hsbToRgb(double h, double s, double v, double& r, double& g, double& b) {
    if (s == 0) {
        r = g = b = v;
        return;
    }
    // Dropping the whole turns puts hh in 0..6, so a hue of 1 equals a hue of 0. The integer part
    // picks the sector and f is the position inside it.
    double hh = 6.0 * (h - std::floor(h));
    double f = hh - std::floor(hh);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // Neighbouring sectors give the same colour at their common edge, so a hue rounded to just
    // below a whole sector does no harm. Magenta has hh = 5, f = 0, hence p = 0 and q = 1 at full
    // brightness: (1, 0, 1).
    switch (static_cast<int>(hh)) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
}

void rgbToHsl(int32_t ri, int32_t gi, int32_t bi, double& h, double& s, double& l) {
    double r = ri / 255.0, g = gi / 255.0, b = bi / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b}), c = mx - mn;
    l = (mx + mn) / 2.0;
    h = s = 0;
    // Leaving here for grays also protects the saturation divisors below: black and white are the
    // only colours that would make them zero.
    if (c <= 0) return;
    // The extra 6 when green is below blue keeps the hue from going negative, so no wrap is needed
    // afterwards.
    if (mx == r) h = (g - b) / c + (g < b ? 6.0 : 0.0);
    else if (mx == g) h = 2.0 + (b - r) / c;
    else h = 4.0 + (r - g) / c;
    h /= 6.0;
    s = l <= 0.5 ? c / (2.0 * l) : c / (2.0 - 2.0 * l);
}

// One channel as a function of hue: it climbs from p to q in the first sixth, holds q up to one
// half, falls back to p by two thirds and stays there. A single correction by 1 is enough because
// hslToRgb passes a hue in 0..1 shifted by at most a third.
double hueChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

void hslToRgb(double h, double s, double l, double& r, double& g, double& b) {
    if (s == 0) {
        r = g = b = l;
        return;
    }
    // q is the largest channel and p the smallest, placed evenly around l. Pure red has l = 0.5
    // and s = 1, so q = 1 and p = 0.
    double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    r = hueChannel(p, q, h + 1.0 / 3);
    g = hueChannel(p, q, h);
    b = hueChannel(p, q, h - 1.0 / 3);
}

int32_t contrastPass(Bitmap& bitmap, double sign) {
    return mapPixels(bitmap, [&](int32_t& r, int32_t& g, int32_t& b) {
        double h, s, v;
        rgbToHsb(r, g, b, h, s, v);
        // Moves the brightness half of the way towards a sine curve (sign 1) or the same distance
        // away from it (sign −1). 0, 0.5 and 1 are fixed points; 0.25, where the curve is about
        // 0.146, goes to about 0.198 or 0.302.
        v += sign * 0.5 * (0.5 * (std::sin(M_PI * (v - 0.5)) + 1.0) - v);
        v = std::clamp(v, 0.0, 1.0);
        double rr, gg, bb;
        hsbToRgb(h, s, v, rr, gg, bb);
        r = clampByte(rr * 255.0);
        g = clampByte(gg * 255.0);
        b = clampByte(bb * 255.0);
    });
}

// A byte-for-byte snapshot of the pixel buffer. A default-constructed one has size 0, so it does
// not match a picture that has bytes.
struct PixelCopy {
    std::vector<uint8_t> bytes;
    void take(const Bitmap& b) { bytes.assign(b.pixels, b.pixels + b.byteSize); }
    bool same(const Bitmap& b) const { return bytes.size() == b.byteSize && std::memcmp(bytes.data(), b.pixels, bytes.size()) == 0; }
};

}  // namespace

int32_t grayscaleBitmap(Bitmap& bitmap) {
    return mapPixels(bitmap, [](int32_t& r, int32_t& g, int32_t& b) { r = g = b = lumaOf(r, g, b); });
}

int32_t monochromeThreshold(Bitmap& bitmap) {
    return mapPixels(bitmap, [](int32_t& r, int32_t& g, int32_t& b) { r = g = b = lumaOf(r, g, b) <= 128 ? 0 : 255; });
}

int32_t monochromeDithered(Bitmap& bitmap) {
    try {
        std::vector<uint32_t> colors;
        colors.reserve(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
        // This walk only collects the colours as 0xRRGGBB and leaves the channels as they were.
        if (int32_t err = mapPixels(bitmap, [&](int32_t& r, int32_t& g, int32_t& b) {
                colors.push_back(static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b));
            }))
            return err;
        if (colors.empty()) return ERR_NONE;
        Quantized reduced;
        if (!quantize(colors, bitmap.width, bitmap.height, {}, 2, true, reduced)) return ERR_MEM;
        auto luma = [](uint32_t c) { return lumaOf(int32_t(c >> 16 & 0xFF), int32_t(c >> 8 & 0xFF), int32_t(c & 0xFF)); };
        // Indexed by palette entry. The swap makes the darker entry black whichever order the
        // quantiser returns: a brighter entry 0 turns {0, 255} into {255, 0}.
        uint8_t shade[2] = {0, 255};
        if (reduced.palette.size() < 2) shade[0] = luma(reduced.palette[0]) <= 128 ? 0 : 255;
        else if (luma(reduced.palette[0]) > luma(reduced.palette[1])) std::swap(shade[0], shade[1]);
        // i advances once per pixel, so indices[i] belongs to the pixel collected at position i of
        // the first walk.
        size_t i = 0;
        return mapPixels(bitmap, [&](int32_t& r, int32_t& g, int32_t& b) { r = g = b = shade[reduced.indices[i++] ? 1 : 0]; });
    } catch (const std::bad_alloc&) {
        return ERR_MEM;
    }
}

int32_t invertBitmap(Bitmap& bitmap) {
    return mapPixels(bitmap, [](int32_t& r, int32_t& g, int32_t& b) {
        r = 255 - r;
        g = 255 - g;
        b = 255 - b;
    });
}

int32_t solarizeBitmap(Bitmap& bitmap, int32_t threshold) {
    int32_t t = std::clamp(threshold, 0, 255);
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i > t ? 255 - i : i);
    return mapTables(bitmap, table, table, table);
}

int32_t gammaBitmap(Bitmap& bitmap, double red, double green, double blue) {
    uint8_t tables[3][256];
    const double gammas[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        // NaN is tested explicitly because it compares false with everything and would otherwise
        // pass through to pow.
        double g = std::isnan(gammas[c]) || gammas[c] < 0 ? 0 : gammas[c];
        for (int i = 0; i < 256; ++i) {
            if (g == 1) { tables[c][i] = static_cast<uint8_t>(i); continue; }
            // Handled apart because 1.0 / g would divide by zero.
            if (g == 0) { tables[c][i] = 0; continue; }
            // Gammas above 1 brighten: with gamma 2, level 64 becomes 255 × √(64/255) ≈ 127.7,
            // stored as 128.
            double v = 255.0 * std::pow(i / 255.0, 1.0 / g);
            tables[c][i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v + 0.5));
        }
    }
    return mapTables(bitmap, tables[0], tables[1], tables[2]);
}

int32_t tintBitmap(Bitmap& bitmap, uint32_t rgb, int32_t level) {
    const int32_t k = std::clamp(level, 0, 255);
    const int32_t tr = (rgb >> 16) & 0xFF, tg = (rgb >> 8) & 0xFF, tb = rgb & 0xFF;
    return mapPixels(bitmap, [&](int32_t& r, int32_t& g, int32_t& b) {
        // Dividing by 256 with a level of at most 255 means the tint is not quite reached: 0
        // towards 255 at full level gives 254. Negative products round down, so 255 towards 0 at
        // level 128 moves by −128 to 127.
        r += ((tr - r) * k) >> 8;
        g += ((tg - g) * k) >> 8;
        b += ((tb - b) * k) >> 8;
    });
}

int32_t sepiaBitmap(Bitmap& bitmap, int32_t threshold) {
    const float t = static_cast<float>(std::clamp(threshold, 0, 255));
    auto clampF = [](float v) { return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int32_t>(v); };
    int32_t err = mapPixels(bitmap, [&](int32_t& r, int32_t& g, int32_t& b) {
        float y = 0.114f * static_cast<float>(b) + 0.587f * static_cast<float>(g) + 0.299f * static_cast<float>(r);
        // Red saturates at y = t, green later at 7t/6, and blue stays at zero until t/6, which
        // gives the warm cast. For t = 80 and y = 60 the result is (235, 221, 46).
        float red = y > t ? 255.0f : y + 255.0f - t;
        float green = y > 7.0f * t / 6.0f ? 255.0f : y + 255.0f - 7.0f * t / 6.0f;
        float blue = y < t / 6.0f ? 0.0f : y - t / 6.0f;
        float floor7 = t / 7.0f;
        // Dark pixels would otherwise lose green and blue completely; for t = 240 and y = 0, green
        // computes to −25 and is raised to about 34.
        if (green < floor7) green = floor7;
        if (blue < floor7) blue = floor7;
        r = clampF(red);
        g = clampF(green);
        b = clampF(blue);
    });
    if (err) return err;
    if ((err = normalizeBitmap(bitmap))) return err;
    return contrastPass(bitmap, 1.0);
}

int32_t contrastBitmap(Bitmap& bitmap, bool sharpen, int64_t times) {
    const double sign = sharpen ? 1.0 : -1.0;
    PixelCopy before, twoBefore;
    for (int64_t done = 0; done < times; ++done) {
        // The shift must come before take: during a pass, before holds its input and twoBefore the
        // input of the pass preceding it.
        twoBefore = before;
        before.take(bitmap);
        if (int32_t err = contrastPass(bitmap, sign)) return err;
        // A pass depends on nothing but the pixels and sign, so once one changes nothing, the
        // remaining ones would not either.
        if (before.same(bitmap)) break;
        // In the first pass twoBefore is still empty, hence done > 0. With times = 10 and the
        // repeat found at done = 4, five passes remain, so one more is run.
        if (done > 0 && twoBefore.same(bitmap)) {
            // Alternating A, B, A: an odd number of passes left ends on B.
            if ((times - done - 1) % 2 == 1) contrastPass(bitmap, sign);
            break;
        }
    }
    return ERR_NONE;
}

int32_t modulateBitmap(Bitmap& bitmap, double brightness, double saturation, double hue) {
    // Skips the conversion to floating point and back when nothing is asked for.
    if (brightness == 100 && saturation == 100 && hue == 100) return ERR_NONE;
    auto nonNegative = [](double v) { return std::isnan(v) || v < 0 ? 0.0 : v; };
    const double kb = nonNegative(brightness) * 0.01, ks = nonNegative(saturation) * 0.01;
    // 100 percent means no shift, 200 half a turn forward and 0 half a turn back.
    double shift = (nonNegative(hue) * 0.01 - 1.0) * 0.5;
    // An infinite shift would turn into NaN when its floor is subtracted below.
    if (!std::isfinite(shift)) shift = 0;
    auto round255 = [](double v) { return clampByte(v * 255.0 + 0.5); };
    return mapPixels(bitmap, [&](int32_t& r, int32_t& g, int32_t& b) {
        double h, s, l;
        rgbToHsl(r, g, b, h, s, l);
        h += shift;
        h -= std::floor(h);  // the same as adding or subtracting 1 until in range, for any shift
        s = std::min(s * ks, 1.0);
        l = std::min(l * kb, 1.0);
        double rr, gg, bb;
        hslToRgb(h, s, l, rr, gg, bb);
        r = round255(rr);
        g = round255(gg);
        b = round255(bb);
    });
}

int32_t normalizeBitmap(Bitmap& bitmap) {
    uint64_t histogram[256] = {};
    int32_t err = mapPixels(bitmap, [&](int32_t& r, int32_t& g, int32_t& b) { ++histogram[lumaOf(r, g, b)]; });
    if (err) return err;
    const uint64_t total = static_cast<uint64_t>(bitmap.width) * static_cast<uint64_t>(bitmap.height);
    const uint64_t lowCount = static_cast<uint64_t>(static_cast<double>(total) * 0.02);
    // Both counts must be exceeded, not just met. With 200 pixels lowCount is 4 and highCount is
    // 200 − 198 = 2, so black is the level of the fifth darkest pixel and white that of the third
    // brightest.
    const uint64_t highCount = total - static_cast<uint64_t>(static_cast<double>(total) * 0.99);
    int32_t black = 0, white = 0;
    uint64_t run = 0;
    for (black = 0; black < 256; ++black)
        if ((run += histogram[black]) > lowCount) break;
    run = 0;
    for (int32_t level = 255; level >= 0; --level)
        if ((run += histogram[level]) > highCount) { white = level; break; }
    uint8_t table[256];
    for (int32_t c = 0; c < 256; ++c) {
        if (c < black) table[c] = 0;
        else if (c > white) table[c] = 255;
        else if (white == black) table[c] = static_cast<uint8_t>(c);
        else table[c] = static_cast<uint8_t>((c - black) * 255 / (white - black));
    }
    // The two points come from luminance, but the table is applied to each channel separately, so
    // a strongly coloured pixel can change hue.
    return mapTables(bitmap, table, table, table);
}

}  // namespace gfx
