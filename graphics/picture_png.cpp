// PNG pictures through libpng, decoded straight into the bitmap's rows.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "base/error_codes.h"
#include "graphics/picture.h"

namespace gfx {
namespace {

// Decodes a PNG held in memory into 32-bit rows with alpha in the top byte. decodePng owns the
// libpng structures and the buffers, while decodeInto sets the jump target, reads the header,
// requests the conversions and then the rows. A libpng error jumps back into decodeInto, which
// returns an error code, so the cleanup happens in decodePng's frame. Conversions must be
// requested before png_read_update_info, and the bitmap is allocated only after the resulting row
// size has been checked.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // pos never exceeds size, so the subtraction cannot wrap. png_error does not return, so the
    // copy below is not reached for truncated data.
    if (count > in->size - in->pos) png_error(png, "truncated");
    std::memcpy(out, in->data + in->pos, count);
    in->pos += count;
}

// Replaces libpng's default handler, which would print to stderr.
void quietWarning(png_structp, png_const_charp) {}

// Everything libpng may jump over lives here, outside the setjmp frame.
struct PngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
    std::vector<uint32_t> image;  // interlaced pictures in a non-32-bit format
    ~PngDecode() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Ancillary chunks (text, profiles) may not grow past this when inflated.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

int32_t decodeInto(PngDecode& d, MemoryReader& reader, bool loadAlpha, Picture& out) {
    // Must precede the libpng calls below that can fail, since the error handler jumps here.
    if (setjmp(png_jmpbuf(d.png))) return ERR_LOADPICTURE;
    png_set_read_fn(d.png, &reader, readFromMemory);
    png_set_user_limits(d.png, kMaxPlaneSide, kMaxPlaneSide);
    png_set_chunk_malloc_max(d.png, kMaxChunkBytes);
    png_read_info(d.png, d.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(d.png, d.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);

    bool hasTrns = png_get_valid(d.png, d.info, PNG_INFO_tRNS);
    if (hasTrns && colorType != PNG_COLOR_TYPE_PALETTE) {
        // A single transparent colour: the brush gets it as its mask colour.
        png_color_16p colour = nullptr;
        png_get_tRNS(d.png, d.info, nullptr, nullptr, &colour);
        if (colour) {
            int shift = depth == 16 ? 8 : 0;
            // Stretches low-depth grey to 8 bits: at depth 2 the factor is 255 / 3 = 85, so grey 2
            // becomes 170, or 0xAAAAAA. At depth 16 the shift keeps the high byte instead.
            uint32_t scale = depth < 8 ? 255u / ((1u << depth) - 1) : 1u;
            if (colorType == PNG_COLOR_TYPE_GRAY) {
                uint32_t g = (colour->gray >> shift) * scale & 0xFF;
                out.transparentColor = g << 16 | g << 8 | g;
            } else {
                out.transparentColor = uint32_t(colour->red >> shift & 0xFF) << 16 |
                                       uint32_t(colour->green >> shift & 0xFF) << 8 | (colour->blue >> shift & 0xFF);
            }
        }
    }
    // A tRNS colour key on a grey or RGB picture does not count as alpha; it travels in
    // transparentColor, and the pixels are filled as opaque.
    bool alphaFromFile = (colorType & PNG_COLOR_MASK_ALPHA) || (hasTrns && colorType == PNG_COLOR_TYPE_PALETTE);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        // Saved as 0xRRGGBB, because the rows themselves are expanded and no longer carry indices.
        if (png_get_PLTE(d.png, d.info, &palette, &count))
            for (int i = 0; i < count; ++i)
                out.palette.push_back(uint32_t{palette[i].red} << 16 | uint32_t{palette[i].green} << 8 | palette[i].blue);
        png_set_palette_to_rgb(d.png);
        if (hasTrns) png_set_tRNS_to_alpha(d.png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(d.png);
    if (depth == 16) png_set_scale_16(d.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(d.png);
    // Blue, green, red and then alpha or filler in memory read as 0xAARRGGBB in a little-endian
    // uint32_t, the layout RowSink takes.
    png_set_bgr(d.png);
    if (!alphaFromFile) png_set_filler(d.png, 0xFF, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    // Rows are written straight into buffers of four bytes per pixel, so a width of 10 must give
    // exactly 40 bytes or the writes would not fit the layout.
    if (png_get_rowbytes(d.png, d.info) != static_cast<size_t>(width) * 4) return ERR_LOADPICTURE;

    if (int32_t err = allocPicture(out, width, height, loadAlpha && alphaFromFile)) return err;
    RowSink sink(*out.bitmap, out.alpha.get());
    if (passes == 1) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(d.png, reinterpret_cast<png_bytep>(sink.row(static_cast<int32_t>(y))), nullptr);
            sink.commit(static_cast<int32_t>(y));
        }
    } else {
        // Interlaced: every pass revisits every row, so the rows must stay.
        bool direct = out.bitmap->format == PF_ARGB32;
        // Kept in d, not in a local, so that it is released even when libpng jumps out of the
        // read.
        if (!direct) d.image.resize(static_cast<size_t>(width) * height);
        d.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            d.rows[y] = direct ? out.bitmap->row(static_cast<int32_t>(y)) : reinterpret_cast<png_bytep>(&d.image[static_cast<size_t>(y) * width]);
        png_read_image(d.png, d.rows.data());
        for (png_uint_32 y = 0; y < height; ++y) {
            // For a direct bitmap the pixels are already in this row, and commit merely extracts
            // the alpha; otherwise the row passes through the scratch buffer for conversion.
            uint32_t* row = sink.row(static_cast<int32_t>(y));
            if (!direct) std::memcpy(row, d.rows[y], static_cast<size_t>(width) * 4);
            sink.commit(static_cast<int32_t>(y));
        }
    }
    return 0;
}

}  // namespace

int32_t decodePng(const uint8_t* data, size_t size, bool loadAlpha, Picture& out) {
    PngDecode d;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    if (!d.png) return ERR_MEM;
    // The handler must not return to libpng, so it jumps to the setjmp in decodeInto.
    png_set_error_fn(d.png, nullptr, [](png_structp png, png_const_charp) { png_longjmp(png, 1); }, quietWarning);
    d.info = png_create_info_struct(d.png);
    if (!d.info) return ERR_MEM;
    MemoryReader reader{data, size, 0};
    int32_t err = decodeInto(d, reader, loadAlpha, out);
    // An error can strike after allocPicture, so a half-decoded bitmap is dropped here.
    if (err) out = Picture{};
    return err;
}

}  // namespace gfx
