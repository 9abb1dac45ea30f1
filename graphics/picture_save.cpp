// The picture writers' dispatch and shared helpers, and the BMP and ILBM
// writers.
#include "graphics/picture_save.h"

#include <cstring>

#include "base/error_codes.h"
#include "graphics/pixel_format.h"
#include "io/stream.h"

namespace gfx {
namespace {

// Turns a SaveImage into the bytes of a picture file and writes them to a stream. savePictureFile
// encodes through encodePicture into one memory buffer and opens the target only once that has
// succeeded. The BMP and ILBM encoders here build their headers field by field with the put
// helpers, little-endian for BMP and big-endian for ILBM. Pixels are first converted from the
// bitmap's own format to 0xRRGGBB, and pixelTransparent merges the mask, alpha and colour-key
// sources into one answer.
void putLe16(std::vector<uint8_t>& out, uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); }
void putLe32(std::vector<uint8_t>& out, uint32_t v) { putLe16(out, v & 0xFFFF); putLe16(out, v >> 16); }
void putBe16(std::vector<uint8_t>& out, uint32_t v) { out.push_back(uint8_t(v >> 8)); out.push_back(uint8_t(v)); }
void putBe32(std::vector<uint8_t>& out, uint32_t v) { putBe16(out, v >> 16); putBe16(out, v & 0xFFFF); }
void putId(std::vector<uint8_t>& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

// ByteRun1 of one row: literal runs of up to 128 bytes, repeats of 3 to 128.
void packByteRun1(const uint8_t* in, size_t size, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && in[i + run] == in[i]) ++run;
        if (run >= 3) {
            // As a signed byte this is 1 - run: a run of 3 is stored as 254 (-2), one of 128 as
            // 129 (-127). The value 128, a no-op in ByteRun1, cannot arise.
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        size_t start = i, literal = 0;
        while (i < size && literal < 128) {
            // Three equal bytes end the literal, while a pair stays in it, as a separate run would
            // save nothing. The run check above has ruled out three equal bytes at the start, so
            // literal is at least 1 and the count byte cannot underflow. The bytes 5 5 5 7 8
            // become 254 5, then 1 7 8.
            if (i + 2 < size && in[i] == in[i + 1] && in[i] == in[i + 2]) break;
            ++i;
            ++literal;
        }
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), in + start, in + start + literal);
    }
}

}  // namespace

// The result is row by row without stride padding, so pixel (x, y) is at y * width + x. The top
// byte is cleared so that colours compare directly.
std::vector<uint32_t> bitmapColors(const Bitmap& bitmap) {
    std::vector<uint32_t> colors(static_cast<size_t>(bitmap.width) * bitmap.height);
    int bpp = bitmap.bytesPerPixel;
    size_t i = 0;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        const uint8_t* row = bitmap.row(y);
        for (int32_t x = 0; x < bitmap.width; ++x) colors[i++] = PixelToColor(bitmap.format, loadPixel(row + x * bpp, bpp)) & 0xFFFFFF;
    }
    return colors;
}

// A clear mask bit or an alpha of exactly 0 means transparent; partial alpha counts as opaque. The
// colour key 0xFFFFFFFF stands for none, and rgb must come with its top byte clear or the
// comparison fails.
bool pixelTransparent(const SaveImage& image, uint32_t rgb, int32_t x, int32_t y) {
    if (image.mask && !image.mask->bit(x, y)) return true;
    if (image.alpha && image.alpha->row(y)[x] == 0) return true;
    return image.transparentColor != 0xFFFFFFFF && rgb == (image.transparentColor & 0xFFFFFF);
}

// Writes 24-bit pixels, so mask, alpha and colour key are not carried into the file.
int32_t encodeBmp(const SaveImage& image, std::vector<uint8_t>& out) {
    const Bitmap& b = *image.bitmap;
    // Rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16.
    uint32_t rowBytes = (static_cast<uint32_t>(b.width) * 3 + 3) & ~3u;
    uint64_t dataBytes = uint64_t{rowBytes} * static_cast<uint64_t>(b.height);
    // The file size field has 32 bits and must also hold the 54 header bytes.
    if (dataBytes > 0xFFFFFFFFu - 54) return ERR_SAVEIMAGE;
    out.clear();
    out.reserve(static_cast<size_t>(54 + dataBytes));
    out.push_back('B');
    out.push_back('M');
    putLe32(out, static_cast<uint32_t>(54 + dataBytes));
    putLe32(out, 0);
    putLe32(out, 54);
    putLe32(out, 40);
    putLe32(out, static_cast<uint32_t>(b.width));
    putLe32(out, static_cast<uint32_t>(b.height));
    putLe16(out, 1);
    putLe16(out, 24);
    putLe32(out, 0);
    putLe32(out, static_cast<uint32_t>(dataBytes));
    putLe32(out, 2835);
    putLe32(out, 2835);
    putLe32(out, 0);
    putLe32(out, 0);
    std::vector<uint8_t> row(rowBytes, 0);
    int bpp = b.bytesPerPixel;
    // A positive height in the header means bottom-up rows, so the last one goes first. The reused
    // buffer keeps its zero padding because just the width * 3 colour bytes are overwritten.
    for (int32_t y = b.height - 1; y >= 0; --y) {
        const uint8_t* src = b.row(y);
        for (int32_t x = 0; x < b.width; ++x) {
            uint32_t c = PixelToColor(b.format, loadPixel(src + x * bpp, bpp));
            row[x * 3] = uint8_t(c);
            row[x * 3 + 1] = uint8_t(c >> 8);
            row[x * 3 + 2] = uint8_t(c >> 16);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return 0;
}

// 24 planes (red, green, blue, least significant bit first), ByteRun1, and
// a mask plane when the image has transparent pixels.
int32_t encodeIlbm(const SaveImage& image, std::vector<uint8_t>& out) {
    const Bitmap& b = *image.bitmap;
    // BMHD stores the dimensions in 16 bits.
    if (b.width > 0xFFFF || b.height > 0xFFFF) return ERR_SAVEIMAGE;
    std::vector<uint32_t> colors = bitmapColors(b);
    bool masked = image.mask || image.alpha || image.transparentColor != 0xFFFFFFFF;
    // Each plane row is padded to whole 16-bit words: width 17 takes 4 bytes.
    size_t rowBytes = (static_cast<size_t>(b.width) + 15) / 16 * 2;
    int planes = 24 + (masked ? 1 : 0);
    std::vector<uint8_t> body, planar(rowBytes * planes);
    for (int32_t y = 0; y < b.height; ++y) {
        std::fill(planar.begin(), planar.end(), 0);
        for (int32_t x = 0; x < b.width; ++x) {
            uint32_t c = colors[static_cast<size_t>(y) * b.width + x];
            // Swaps red and blue so that red lands in the lowest planes: 0xFF0000 becomes 0x0000FF
            // and sets planes 0 to 7.
            uint32_t value = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;  // R in planes 0-7
            // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1.
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            for (int p = 0; p < 24; ++p)
                if (value >> p & 1) planar[p * rowBytes + (x >> 3)] |= bit;
            // The mask plane has the opposite sense to pixelTransparent, with a set bit for a
            // visible pixel.
            if (masked && !pixelTransparent(image, c, x, y)) planar[24 * rowBytes + (x >> 3)] |= bit;
        }
        // Packing one plane row at a time keeps a run from crossing into the next plane or row.
        for (int p = 0; p < planes; ++p) packByteRun1(&planar[p * rowBytes], rowBytes, body);
    }
    if (body.size() > 0x7FFFFFF0u) return ERR_SAVEIMAGE;
    out.clear();
    putId(out, "FORM");
    // A placeholder, filled in once the total length is known.
    putBe32(out, 0);
    putId(out, "ILBM");
    putId(out, "BMHD");
    putBe32(out, 20);
    putBe16(out, static_cast<uint32_t>(b.width));
    putBe16(out, static_cast<uint32_t>(b.height));
    putBe32(out, 0);
    out.push_back(24);
    out.push_back(masked ? 1 : 0);  // mskHasMask
    out.push_back(1);               // ByteRun1
    out.push_back(0);
    putBe16(out, 0);
    out.push_back(1);
    out.push_back(1);
    putBe16(out, static_cast<uint32_t>(b.width));
    putBe16(out, static_cast<uint32_t>(b.height));
    putId(out, "BODY");
    putBe32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // The pad byte keeps the chunk even. It is left out of the BODY length but included in the
    // FORM length below, which covers everything after the first 8 bytes.
    if (body.size() & 1) out.push_back(0);
    uint32_t formSize = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(formSize >> (24 - 8 * i));
    return 0;
}

int32_t encodePicture(int32_t format, const SaveImage& image, std::vector<uint8_t>& out) {
    switch (format) {
    case IMGFMT_BMP: return encodeBmp(image, out);
    case IMGFMT_PNG: return encodePng(image, out);
    case IMGFMT_JPEG: return encodeJpeg(image, out);
    case IMGFMT_GIF: return encodeGif(image, out);
    case IMGFMT_ILBM: return encodeIlbm(image, out);
    default: return ERR_WRONGUSAGE;
    }
}

int32_t savePictureFile(const std::string& name, int32_t format, const SaveImage& image) {
    std::vector<uint8_t> data;
    // Encoding comes before the open, so an encoding error leaves an existing file untouched.
    if (int32_t err = encodePicture(format, image, data)) return err;
    io::StreamPtr stream(io::openStream(name, io::StreamMode::Write));
    if (!stream) return ERR_WRITEFILE;
    // A short write or a failed flush counts as an error, so success is reported only after the
    // flush.
    if (io::writeStream(stream.get(), data.data(), static_cast<int64_t>(data.size())) != static_cast<int64_t>(data.size()) ||
        !io::flushStream(stream.get()))
        return ERR_WRITEFILE;
    return 0;
}

}  // namespace gfx
