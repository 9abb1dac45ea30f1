// JPEG pictures through libjpeg-turbo, decoded straight into the bitmap's rows.
#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>

#include "base/error_codes.h"
#include "graphics/picture.h"

namespace gfx {
namespace {

// Decodes a JPEG with libjpeg-turbo and turns the library's fatal errors into ERR_LOADPICTURE.
// decodeJpeg holds the library state and installs the error handlers before it calls decodeInto. A
// fatal error jumps out of the library to the setjmp at the top of decodeInto, and decodeJpeg then
// empties the Picture.
struct JpegError {
    // Must stay the first member, because onError casts the library's jpeg_error_mgr pointer to
    // JpegError.
    jpeg_error_mgr base;
    jmp_buf jump;
};

// A progressive file may carry any number of scans, each a full pass over
// the coefficients; past this many the file is treated as hostile.
constexpr int kMaxScans = 500;

// libjpeg requires that error_exit does not return; its default handler ends the process.
void onError(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void onMessage(j_common_ptr, int) {}
void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > kMaxScans) onError(cinfo);
}

// Lives in the frame of decodeJpeg, so it outlasts the jump and its destructor frees the library's
// memory after a failure too.
struct JpegDecode {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    jpeg_progress_mgr progress{};
    bool created = false;
    ~JpegDecode() { if (created) jpeg_destroy_decompress(&cinfo); }
};

int32_t decodeInto(JpegDecode& d, const uint8_t* data, size_t size, Picture& out) {
    if (setjmp(d.error.jump)) return ERR_LOADPICTURE;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.progress.progress_monitor = onProgress;
    // Set after jpeg_create_decompress, which clears the struct but keeps err.
    d.cinfo.progress = &d.progress;
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) return ERR_LOADPICTURE;
    // Checked before libjpeg allocates its coefficient or row buffers.
    if (int32_t err = allocPicture(out, d.cinfo.image_width, d.cinfo.image_height, false)) return err;
    // libjpeg does not convert CMYK to RGB, so the loop below does. Both output formats have 4
    // bytes per pixel and fill a row of words exactly.
    if (d.cinfo.num_components == 4) d.cinfo.out_color_space = JCS_CMYK;
    else d.cinfo.out_color_space = JCS_EXT_BGRX;  // bytes B, G, R, 255: 0xAARRGGBB
    d.cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d.cinfo);
    if (d.cinfo.output_width != static_cast<JDIMENSION>(out.bitmap->width) ||
        d.cinfo.output_height != static_cast<JDIMENSION>(out.bitmap->height) || d.cinfo.output_components != 4)
        return ERR_LOADPICTURE;
    RowSink sink(*out.bitmap, nullptr);
    bool cmyk = d.cinfo.out_color_space == JCS_CMYK;
    bool inverted = cmyk && d.cinfo.saw_Adobe_marker;  // Adobe writes CMYK inverted
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        // Taken before the read, which advances output_scanline.
        int32_t y = static_cast<int32_t>(d.cinfo.output_scanline);
        uint32_t* row = sink.row(y);
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row)};
        if (jpeg_read_scanlines(&d.cinfo, rows, 1) != 1) return ERR_LOADPICTURE;
        if (cmyk) {
            for (int32_t x = 0; x < out.bitmap->width; ++x) {
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&row[x]);
                uint32_t c = p[0], m = p[1], ye = p[2], k = p[3];
                // From here on 255 means no ink: c = 255 with k = 128 gives red 255 * 128 / 255 =
                // 128.
                if (!inverted) { c = 255 - c; m = 255 - m; ye = 255 - ye; k = 255 - k; }
                row[x] = 0xFF000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | (ye * k / 255);
            }
        }
        sink.commit(y);
    }
    jpeg_finish_decompress(&d.cinfo);
    return 0;
}

}  // namespace

int32_t decodeJpeg(const uint8_t* data, size_t size, Picture& out) {
    JpegDecode d;
    // Fills in default handlers, so the three replacements have to come after it.
    d.cinfo.err = jpeg_std_error(&d.error.base);
    d.error.base.error_exit = onError;
    d.error.base.emit_message = onMessage;
    d.error.base.output_message = onOutput;
    int32_t err = decodeInto(d, data, size, out);
    if (err) out = Picture{};
    return err;
}

}  // namespace gfx
