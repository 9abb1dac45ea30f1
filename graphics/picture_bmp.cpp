// Windows BMP pictures: 1, 4, 8, 16, 24 and 32 bits, uncompressed, RLE4,
// RLE8 and bit fields, with the OS/2 and every Windows header size.
#include <bit>
#include <vector>

#include "base/error_codes.h"
#include "graphics/picture.h"
#include "graphics/picture_reader.h"

namespace gfx {
namespace {

// Turns a BMP held in memory into a Picture in two stages: the header is parsed and checked into a
// BmpHeader, then the pixel data is converted row by row to 0xAARRGGBB words. The BmpHeader
// carries size, channel masks and palette from the first stage to the second. Uncompressed rows go
// through decodeRow, while run-length data is first unpacked into palette indices. Rows are
// handled in file order and turned over just before they go to the RowSink, unless the header says
// top-down.
enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

// One channel of a bit-field pixel, scaled to 0..255 with rounding.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    // The lowest set bit of the mask gives the shift, and the shifted mask is the largest value
    // the channel can hold: 0x7C00 gives shift 10 and max 31. A zero mask stands for an absent
    // channel and is kept from countr_zero, whose 32 would be too far to shift.
    explicit Field(uint32_t m = 0) : mask(m), shift(m ? std::countr_zero(m) : 0), max(m ? m >> (m ? std::countr_zero(m) : 0) : 0) {}
    // Adding half of max rounds to the nearest step: a 5-bit 16 becomes (16 * 255 + 15) / 31 =
    // 132. The test on max keeps an absent channel from dividing by zero.
    uint32_t get(uint32_t v) const { return max ? (((v & mask) >> shift) * 255 + max / 2) / max : 0; }
};

struct BmpHeader {
    uint32_t offBits = 0;
    int64_t width = 0, height = 0;
    bool topDown = false;
    uint32_t bitCount = 0, compression = 0, colorsUsed = 0;
    Field red, green, blue, alpha;
    std::vector<uint32_t> palette;
};

// Settles depth, compression, masks and palette so that the row decoders can rely on them; the
// size is left for decodeBmp to check.
int32_t readHeader(ByteReader& in, BmpHeader& h) {
    if (in.u8() != 'B' || in.u8() != 'M') return ERR_LOADPICTURE;
    in.skip(8);
    h.offBits = in.le32();
    uint32_t headerSize = in.le32();
    size_t infoStart = 14;
    if (headerSize == 12) {
        h.width = in.le16();
        h.height = in.le16();
        in.le16();
        h.bitCount = in.le16();
    } else if (headerSize >= 40 && headerSize <= 124) {
        h.width = static_cast<int32_t>(in.le32());
        int32_t height = static_cast<int32_t>(in.le32());
        h.topDown = height < 0;
        // Negated in 64 bits, since the lowest 32-bit value has no positive counterpart in 32
        // bits.
        h.height = height < 0 ? -int64_t{height} : height;
        in.le16();
        h.bitCount = in.le16();
        h.compression = in.le32();
        in.skip(12);
        h.colorsUsed = in.le32();
        in.le32();
        // The masks start at the same offset whether they belong to a header of 52 bytes or more
        // or follow a 40-byte one, so the same reads serve both.
        if (headerSize >= 52 || h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
            h.red = Field(in.le32());
            h.green = Field(in.le32());
            h.blue = Field(in.le32());
        }
        if (headerSize >= 56 || h.compression == BI_ALPHABITFIELDS) h.alpha = Field(in.le32());
    } else {
        return ERR_LOADPICTURE;
    }
    if (in.failed()) return ERR_LOADPICTURE;
    bool fields = h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS;
    if (!fields) {  // masks in a bigger header count only with bit-field compression
        // Without bit fields a 16-bit pixel is 5-5-5. The empty alpha mask set here makes
        // decodeRow treat the pixels as opaque.
        h.red = h.bitCount == 16 ? Field(0x7C00) : Field(0xFF0000);
        h.green = h.bitCount == 16 ? Field(0x03E0) : Field(0x00FF00);
        h.blue = h.bitCount == 16 ? Field(0x001F) : Field(0x0000FF);
        h.alpha = Field();
    }
    switch (h.bitCount) {
    case 1: case 4: case 8:
        if (h.compression != BI_RGB && !(h.compression == BI_RLE8 && h.bitCount == 8) &&
            !(h.compression == BI_RLE4 && h.bitCount == 4))
            return ERR_LOADPICTURE;
        break;
    case 16: case 24: case 32:
        if (h.compression != BI_RGB && !(fields && h.bitCount != 24)) return ERR_LOADPICTURE;
        break;
    default: return ERR_LOADPICTURE;
    }
    if (h.bitCount <= 8) {
        // Zero stands for the full table, such as 16 entries for 4 bits.
        uint32_t count = h.colorsUsed ? h.colorsUsed : 1u << h.bitCount;
        if (count > 256) return ERR_LOADPICTURE;
        in.seek(infoStart + headerSize + (fields && headerSize == 40 ? 12 : 0));
        int entry = headerSize == 12 ? 3 : 4;
        const uint8_t* p = in.take(size_t{count} * entry);
        if (!p) return ERR_LOADPICTURE;
        for (uint32_t i = 0; i < count; ++i, p += entry) h.palette.push_back(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
        // Padded with black so that an index beyond the file's own table still lands inside the
        // vector.
        h.palette.resize(256, 0);
    }
    return 0;
}

void decodeRow(const BmpHeader& h, const uint8_t* src, uint32_t* row, int32_t width) {
    switch (h.bitCount) {
    case 1: case 4: case 8: {
        int per = 8 / h.bitCount, mask = (1 << h.bitCount) - 1;
        for (int32_t x = 0; x < width; ++x) {
            // The leftmost pixel sits in the highest bits. With 4 bits, x = 3 reads src[1] with
            // shift 8 - 4 * 2 = 0, the low half of the byte.
            int shift = 8 - h.bitCount * (x % per + 1);
            row[x] = 0xFF000000u | h.palette[(src[x / per] >> shift) & mask];
        }
        break;
    }
    case 24:
        for (int32_t x = 0; x < width; ++x, src += 3) row[x] = 0xFF000000u | uint32_t{src[2]} << 16 | uint32_t{src[1]} << 8 | src[0];
        break;
    default: {
        int bytes = h.bitCount / 8;
        for (int32_t x = 0; x < width; ++x, src += bytes) {
            uint32_t v = bytes == 2 ? uint32_t(src[0] | src[1] << 8) : uint32_t{src[0]} | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16 | uint32_t{src[3]} << 24;
            uint32_t a = h.alpha.mask ? h.alpha.get(v) : 255;
            row[x] = a << 24 | h.red.get(v) << 16 | h.green.get(v) << 8 | h.blue.get(v);
        }
    }
    }
}

// RLE4/RLE8 into index rows (bottom-up by file order); pixels the file skips stay 0.
bool decodeRle(ByteReader& in, const BmpHeader& h, std::vector<uint8_t>& indices, int32_t width, int32_t height) {
    int64_t x = 0, y = 0;
    bool four = h.compression == BI_RLE4;
    auto put = [&](uint8_t v) {
        // x keeps counting past the right edge, so an overlong run is clipped and does not spill
        // into the next row.
        if (x < width && y < height) indices[static_cast<size_t>(y) * width + x] = v;
        ++x;
    };
    while (!in.failed() && y < height) {
        uint8_t count = in.u8(), value = in.u8();
        if (count) {
            // In RLE4 the two halves of the byte take turns: count 5 with 0x1E gives 1, 14, 1, 14,
            // 1.
            for (int i = 0; i < count; ++i) put(four ? (i & 1 ? value & 15 : value >> 4) : value);
            continue;
        }
        // After a zero count, 0 ends the row, 1 ends the picture, 2 moves the position by two
        // offsets, and 3 or more is a number of literal pixels.
        if (value == 0) { x = 0; ++y; }
        else if (value == 1) return true;
        else if (value == 2) { x += in.u8(); y += in.u8(); }
        else {
            // Literal data is padded to an even length: 5 pixels in RLE4 need 3 bytes and occupy
            // 4.
            size_t bytes = four ? (value + 1u) / 2 : value;
            const uint8_t* p = in.take(bytes + (bytes & 1));
            if (!p) return false;
            for (int i = 0; i < value; ++i) put(four ? (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
        }
    }
    // Without the end code, the data counts as complete once y has passed the last row.
    return !in.failed() || y >= height;
}

}  // namespace

int32_t decodeBmp(const uint8_t* data, size_t size, bool loadAlpha, Picture& out) {
    ByteReader in(data, size);
    BmpHeader h;
    if (int32_t err = readHeader(in, h)) return err;
    if (h.width < 1 || h.height < 1 || h.width > kMaxPlaneSide || h.height > kMaxPlaneSide) return ERR_LOADPICTURE;
    // Also keeps size - h.offBits below from wrapping round.
    if (h.offBits >= size) return ERR_LOADPICTURE;
    bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits need 9 bytes and occupy 12.
    uint64_t rowBytes = (static_cast<uint64_t>(h.width) * h.bitCount + 31) / 32 * 4;
    // The pixel data must be all there before anything is allocated.
    if (!rle && rowBytes * static_cast<uint64_t>(h.height) > size - h.offBits) return ERR_LOADPICTURE;
    bool withAlpha = loadAlpha && h.bitCount == 32 && h.alpha.mask;
    if (int32_t err = allocPicture(out, h.width, h.height, withAlpha)) return err;
    int32_t width = static_cast<int32_t>(h.width), height = static_cast<int32_t>(h.height);
    for (uint32_t c : h.palette) if (h.bitCount <= 8 && out.palette.size() < 256) out.palette.push_back(c);
    RowSink sink(*out.bitmap, out.alpha.get());
    ByteReader pixels(data + h.offBits, size - h.offBits);
    if (rle) {
        std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
        if (!decodeRle(pixels, h, indices, width, height)) { out = Picture{}; return ERR_LOADPICTURE; }
        for (int32_t fy = 0; fy < height; ++fy) {
            int32_t y = h.topDown ? fy : height - 1 - fy;
            uint32_t* row = sink.row(y);
            const uint8_t* src = &indices[static_cast<size_t>(fy) * width];
            for (int32_t x = 0; x < width; ++x) row[x] = 0xFF000000u | h.palette[src[x]];
            sink.commit(y);
        }
        return 0;
    }
    for (int32_t fy = 0; fy < height; ++fy) {
        int32_t y = h.topDown ? fy : height - 1 - fy;
        // take has enough data here, because the size check above covered rowBytes for the full
        // height.
        decodeRow(h, pixels.take(rowBytes), sink.row(y), width);
        sink.commit(y);
    }
    return 0;
}

}  // namespace gfx
