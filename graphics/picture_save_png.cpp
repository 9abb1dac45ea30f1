// The PNG writer (libpng): RGB, or RGBA when the image has transparency.
#include <png.h>

#include <csetjmp>
#include <vector>

#include "base/error_codes.h"
#include "graphics/picture_save.h"

namespace gfx {
namespace {

// Streams a bitmap into memory as an 8-bit PNG. encodePng creates the libpng structs and empties
// the output, then encodeInto sets the jump target and writes header, rows and end, each piece
// being appended to the vector by the write callback. A libpng error jumps back into encodeInto;
// PngWrite lives in the caller, so its structs and row buffer are still released.
void appendData(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> row;
    // Also serves the early returns of encodePng, where png or info is still null.
    ~PngWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

int32_t encodeInto(PngWrite& w, const SaveImage& image, std::vector<uint8_t>& out) {
    if (setjmp(png_jmpbuf(w.png))) return ERR_SAVEPNG;
    const Bitmap& b = *image.bitmap;
    bool withAlpha = image.mask || image.alpha || image.transparentColor != 0xFFFFFFFF;
    int channels = withAlpha ? 4 : 3;
    png_set_write_fn(w.png, &out, appendData, nullptr);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(b.width), static_cast<png_uint_32>(b.height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    w.row.resize(static_cast<size_t>(b.width) * channels);
    int bpp = b.bytesPerPixel;
    for (int32_t y = 0; y < b.height; ++y) {
        const uint8_t* src = b.row(y);
        uint8_t* dst = w.row.data();
        for (int32_t x = 0; x < b.width; ++x) {
            // Cut to 24 bits so that it can equal the masked transparentColor. White is requested
            // as 0x00FFFFFF, because 0xFFFFFFFF means no transparent colour.
            uint32_t c = PixelToColor(b.format, loadPixel(src + x * bpp, bpp)) & 0xFFFFFF;
            *dst++ = uint8_t(c >> 16);
            *dst++ = uint8_t(c >> 8);
            *dst++ = uint8_t(c);
            if (withAlpha) {
                // The alpha plane gives the starting value, 255 without one; a cleared mask bit or
                // the transparent colour then overrides it with 0.
                uint8_t a = image.alpha ? image.alpha->row(y)[x] : 255;
                if ((image.mask && !image.mask->bit(x, y)) ||
                    (image.transparentColor != 0xFFFFFFFF && c == (image.transparentColor & 0xFFFFFF)))
                    a = 0;
                *dst++ = a;
            }
        }
        png_write_row(w.png, w.row.data());
    }
    png_write_end(w.png, nullptr);
    return 0;
}

}  // namespace

int32_t encodePng(const SaveImage& image, std::vector<uint8_t>& out) {
    PngWrite w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!w.png) return ERR_MEM;
    w.info = png_create_info_struct(w.png);
    if (!w.info) return ERR_MEM;
    out.clear();
    return encodeInto(w, image, out);
}

}  // namespace gfx
