// Test helpers of the transforms and filters: pictures from a function,
// pixel reads, and PPM exchange with ImageMagick for the oracle tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "graphics/bitmap.h"
#include "graphics/pixel_format.h"

namespace gfx::testing {

inline std::unique_ptr<Bitmap> makePicture(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& rgb,
                                           PixelFormat format = PF_ARGB32) {
    auto b = AllocBitmap(w, h, format);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            storePixel(b->row(y) + x * b->bytesPerPixel, b->bytesPerPixel, ColorToPixel(format, rgb(x, y) & 0xFFFFFF));
    return b;
}

inline uint32_t rgbAt(const Bitmap& b, int32_t x, int32_t y) {
    return PixelToColor(b.format, loadPixel(b.row(y) + x * b.bytesPerPixel, b.bytesPerPixel)) & 0xFFFFFF;
}

// A picture with smooth areas, hard edges and some texture: enough to show
// a transposed axis, a wrong kernel or a shifted sample.
inline uint32_t testPattern(int32_t x, int32_t y) {
    uint32_t r = static_cast<uint32_t>((x * 255) / 63) & 0xFF;
    uint32_t g = static_cast<uint32_t>((y * 255) / 47) & 0xFF;
    uint32_t b = ((x / 8 + y / 8) % 2) ? 200u : 40u;
    if ((x - 20) * (x - 20) + (y - 24) * (y - 24) < 100) r = g = b = 250;
    return (r << 16) | (g << 8) | b;
}

// Gentle gradients with a bump: for filters that move pixels, where a
// nearest and an interpolated sample of a hard edge would differ.
inline uint32_t smoothPattern(int32_t x, int32_t y) {
    double bump = 60.0 * std::exp(-((x - 40) * (x - 40) + (y - 20) * (y - 20)) / 80.0);
    uint32_t r = static_cast<uint32_t>(x * 3 + bump), g = static_cast<uint32_t>(y * 4 + 20), b = static_cast<uint32_t>(200 - x - y);
    return (r << 16) | (g << 8) | b;
}

inline std::string imageMagick() {
    const char* path = "/usr/bin/convert";
    return access(path, X_OK) == 0 ? path : "";
}

inline std::string tempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/lv_xform_" + std::to_string(getpid()) + "_" + name;
}

inline void writePpm(const Bitmap& b, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << b.width << " " << b.height << "\n255\n";
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            uint32_t c = rgbAt(b, x, y);
            char px[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
            f.write(px, 3);
        }
}

// Reads a P6 written by ImageMagick (8-bit); null on failure.
inline std::unique_ptr<Bitmap> readPpm(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int32_t w = 0, h = 0, maxval = 0;
    f >> magic >> w >> h >> maxval;
    f.get();
    if (magic != "P6" || maxval != 255 || w < 1 || h < 1) return nullptr;
    auto b = AllocBitmap(w, h, PF_ARGB32);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            unsigned char px[3];
            f.read(reinterpret_cast<char*>(px), 3);
            storePixel(b->row(y) + x * 4, 4, (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2]);
        }
    return f ? std::move(b) : nullptr;
}

// Runs convert on the picture with the given operators; null on failure.
inline std::unique_ptr<Bitmap> runImageMagick(const Bitmap& in, const std::string& ops, const std::string& tag) {
    std::string src = tempPath(tag + "_in.ppm"), dst = tempPath(tag + "_out.ppm");
    writePpm(in, src);
    std::string cmd = imageMagick() + " " + src + " " + ops + " -depth 8 " + dst + " 2>/dev/null";
    int rc = std::system(cmd.c_str());
    auto out = rc == 0 ? readPpm(dst) : nullptr;
    std::remove(src.c_str());
    std::remove(dst.c_str());
    return out;
}

// Peak signal-to-noise ratio over the colour channels of the common area
// (ours at (ox, oy) in `theirs`), counting only pixels where use(x, y).
inline double psnr(const Bitmap& ours, const Bitmap& theirs, int32_t ox = 0, int32_t oy = 0,
                   const std::function<bool(int32_t, int32_t)>& use = nullptr) {
    double sum = 0;
    int64_t n = 0;
    for (int32_t y = 0; y < ours.height; ++y)
        for (int32_t x = 0; x < ours.width; ++x) {
            if (use && !use(x, y)) continue;
            int32_t tx = x + ox, ty = y + oy;
            if (tx < 0 || ty < 0 || tx >= theirs.width || ty >= theirs.height) continue;
            uint32_t a = rgbAt(ours, x, y), b = rgbAt(theirs, tx, ty);
            for (int s = 0; s < 24; s += 8) {
                double d = static_cast<double>((a >> s) & 0xFF) - static_cast<double>((b >> s) & 0xFF);
                sum += d * d;
                n += 1;
            }
        }
    if (n == 0) return 0;
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

// On failure: both pictures and their difference beside the test, for a look.
inline void keepPictures(const Bitmap& ours, const Bitmap& theirs, const std::string& tag) {
    writePpm(ours, tempPath(tag + "_actual.ppm"));
    writePpm(theirs, tempPath(tag + "_expected.ppm"));
    auto diff = AllocBitmap(ours.width, ours.height, PF_ARGB32);
    for (int32_t y = 0; y < ours.height; ++y)
        for (int32_t x = 0; x < ours.width; ++x) {
            uint32_t v = 0;
            if (x < theirs.width && y < theirs.height) {
                uint32_t a = rgbAt(ours, x, y), b = rgbAt(theirs, x, y);
                for (int s = 0; s < 24; s += 8)
                    v |= static_cast<uint32_t>(std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF))) << s;
            }
            storePixel(diff->row(y) + x * 4, 4, v);
        }
    writePpm(*diff, tempPath(tag + "_diff.ppm"));
    ADD_FAILURE() << "pictures kept as " << tempPath(tag + "_{actual,expected,diff}.ppm");
}

}  // namespace gfx::testing
