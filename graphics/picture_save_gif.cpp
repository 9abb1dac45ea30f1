// The GIF writer: colours reduced by the quantiser, LZW with a clear code
// whenever the table is full.
#include <vector>

#include "base/error_codes.h"
#include "graphics/picture_save.h"

namespace gfx {
namespace {

// Builds a complete GIF in memory from a bitmap. encodeGif reads the pixels as RGB colours, flags
// the transparent ones and lets quantize turn them into palette indices; it then writes header,
// palette and any transparency block before handing the indices to compressLzw. The codes go
// through a packer that joins them low bit first and cuts the bytes into length-prefixed blocks.
// finish has to be the last call on a packer, since it writes the leftover bits and the empty
// block that ends the data.
class BitPacker {
public:
    explicit BitPacker(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t code, int bits) {
        // Fewer than 8 bits wait here between calls, so with codes of at most 12 bits the buffer
        // holds 19 at most.
        buffer_ |= code << count_;
        count_ += bits;
        while (count_ >= 8) {
            block(static_cast<uint8_t>(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    void finish() {
        if (count_) block(static_cast<uint8_t>(buffer_));
        if (!pending_.empty()) flush();
        out_.push_back(0);
    }

private:
    void block(uint8_t byte) {
        pending_.push_back(byte);
        // The block length is written as one byte, so a block must go out at 255.
        if (pending_.size() == 255) flush();
    }
    void flush() {
        out_.push_back(static_cast<uint8_t>(pending_.size()));
        out_.insert(out_.end(), pending_.begin(), pending_.end());
        pending_.clear();
    }
    std::vector<uint8_t>& out_;
    std::vector<uint8_t> pending_;
    uint32_t buffer_ = 0;
    int count_ = 0;
};

// Codes of strings are found by (prefix code, next index) in a hash table.
void compressLzw(const std::vector<uint8_t>& indices, int minCodeSize, std::vector<uint8_t>& out) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    constexpr int kTableSize = 5003;
    // Keys are never negative, so -1 marks a free slot. At most 4090 codes (6 to 4095) are stored
    // between clears, so the table never fills and the probe always ends.
    std::vector<int32_t> keys(kTableSize, -1);
    std::vector<int16_t> codes(kTableSize, 0);
    BitPacker bits(out);
    int codeSize = minCodeSize + 1, next = end + 1;
    bits.put(static_cast<uint32_t>(clear), codeSize);
    if (indices.empty()) {
        bits.put(static_cast<uint32_t>(end), codeSize);
        bits.finish();
        return;
    }
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        int c = indices[i];
        int32_t key = prefix << 8 | c;
        size_t h = (static_cast<size_t>(c) << 4 ^ static_cast<size_t>(prefix)) % kTableSize;
        while (keys[h] != -1 && keys[h] != key) h = (h + 1) % kTableSize;
        if (keys[h] == key) {
            // The string is known, so it grows without output. With minCodeSize 2, indices 0 0 0 0
            // become codes 4 (clear), 0, 6, 0, 5 (end).
            prefix = codes[h];
            continue;
        }
        bits.put(static_cast<uint32_t>(prefix), codeSize);
        if (next < 4096) {
            keys[h] = key;
            codes[h] = static_cast<int16_t>(next);
            // A decoder's table runs one entry behind, so the width grows only when entry 1 <<
            // codeSize is made: adding entry 8 makes the next code 4 bits wide.
            if (next == (1 << codeSize)) ++codeSize;
            ++next;
        } else {
            // The clear code itself still has the old width; the reset below applies from the code
            // after it.
            bits.put(static_cast<uint32_t>(clear), codeSize);
            std::fill(keys.begin(), keys.end(), -1);
            codeSize = minCodeSize + 1;
            next = end + 1;
        }
        prefix = c;
    }
    bits.put(static_cast<uint32_t>(prefix), codeSize);
    // The decoder's table grew by one with that code too.
    if (next < 4096 && next == (1 << codeSize)) ++codeSize;
    bits.put(static_cast<uint32_t>(end), codeSize);
    bits.finish();
}

}  // namespace

int32_t encodeGif(const SaveImage& image, std::vector<uint8_t>& out) {
    const Bitmap& b = *image.bitmap;
    if (b.width > 0xFFFF || b.height > 0xFFFF) return ERR_SAVEIMAGE;
    std::vector<uint32_t> colors = bitmapColors(b);
    std::vector<uint8_t> transparent;
    if (image.mask || image.alpha || image.transparentColor != 0xFFFFFFFF) {
        transparent.resize(colors.size());
        for (int32_t y = 0; y < b.height; ++y)
            for (int32_t x = 0; x < b.width; ++x) {
                size_t i = static_cast<size_t>(y) * b.width + x;
                transparent[i] = pixelTransparent(image, colors[i], x, y);
            }
    }
    Quantized q;
    if (!quantize(colors, b.width, b.height, transparent, image.colors, image.dither, q)) return ERR_SAVEIMAGE;
    // The reserved entry gets a colour no other entry has (the transparent
    // colour when one is given), so that readers that match colours find
    // exactly the transparent pixels.
    if (q.transparentIndex >= 0) {
        // The step 0x010101 is odd, so repeated steps modulo 2^24 reach every colour and the
        // search ends.
        uint32_t reserved = image.transparentColor != 0xFFFFFFFF ? image.transparentColor & 0xFFFFFF : 0;
        auto used = [&](uint32_t c) {
            for (int32_t i = 0; i < q.transparentIndex; ++i)
                if (q.palette[i] == c) return true;
            return false;
        };
        while (used(reserved)) reserved = (reserved + 0x010101) & 0xFFFFFF;
        q.palette[q.transparentIndex] = reserved;
    }
    int tableBits = 1;
    while ((1u << tableBits) < q.palette.size()) ++tableBits;
    out.assign({'G', 'I', 'F', '8', q.transparentIndex >= 0 ? uint8_t('9') : uint8_t('7'), 'a'});
    auto le16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    le16(static_cast<uint32_t>(b.width));
    le16(static_cast<uint32_t>(b.height));
    // Five palette entries give tableBits 3 and the byte 0xA2; the table is then padded with black
    // to 8 entries.
    out.push_back(static_cast<uint8_t>(0x80 | (tableBits - 1) << 4 | (tableBits - 1)));
    out.push_back(0);
    out.push_back(0);
    for (size_t i = 0; i < (size_t{1} << tableBits); ++i) {
        uint32_t c = i < q.palette.size() ? q.palette[i] : 0;
        out.push_back(uint8_t(c >> 16));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
    }
    if (q.transparentIndex >= 0) {
        const uint8_t gce[] = {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(q.transparentIndex), 0};
        out.insert(out.end(), gce, gce + sizeof gce);
    }
    out.push_back(0x2C);
    le16(0);
    le16(0);
    le16(static_cast<uint32_t>(b.width));
    le16(static_cast<uint32_t>(b.height));
    out.push_back(0);
    // GIF allows no code size below 2, even with two colours.
    int minCodeSize = tableBits < 2 ? 2 : tableBits;
    out.push_back(static_cast<uint8_t>(minCodeSize));
    compressLzw(q.indices, minCodeSize, out);
    out.push_back(0x3B);
    return 0;
}

}  // namespace gfx
