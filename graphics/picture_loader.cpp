// Picture format detection, the whole-file read and the row sink shared by
// every decoder.
#include "graphics/picture.h"

#include <cctype>
#include <cstring>
#include <map>

#include "base/error_codes.h"
#include "graphics/brush.h"
#include "graphics/pixel_alloc.h"
#include "io/stream.h"

namespace gfx {
namespace {

// Recognises a picture by its leading bytes, reads the size and alpha facts its header offers, and
// hands the data to the matching decoder. For named files loadPictureFile is the way in: the whole
// file goes into memory, then through decodePicture, and the result is cleared on failure.
// allocPicture and RowSink serve the decoding side, the first checking limits before it allocates,
// the second hiding the bitmap's pixel format. Apart from that path, a static cache keeps copies
// of pictures under lower-cased names.
uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int32_t le32(const uint8_t* p) { return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24); }

// The size of a JPEG from its first SOFn marker (SOF0..SOF15 without DHT,
// JPG and DAC).
bool jpegSize(const uint8_t* data, size_t size, PictureInfo& info) {
    // Starts behind the two-byte start marker, which identifyPicture has already matched.
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return false;
        uint8_t marker = data[pos + 1];
        // Extra 0xFF bytes may pad the space before a marker, so one is dropped and the next
        // position tried.
        if (marker == 0xFF) { ++pos; continue; }
        size_t length = be16(data + pos + 2);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Marker, length and sample precision take five bytes, then height and width two
            // apiece, so the fields end at pos + 9; the loop condition covers just four bytes.
            if (pos + 9 > size) return false;
            info.height = be16(data + pos + 5);
            info.width = be16(data + pos + 7);
            return true;
        }
        if (length < 2) return false;
        // The length counts its own two bytes but not the marker: a length of 16 at pos 2 leads to
        // pos 20.
        pos += 2 + length;
    }
    return false;
}

// The BMHD of an ILBM: the first chunk after the FORM header in practice,
// but any order is accepted within the bytes given.
bool ilbmSize(const uint8_t* data, size_t size, PictureInfo& info) {
    size_t pos = 12;
    while (pos + 8 <= size) {
        uint32_t length = be32(data + pos + 4);
        if (std::memcmp(data + pos, "BMHD", 4) == 0) {
            if (length < 20 || pos + 12 > size) return false;
            info.width = be16(data + pos + 8);
            info.height = be16(data + pos + 10);
            return true;
        }
        if (length > size) return false;
        // Chunks are padded to an even length and the pad byte is not counted, so a length of 5
        // advances 8 + 5 + 1 = 14 bytes.
        pos += 8 + length + (length & 1);
    }
    return false;
}

}  // namespace

// True means the signature matched, not that the size is known: a PNG, JPEG or ILBM whose header
// is cut short still returns true with width and height left at 0.
bool identifyPicture(const uint8_t* data, size_t size, PictureInfo& info) {
    info = PictureInfo{};
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
        info.format = PICFMT_PNG;
        if (size >= 26 && std::memcmp(data + 12, "IHDR", 4) == 0) {
            // Clearing the top bit keeps the value from turning negative in int32_t.
            info.width = static_cast<int32_t>(be32(data + 16) & 0x7FFFFFFF);
            info.height = static_cast<int32_t>(be32(data + 20) & 0x7FFFFFFF);
            info.alpha = data[25] == 6;
        }
        return true;
    }
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        info.format = PICFMT_JPEG;
        jpegSize(data, size, info);
        return true;
    }
    if (size >= 12 && std::memcmp(data, "FORM", 4) == 0 && std::memcmp(data + 8, "ILBM", 4) == 0) {
        info.format = PICFMT_ILBM;
        ilbmSize(data, size, info);
        return true;
    }
    if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
        info.format = PICFMT_BMP;
        uint32_t header = static_cast<uint32_t>(le32(data + 14));
        // The 12-byte header stores unsigned 16-bit dimensions; otherwise they are read as 32
        // bits, where a negative height marks rows stored top to bottom.
        if (header == 12) {
            info.width = le16(data + 18);
            info.height = le16(data + 20);
        } else {
            int32_t h = le32(data + 22);
            info.width = le32(data + 18);
            // INT32_MIN has no positive counterpart in 32 bits, so it is reported as 0 instead of
            // being negated.
            info.height = h < 0 ? (h == INT32_MIN ? 0 : -h) : h;
            // The alpha mask occupies bytes 66 to 69 (14 + 52), hence the demand for a header of
            // at least 56 bytes and a buffer of at least 70.
            if (size >= 30 && le16(data + 28) == 32 && header >= 56 && size >= 14 + 56) info.alpha = le32(data + 14 + 52) != 0;
        }
        return true;
    }
    if (size >= 10 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
        info.format = PICFMT_GIF;
        info.width = le16(data + 6);
        info.height = le16(data + 8);
        return true;
    }
    if (size >= 4 && ((data[0] == 'M' && data[1] == 'M') || (data[0] == 'I' && data[1] == 'I'))) {
        info.format = PICFMT_TIFF;
        // decodePicture has no case for this format, so such data is identified yet ends in
        // ERR_LOADPICTURE2.
        return true;
    }
    return false;
}

int32_t decodePicture(const uint8_t* data, size_t size, bool loadAlpha, Picture& out) {
    PictureInfo info;
    if (!identifyPicture(data, size, info)) return ERR_LOADPICTURE2;
    switch (info.format) {
    case PICFMT_PNG: return decodePng(data, size, loadAlpha, out);
    case PICFMT_JPEG: return decodeJpeg(data, size, out);
    case PICFMT_ILBM: return decodeIlbm(data, size, loadAlpha, out);
    case PICFMT_BMP: return decodeBmp(data, size, loadAlpha, out);
    case PICFMT_GIF: return decodeGif(data, size, loadAlpha, out);
    default: return ERR_LOADPICTURE2;
    }
}

bool readWholeFile(const std::string& name, std::vector<uint8_t>& out) {
    io::StreamPtr stream(io::openStream(name, io::StreamMode::Read));
    if (!stream) return false;
    int64_t length = io::streamLength(stream.get());
    // Checked before the resize, so an oversized file fails here and not in the allocation.
    if (length < 0 || static_cast<uint64_t>(length) > pixelByteCap()) return false;
    out.resize(static_cast<size_t>(length));
    return io::readStream(stream.get(), out.data(), length) == length;
}

int32_t loadPictureFile(const std::string& name, bool loadAlpha, Picture& out) {
    std::vector<uint8_t> data;
    if (!readWholeFile(name, data)) return ERR_READFILE;
    int32_t err = decodePicture(data.data(), data.size(), loadAlpha, out);
    if (err) out = Picture{};
    return err;
}

namespace {

struct CachedPicture {
    bool loadAlpha = false;
    Picture picture;
};

std::map<std::string, CachedPicture>& pictureCache() {
    static std::map<std::string, CachedPicture> cache;
    return cache;
}

std::string cacheKey(const std::string& name) {
    std::string key = name;
    // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
    // can be, hence the cast.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// A missing bitmap is a failure, while alpha and mask are optional. After false, the target may be
// partly filled and must not be used.
bool copyPicture(const Picture& from, Picture& to) {
    to = Picture{};
    if (!from.bitmap || !(to.bitmap = copyBitmap(*from.bitmap))) return false;
    if (from.alpha && !(to.alpha = copyAlpha(*from.alpha))) return false;
    if (from.mask && !(to.mask = copyMask(*from.mask))) return false;
    to.transparentColor = from.transparentColor;
    to.palette = from.palette;
    to.sourceWidth = from.sourceWidth;
    return true;
}

}  // namespace

bool cachePicture(const std::string& name, bool loadAlpha, const Picture& picture) {
    CachedPicture entry;
    entry.loadAlpha = loadAlpha;
    // The old entry goes before the copy is tried, so a failed copy leaves the name uncached
    // instead of keeping an outdated picture.
    pictureCache().erase(cacheKey(name));
    if (!copyPicture(picture, entry.picture)) return false;
    pictureCache()[cacheKey(name)] = std::move(entry);
    return true;
}

bool takeCachedPicture(const std::string& name, bool loadAlpha, Picture& out) {
    auto it = pictureCache().find(cacheKey(name));
    // A picture cached under the other loadAlpha setting counts as a miss, because its alpha plane
    // may not match the request.
    if (it == pictureCache().end() || it->second.loadAlpha != loadAlpha) return false;
    return copyPicture(it->second.picture, out);
}

void clearPictureCache() { pictureCache().clear(); }

// Bad dimensions give ERR_LOADPICTURE, exhausted memory or cap ERR_MEM. If the alpha plane fails,
// the bitmap stays in out, so callers clear it on error.
int32_t allocPicture(Picture& out, int64_t width, int64_t height, bool withAlpha) {
    if (width < 1 || height < 1 || width > kMaxPlaneSide || height > kMaxPlaneSide) return ERR_LOADPICTURE;
    uint64_t bytes = 0;
    // Rounds the width up to a multiple of 4 for the estimate: 5 counts as 8.
    uint64_t stride = (static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
    if (!checkedSize(stride, static_cast<uint64_t>(height), static_cast<uint64_t>(bytesPerPixel(processPixelFormat())) + (withAlpha ? 1 : 0), bytes) ||
        pixelBytesInUse() + bytes > pixelByteCap())
        return ERR_MEM;
    out.bitmap = AllocBitmap(static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (!out.bitmap) return ERR_MEM;
    if (withAlpha) {
        out.alpha = AllocAlphaChannel(static_cast<int32_t>(width), static_cast<int32_t>(height), false);
        if (!out.alpha) return ERR_MEM;
    }
    out.sourceWidth = static_cast<int32_t>(width);
    return 0;
}

RowSink::RowSink(Bitmap& bitmap, AlphaChannel* alpha)
    : bitmap_(bitmap), alpha_(alpha), direct_(bitmap.format == PF_ARGB32) {
    if (!direct_) scratch_.resize(static_cast<size_t>(bitmap.width));
}

// Without direct access the same one-row buffer is returned for any y, so a row must be committed
// before the next is requested.
uint32_t* RowSink::row(int32_t y) {
    y_ = y;
    return direct_ ? reinterpret_cast<uint32_t*>(bitmap_.row(y)) : scratch_.data();
}

// Expects 0xAARRGGBB values: 0x80FF0000 puts 0x80 in the alpha plane and 0xFF0000 in the bitmap. A
// direct row is already in place and needs just its alpha copied out.
void RowSink::commit(int32_t y) {
    const uint32_t* src = direct_ ? reinterpret_cast<const uint32_t*>(bitmap_.row(y)) : scratch_.data();
    if (alpha_) {
        uint8_t* a = alpha_->row(y);
        for (int32_t x = 0; x < bitmap_.width; ++x) a[x] = static_cast<uint8_t>(src[x] >> 24);
    }
    if (direct_) return;
    uint8_t* dst = bitmap_.row(y);
    int bpp = bitmap_.bytesPerPixel;
    for (int32_t x = 0; x < bitmap_.width; ++x) storePixel(dst + x * bpp, bpp, ColorToPixel(bitmap_.format, src[x] & 0xFFFFFF));
}

}  // namespace gfx
