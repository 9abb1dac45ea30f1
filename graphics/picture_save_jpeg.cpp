// The JPEG writer (libjpeg-turbo) at the requested quality.
#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "base/error_codes.h"
#include "graphics/picture_save.h"

namespace gfx {
namespace {

// Compresses a bitmap to JPEG in memory through libjpeg. encodeJpeg installs the error handlers
// and owns the JpegWrite; encodeInto sets the jump target, then feeds the rows one at a time. A
// libjpeg error jumps back into encodeInto, which returns an error code, and the state is released
// when encodeJpeg returns.
struct JpegError {
    // Must stay the first member: error_exit casts the pointer to it back to JpegError.
    jpeg_error_mgr base;
    jmp_buf jump;
};

struct JpegWrite {
    jpeg_compress_struct cinfo{};
    JpegError error{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row;
    bool created = false;
    ~JpegWrite() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

int32_t encodeInto(JpegWrite& w, const SaveImage& image, std::vector<uint8_t>& out) {
    if (setjmp(w.error.jump)) return ERR_WRITEJPEG;
    const Bitmap& b = *image.bitmap;
    jpeg_create_compress(&w.cinfo);
    // Set only once creation has returned, so a jump out of it does not lead to destroying an
    // object that was never made.
    w.created = true;
    jpeg_mem_dest(&w.cinfo, &w.buffer, &w.size);
    w.cinfo.image_width = static_cast<JDIMENSION>(b.width);
    w.cinfo.image_height = static_cast<JDIMENSION>(b.height);
    w.cinfo.input_components = 3;
    w.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&w.cinfo);
    // Has to follow jpeg_set_defaults, which would reset the quality.
    jpeg_set_quality(&w.cinfo, image.quality, TRUE);
    jpeg_start_compress(&w.cinfo, TRUE);
    w.row.resize(static_cast<size_t>(b.width) * 3);
    int bpp = b.bytesPerPixel;
    while (w.cinfo.next_scanline < w.cinfo.image_height) {
        const uint8_t* src = b.row(static_cast<int32_t>(w.cinfo.next_scanline));
        for (int32_t x = 0; x < b.width; ++x) {
            uint32_t c = PixelToColor(b.format, loadPixel(src + x * bpp, bpp));
            w.row[x * 3] = uint8_t(c >> 16);
            w.row[x * 3 + 1] = uint8_t(c >> 8);
            w.row[x * 3 + 2] = uint8_t(c);
        }
        JSAMPROW rows[1] = {w.row.data()};
        jpeg_write_scanlines(&w.cinfo, rows, 1);
    }
    // Writes the last bytes and stores the final buffer pointer and size, so the copy must come
    // after it.
    jpeg_finish_compress(&w.cinfo);
    out.assign(w.buffer, w.buffer + w.size);
    return 0;
}

}  // namespace

int32_t encodeJpeg(const SaveImage& image, std::vector<uint8_t>& out) {
    JpegWrite w;
    w.cinfo.err = jpeg_std_error(&w.error.base);
    w.error.base.error_exit = [](j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); };
    w.error.base.output_message = [](j_common_ptr) {};
    return encodeInto(w, image, out);
}

}  // namespace gfx
