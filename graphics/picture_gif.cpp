// GIF pictures (87a and 89a): the first image of the file, its transparent
// index as the transparent colour.
#include <cstring>
#include <vector>

#include "base/error_codes.h"
#include "graphics/picture.h"
#include "graphics/picture_reader.h"

namespace gfx {
namespace {

// Decodes a GIF up to and including its first image and ignores what follows. decodeGif walks the
// blocks in file order and remembers a transparent index until the image arrives. It then joins
// the image's sub-blocks, unpacks them with decodeLzw into one palette index per pixel and sends
// the rows through a RowSink. Colour tables are kept at 256 entries, so an 8-bit index can look up
// its colour without a range check.
void readColorTable(ByteReader& in, int bits, std::vector<uint32_t>& table) {
    size_t count = size_t{1} << bits;
    const uint8_t* p = in.take(count * 3);
    // Done before the test on p, so a table cut short still has its 256 entries, here black.
    table.assign(256, 0);
    if (!p) return;
    for (size_t i = 0; i < count; ++i) table[i] = uint32_t{p[i * 3]} << 16 | uint32_t{p[i * 3 + 1]} << 8 | p[i * 3 + 2];
}

// The image data's sub-blocks joined into one buffer.
bool readSubBlocks(ByteReader& in, std::vector<uint8_t>& out) {
    // False means the data ended before the empty closing block; out then still holds the complete
    // sub-blocks read so far, which decodeGif can use.
    for (;;) {
        uint8_t length = in.u8();
        if (in.failed()) return false;
        if (!length) return true;
        const uint8_t* p = in.take(length);
        if (!p) return false;
        out.insert(out.end(), p, p + length);
    }
}

// Variable-length LZW as GIF uses it. Fills `pixels` in order and stops at
// the end code, at the end of the data or when every pixel is set; each
// step consumes one code, so the loop ends with the data. A picture the
// data cannot fill keeps index 0 in the missing pixels.
bool decodeLzw(const std::vector<uint8_t>& data, int minCodeSize, std::vector<uint8_t>& pixels) {
    if (minCodeSize < 2 || minCodeSize > 8) return false;
    const int clear = 1 << minCodeSize, end = clear + 1;
    // Codes have at most 12 bits, hence 4096 entries. An entry is the string of its prefix code
    // plus one suffix byte. A prefix is lower than the code it belongs to, so following the chain
    // ends at a literal.
    uint16_t prefix[4096];
    uint8_t suffix[4096];
    uint8_t stack[4097];
    int codeSize = minCodeSize + 1, next = end + 1, previous = -1;
    uint8_t first = 0;
    size_t out = 0, bitPos = 0, totalBits = data.size() * 8;
    for (int i = 0; i < clear; ++i) { prefix[i] = 0; suffix[i] = static_cast<uint8_t>(i); }
    while (out < pixels.size() && bitPos + codeSize <= totalBits) {
        int code = 0;
        // Bits come from the low end of a byte first, and a code may run across byte boundaries.
        for (int i = 0; i < codeSize; ++i, ++bitPos) code |= ((data[bitPos >> 3] >> (bitPos & 7)) & 1) << i;
        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (code == end) break;
        if (previous < 0) {
            // The first code after a clear must be a literal, as there is no previous string to
            // extend.
            if (code >= clear) return out > 0;
            pixels[out++] = first = static_cast<uint8_t>(code);
            previous = code;
            continue;
        }
        int in = code, sp = 0;
        // A code beyond the next free entry is corrupt. Pixels already written are kept as a
        // partial picture; with none written, decoding fails.
        if (code > next || (code >= clear && code < end + 1 && code != next)) return out > 0;
        // A code may name the entry about to be made, which is the previous string plus its own
        // first pixel. With minCodeSize 2, the codes 4 (clear), 1, 6 give one pixel 1 and then two
        // more.
        if (code == next) { stack[sp++] = first; code = previous; }
        // The chain yields the string from its last pixel to its first, so the stack turns it
        // round.
        while (code >= clear) { stack[sp++] = suffix[code]; code = prefix[code]; }
        stack[sp++] = first = suffix[code];
        while (sp && out < pixels.size()) pixels[out++] = stack[--sp];
        if (next < 4096) {
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = first;
            ++next;
            // Codes widen when the next entry no longer fits: with minCodeSize 2 they start at 3
            // bits, and go to 4 when next reaches 8. At 12 bits the full table stays in use
            // unchanged until a clear code.
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = in;
    }
    return true;
}

}  // namespace

int32_t decodeGif(const uint8_t* data, size_t size, bool loadAlpha, Picture& out) {
    ByteReader in(data, size);
    const uint8_t* signature = in.take(6);
    if (!signature || (std::memcmp(signature, "GIF87a", 6) && std::memcmp(signature, "GIF89a", 6))) return ERR_LOADPICTURE;
    in.le16();
    in.le16();
    uint8_t flags = in.u8();
    in.skip(2);
    std::vector<uint32_t> global;
    if (flags & 0x80) readColorTable(in, (flags & 7) + 1, global);
    int transparent = -1;
    while (!in.failed()) {
        uint8_t block = in.u8();
        if (block == 0x21) {
            uint8_t label = in.u8();
            std::vector<uint8_t> body;
            if (!readSubBlocks(in, body)) return ERR_LOADPICTURE;
            if (label == 0xF9 && body.size() >= 4 && (body[0] & 1)) transparent = body[3];
            continue;
        }
        if (block != 0x2C) return ERR_LOADPICTURE;  // the trailer or junk before any image
        // The image's offset is dropped like the screen size above, so the picture is as big as
        // the image itself.
        in.le16();
        in.le16();
        int64_t width = in.le16(), height = in.le16();
        uint8_t imageFlags = in.u8();
        std::vector<uint32_t> local;
        if (imageFlags & 0x80) readColorTable(in, (imageFlags & 7) + 1, local);
        const std::vector<uint32_t>& colors = !local.empty() ? local : global;
        int minCodeSize = in.u8();
        if (in.failed() || width < 1 || height < 1) return ERR_LOADPICTURE;
        std::vector<uint8_t> compressed;
        // Image data that breaks off is still decoded when at least one sub-block was read.
        if (!readSubBlocks(in, compressed) && compressed.empty()) return ERR_LOADPICTURE;
        // One LZW code (at least 3 bits) yields at most 4096 pixels.
        if (static_cast<uint64_t>(width) * height > (compressed.size() * 8 / 3 + 1) * 4096) return ERR_LOADPICTURE;
        if (int32_t err = allocPicture(out, width, height, loadAlpha && transparent >= 0)) return err;
        std::vector<uint8_t> indices(static_cast<size_t>(width * height));
        if (!decodeLzw(compressed, minCodeSize, indices)) { out = Picture{}; return ERR_LOADPICTURE; }
        std::vector<uint32_t> palette = colors;
        // With no colour table in the file an index becomes a grey, such as 128 to 0x808080.
        if (palette.empty())
            for (uint32_t i = 0; i < 256; ++i) palette.push_back(i * 0x010101);
        int tableBits = (((imageFlags & 0x80) ? imageFlags : flags) & 7) + 1;
        out.palette.assign(palette.begin(), palette.begin() + (1 << tableBits));
        if (transparent >= 0) out.transparentColor = palette[transparent];
        // Rows of an interlaced image arrive in four passes.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        // Gives the picture row for the i-th stored row: 10 interlaced rows arrive as 0, 8, 4, 2,
        // 6, 1, 3, 5, 7, 9.
        std::vector<int32_t> order;
        order.reserve(static_cast<size_t>(height));
        if (imageFlags & 0x40)
            for (int pass = 0; pass < 4; ++pass)
                for (int64_t y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(static_cast<int32_t>(y));
        else
            for (int64_t y = 0; y < height; ++y) order.push_back(static_cast<int32_t>(y));
        RowSink sink(*out.bitmap, out.alpha.get());
        for (size_t i = 0; i < order.size(); ++i) {
            uint32_t* row = sink.row(order[i]);
            const uint8_t* src = &indices[i * static_cast<size_t>(width)];
            // Without a transparent index the variable is -1, which no byte equals. A transparent
            // pixel keeps its colour under alpha 0.
            for (int64_t x = 0; x < width; ++x)
                row[x] = (src[x] == transparent ? 0u : 0xFF000000u) | palette[src[x]];
            sink.commit(order[i]);
        }
        return 0;
    }
    return ERR_LOADPICTURE;
}

}  // namespace gfx
