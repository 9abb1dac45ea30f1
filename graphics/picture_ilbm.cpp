// IFF ILBM pictures: 1 to 8 planes with a colour map, extra half-brite,
// HAM6 and HAM8, 24- and 32-bit true colour, a mask plane or transparent
// colour, uncompressed or ByteRun1.
#include <cstring>
#include <vector>

#include "base/error_codes.h"
#include "graphics/picture.h"
#include "graphics/picture_reader.h"

namespace gfx {
namespace {

// Reads an ILBM by walking the chunks of its FORM and rebuilding pixels from bit planes.
// decodeIlbm collects header, colours and display mode and hands them to decodeBody at the first
// BODY, so those chunks count only when they come before it. decodeBody unpacks one picture row at
// a time, its planes one after another with a mask plane last. One bit per plane forms the value
// of a pixel, which is then read as a palette index, a HAM step or a true colour.
constexpr uint32_t kCamgHam = 0x800, kCamgEhb = 0x80;
enum : uint8_t { MSK_NONE = 0, MSK_HASMASK = 1, MSK_TRANSPARENTCOLOR = 2, MSK_LASSO = 3 };

struct Bmhd {
    int32_t width = 0, height = 0;
    int planes = 0, masking = 0, compression = 0;
    uint16_t transparent = 0;
};

// Unpacks ByteRun1 into exactly out.size() bytes; a run that passes the end
// of the row is cut. False when the data ends first.
bool unpackByteRun1(ByteReader& in, std::vector<uint8_t>& out) {
    size_t pos = 0;
    while (pos < out.size()) {
        int8_t n = static_cast<int8_t>(in.u8());
        if (in.failed()) return false;
        // 0 to 127 copies n + 1 bytes, a negative n repeats the next byte 1 - n times (-3 gives 4
        // copies), and -128 does nothing.
        if (n >= 0) {
            const uint8_t* p = in.take(size_t(n) + 1);
            if (!p) return false;
            // The input has moved past the whole literal even when just a part of it fits the row.
            size_t count = std::min(size_t(n) + 1, out.size() - pos);
            std::memcpy(&out[pos], p, count);
            pos += count;
        } else if (n != -128) {
            uint8_t v = in.u8();
            size_t count = std::min(size_t(1 - n), out.size() - pos);
            std::memset(&out[pos], v, count);
            pos += count;
        }
    }
    return !in.failed();
}

// Works on its own copies of the reader and the colours, since it advances the one and extends the
// other.
int32_t decodeBody(ByteReader body, const Bmhd& h, uint32_t camg, std::vector<uint32_t> colors, bool loadAlpha, Picture& out) {
    int planes = h.planes;
    bool trueColor = planes == 24 || planes == 32;
    bool ham = (camg & kCamgHam) && (planes == 6 || planes == 8);
    // HAM wins when a 6-plane picture has both flags set.
    bool ehb = (camg & kCamgEhb) && planes == 6 && !ham;
    if (!trueColor && (planes < 1 || planes > 8)) return ERR_LOADPICTURE;
    if (h.compression > 1) return ERR_LOADPICTURE;
    int storedPlanes = planes + (h.masking == MSK_HASMASK ? 1 : 0);
    // A plane's row is padded to 16 bits: 17 pixels occupy 4 bytes.
    uint64_t rowBytes = (static_cast<uint64_t>(h.width) + 15) / 16 * 2;
    uint64_t bodyBytes = rowBytes * storedPlanes * static_cast<uint64_t>(h.height);
    // ByteRun1 turns two bytes into at most 128.
    uint64_t limit = static_cast<uint64_t>(body.remaining()) * (h.compression ? 64 : 1);
    // For uncompressed data this also guarantees that the memcpy for each row finds its bytes.
    if (bodyBytes > limit) return ERR_LOADPICTURE;
    if (int32_t err = allocPicture(out, h.width, h.height, loadAlpha && (planes == 32 || h.masking == MSK_HASMASK))) return err;
    // The file's mask plane goes into the alpha channel when that was asked for, otherwise into a
    // Mask.
    if (h.masking == MSK_HASMASK && !loadAlpha && !(out.mask = AllocMask(h.width, h.height, false))) {
        out = Picture{};
        return ERR_MEM;
    }

    // Makes room for 8-plane indices and gives colors[0] a value even when the file had no colour
    // map.
    colors.resize(256, 0);
    // Colours 32 to 63 are the first 32 at half brightness. The AND removes the bit that each
    // channel shifts into the one below: 0xFF8040 becomes 0x7F4020.
    if (ehb)
        for (int i = 0; i < 32; ++i) colors[32 + i] = (colors[i] >> 1) & 0x7F7F7F;
    if (!trueColor) {
        // Two planes of a HAM picture hold the control bits, which leaves 16 colours with 6 planes
        // and 64 with 8.
        out.palette.assign(colors.begin(), colors.begin() + (ham ? (planes == 6 ? 16 : 64) : (1 << planes)));
        if (h.masking == MSK_TRANSPARENTCOLOR && !ham) out.transparentColor = colors[h.transparent & 0xFF];
    }
    std::vector<uint8_t> planar(static_cast<size_t>(rowBytes * storedPlanes));
    RowSink sink(*out.bitmap, out.alpha.get());
    for (int32_t y = 0; y < h.height; ++y) {
        if (h.compression) {
            if (!unpackByteRun1(body, planar)) { out = Picture{}; return ERR_LOADPICTURE; }
        } else {
            std::memcpy(planar.data(), body.take(planar.size()), planar.size());
        }
        uint32_t* row = sink.row(y);
        // HAM starts from colour 0 on each row, so nothing carries over from the row above.
        uint32_t previous = colors[0];
        for (int32_t x = 0; x < h.width; ++x) {
            size_t byte = static_cast<size_t>(x >> 3);
            int bit = 7 - (x & 7);
            uint32_t value = 0;
            // Plane p supplies bit p: a pixel set in planes 0 and 2 alone has the value 5.
            for (int p = 0; p < planes; ++p) value |= uint32_t((planar[p * rowBytes + byte] >> bit) & 1) << p;
            bool visible = h.masking != MSK_HASMASK || ((planar[planes * rowBytes + byte] >> bit) & 1);
            uint32_t argb;
            if (trueColor) {
                uint32_t a = planes == 32 ? value >> 24 : 255;
                // The first eight planes are red, so red arrives in the low byte and has to change
                // places with blue.
                argb = a << 24 | (value & 0xFF) << 16 | (value & 0xFF00) | (value >> 16 & 0xFF);
            } else if (ham) {
                int dataBits = planes - 2;
                uint32_t control = value >> dataBits, v = value & ((1u << dataBits) - 1);
                // A modify replaces the top bits of one channel and keeps
                // its low bits, as the chipset does.
                int shift = 8 - dataBits;
                uint32_t low = (1u << shift) - 1;
                // With 6 planes shift is 4, so a channel of 0x37 modified by 10 becomes 0xA7.
                auto modify = [&](int channel) {
                    uint32_t c = (previous >> channel & 0xFF & low) | v << shift;
                    previous = (previous & ~(0xFFu << channel)) | c << channel;
                };
                switch (control) {
                case 0: previous = colors[v]; break;
                case 1: modify(0); break;
                case 2: modify(16); break;
                default: modify(8); break;
                }
                argb = 0xFF000000u | previous;
            } else {
                argb = 0xFF000000u | colors[value];
            }
            if (!visible) {
                argb &= 0x00FFFFFF;
                if (out.mask) out.mask->setBit(x, y, false);
            }
            row[x] = argb;
        }
        sink.commit(y);
    }
    if (body.failed()) { out = Picture{}; return ERR_LOADPICTURE; }
    return 0;
}

}  // namespace

int32_t decodeIlbm(const uint8_t* data, size_t size, bool loadAlpha, Picture& out) {
    ByteReader in(data, size);
    if (in.be32() != 0x464F524D) return ERR_LOADPICTURE;  // FORM
    // The length in the file does not count the 8 bytes of FORM and itself. It is limited to the
    // data present, so a FORM that claims more is read as far as it goes.
    uint64_t formEnd = std::min<uint64_t>(uint64_t{in.be32()} + 8, size);
    if (in.be32() != 0x494C424D) return ERR_LOADPICTURE;  // ILBM
    Bmhd h;
    bool haveHeader = false;
    uint32_t camg = 0;
    std::vector<uint32_t> colors;
    while (!in.failed() && in.position() + 8 <= formEnd) {
        uint32_t id = in.be32(), length = in.be32();
        if (length > formEnd - in.position()) return ERR_LOADPICTURE;
        // The chunk gets a reader of its own while in moves past it at once, so unknown or partly
        // read chunks do not disturb the walk.
        ByteReader chunk(in.take(length), length);
        // Odd chunks are followed by a pad byte, which may be missing at the end of the form.
        if (length & 1) in.skip(std::min<uint64_t>(1, formEnd - in.position()));
        switch (id) {
        case 0x424D4844:  // BMHD
            h.width = chunk.be16();
            h.height = chunk.be16();
            chunk.skip(4);
            h.planes = chunk.u8();
            h.masking = chunk.u8();
            h.compression = chunk.u8();
            chunk.u8();
            h.transparent = chunk.be16();
            if (chunk.failed() || h.width < 1 || h.height < 1) return ERR_LOADPICTURE;
            haveHeader = true;
            break;
        case 0x434D4150:  // CMAP
            for (uint32_t i = 0; i < length / 3 && i < 256; ++i) {
                uint32_t r = chunk.u8(), g = chunk.u8(), b = chunk.u8();
                colors.push_back(r << 16 | g << 8 | b);
            }
            break;
        case 0x43414D47:  // CAMG
            camg = chunk.be32();
            break;
        case 0x424F4459:  // BODY
            if (!haveHeader) return ERR_LOADPICTURE;
            return decodeBody(chunk, h, camg, colors, loadAlpha, out);
        default: break;
        }
    }
    return ERR_LOADPICTURE;
}

}  // namespace gfx
