// Picture loading beside a bare libpng / libjpeg-turbo decode of the same
// file into one 0xAARRGGBB buffer, in milliseconds per picture.
#include <png.h>

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/picture.h"
#include "graphics/picture_save.h"

namespace {

using Clock = std::chrono::steady_clock;

// Compares complete picture loads, from opening the file to finished pixels. A generated picture
// is saved once as PNG and once as JPEG, then our loader and a bare decoder take turns on each
// file and the fastest run of each is printed. The bare decoders read the whole file into memory
// first, so file access is part of both timings. The files are removed at the end.
std::vector<uint8_t> readFile(const std::string& name) {
    std::vector<uint8_t> data;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return data;
    std::fseek(f, 0, SEEK_END);
    data.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    // A short read yields an empty vector, the same result as a file that cannot be opened.
    if (std::fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
    std::fclose(f);
    return data;
}

// The reference: read the file, decode every row into a new buffer (fresh
// memory each time, as a loaded picture gets; its pages fault in as the
// rows arrive, as ours do).
struct Image {
    std::unique_ptr<uint32_t[]> pixels;
    // Plain new[] leaves the pixels uninitialised. A vector would write zeros first and so touch
    // every page before the decoder does.
    void resize(size_t count) { pixels.reset(new uint32_t[count]); }
    uint32_t* data() { return pixels.get(); }
    uint32_t& operator[](size_t i) { return pixels[i]; }
};

// The read position in the file's bytes, handed to libpng as its io pointer.
struct PngSource {
    const uint8_t* data;
    size_t pos;
};

// libpng's classic interface, 8-bit RGB(A) turned into B, G, R, A bytes.
void barePng(const std::string& name, Image& out) {
    std::vector<uint8_t> data = readFile(name);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{data.data(), 0};
    // A lambda without captures converts to the C function pointer libpng wants, so its state has
    // to come through png_get_io_ptr. source stays on this stack frame for as long as rows are
    // read.
    png_set_read_fn(png, &source, [](png_structp p, png_bytep to, png_size_t count) {
        auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
        std::memcpy(to, s->data + s->pos, count);
        s->pos += count;
    });
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    png_set_bgr(png);
    // RGB files get a fourth, opaque byte. Without it a row would hold 3 bytes per pixel and not
    // match the 32-bit buffer.
    if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Must follow the transformations and precede the first row, since it makes them take effect
    // in the row layout.
    png_read_update_info(png, info);
    out.resize(static_cast<size_t>(width) * height);
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, reinterpret_cast<png_bytep>(&out[size_t(y) * width]), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

void bareJpeg(const std::string& name, Image& out) {
    std::vector<uint8_t> data = readFile(name);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    // The error handler has to be in place before jpeg_create_decompress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    // The decoder reads straight from data, which therefore has to live until decompression ends.
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header sets a default colour space, so the choice comes after it, and before
    // jpeg_start_decompress, which fixes the output format. BGRX is a libjpeg-turbo extension with
    // four bytes per pixel.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    out.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_height);
    // jpeg_read_scanlines advances output_scanline itself, which moves both the loop and the row
    // address.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(&out[static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width]);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// The picture is local, so releasing it is timed too. A load that reports an error aborts, because
// a quick failure would otherwise count as the best time.
void ours(const std::string& name) {
    gfx::Picture picture;
    if (gfx::loadPictureFile(name, false, picture)) std::abort();
}

// A photograph-like test picture: smooth shading, edges and some noise.
std::unique_ptr<gfx::Bitmap> makePicture(int width, int height) {
    auto bitmap = gfx::AllocBitmap(width, height, gfx::PF_ARGB32);
    // A fixed seed makes the same picture, and so the same files to decode, on every run.
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bitmap->row(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525 + 1013904223;
            // Takes the top four bits, as the low bits of such a generator repeat quickly. 0 to 15
            // becomes -8 to 7.
            int noise = static_cast<int>(seed >> 28) - 8;
            int r = static_cast<int>(128 + 100 * std::sin(x * 0.003) + noise);
            int g = static_cast<int>(128 + 100 * std::cos(y * 0.004 + x * 0.001) + noise);
            // Tiles of 97 by 61 pixels switch blue between about 200 and 40, which gives the hard
            // edges.
            int b = ((x / 97 + y / 61) & 1) ? 200 + noise : 40 + noise;
            row[x] = 0xFF000000u | uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 | uint32_t(std::clamp(b, 0, 255));
        }
    }
    return bitmap;
}

// Turns in short rounds on a shared machine; the best round of each counts.
std::vector<double> race(const std::vector<std::function<void()>>& contenders, int rounds) {
    // Starts above any real time, so the first round always replaces it.
    std::vector<double> best(contenders.size(), 1e30);
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < contenders.size(); ++i) {
            auto start = Clock::now();
            contenders[i]();
            best[i] = std::min(best[i], std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // Both sizes must be given; a single argument is ignored and 4000 x 3000 is used.
    int width = argc > 2 ? std::atoi(argv[1]) : 4000, height = argc > 2 ? std::atoi(argv[2]) : 3000;
    std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    auto picture = makePicture(width, height);
    gfx::SaveImage image;
    // SaveImage gets a plain pointer, so picture must stay alive through both saves.
    image.bitmap = picture.get();
    std::string png = dir + "/lv_decode_bench.png", jpeg = dir + "/lv_decode_bench.jpg";
    if (gfx::savePictureFile(png, gfx::IMGFMT_PNG, image) || gfx::savePictureFile(jpeg, gfx::IMGFMT_JPEG, image)) return 1;
    std::printf("| %d x %d | ours (ms) | bare library (ms) | ratio |\n|---|---|---|---|\n", width, height);
    // The Image is created inside the lambda, so each call allocates and frees its own buffer
    // within the timing.
    auto pngTimes = race({[&] { ours(png); }, [&] { Image image; barePng(png, image); }}, 7);
    // Below 1 means our loader is faster: 90 ms against 100 ms prints 0.900.
    std::printf("| PNG | %.1f | %.1f | %.3f |\n", pngTimes[0], pngTimes[1], pngTimes[0] / pngTimes[1]);
    auto jpegTimes = race({[&] { ours(jpeg); }, [&] { Image image; bareJpeg(jpeg, image); }}, 7);
    std::printf("| JPEG | %.1f | %.1f | %.3f |\n", jpegTimes[0], jpegTimes[1], jpegTimes[0] / jpegTimes[1]);
    std::remove(png.c_str());
    std::remove(jpeg.c_str());
    return 0;
}
