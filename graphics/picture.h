// The picture loader: format detection and the decoders behind LoadBrush and
// LoadBGPic, writing straight into the process pixel format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap.h"

namespace gfx {

enum PictureFormat : int32_t { PICFMT_UNKNOWN = -1, PICFMT_PNG, PICFMT_JPEG, PICFMT_ILBM, PICFMT_BMP, PICFMT_GIF, PICFMT_TIFF };

struct Picture {
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<AlphaChannel> alpha;  // only when the file has one and it was asked for
    std::unique_ptr<Mask> mask;           // a mask plane of the file (ILBM), when no alpha was asked for
    uint32_t transparentColor = 0xFFFFFFFF;  // 0xRRGGBB found in the file, or none
    std::vector<uint32_t> palette;           // the file's colours, when it has a palette
    int32_t sourceWidth = 0;
};

struct PictureInfo {
    PictureFormat format = PICFMT_UNKNOWN;
    int32_t width = 0;
    int32_t height = 0;
    bool alpha = false;
};

// Identifies the format from the first bytes (1024 are enough) and reads the
// size from the header. False for anything not recognised.
bool identifyPicture(const uint8_t* data, size_t size, PictureInfo& info);

// Decoders over a whole file in memory. Each checks every size in the header
// against the data and the pixel allocator before allocating, and returns 0,
// ERR_MEM when the planes would pass the cap, or ERR_LOADPICTURE for
// anything malformed.
int32_t decodePng(const uint8_t* data, size_t size, bool loadAlpha, Picture& out);
int32_t decodeJpeg(const uint8_t* data, size_t size, Picture& out);
int32_t decodeIlbm(const uint8_t* data, size_t size, bool loadAlpha, Picture& out);
int32_t decodeBmp(const uint8_t* data, size_t size, bool loadAlpha, Picture& out);
int32_t decodeGif(const uint8_t* data, size_t size, bool loadAlpha, Picture& out);
int32_t decodePicture(const uint8_t* data, size_t size, bool loadAlpha, Picture& out);

// Reads the file through the stream layer and decodes it. ERR_READFILE (with
// the name as error text) when it cannot be opened or read, ERR_LOADPICTURE2
// for an unknown format.
int32_t loadPictureFile(const std::string& name, bool loadAlpha, Picture& out);
// A named cache of decoded pictures, so that several loads of one file
// decode it once (LoadBrush's "cache" and "cachedload"; names compare
// without case). Entries hold private copies, counted against the pixel
// cap like any plane; a name given again replaces its entry. A cached
// picture serves only loads that ask for the alpha channel as it did.
// False when the copy could not be made or nothing matches.
bool cachePicture(const std::string& name, bool loadAlpha, const Picture& picture);
bool takeCachedPicture(const std::string& name, bool loadAlpha, Picture& out);
void clearPictureCache();

// The whole file, refused above the pixel cap (no picture is bigger).
bool readWholeFile(const std::string& name, std::vector<uint8_t>& out);

// Receives decoded rows as 0xAARRGGBB words and stores them in the bitmap's
// format, and the A bytes in the alpha plane when there is one. For the
// 32-bit 0xAARRGGBB format the decoder writes into the bitmap row itself.
class RowSink {
public:
    RowSink(Bitmap& bitmap, AlphaChannel* alpha);
    uint32_t* row(int32_t y);
    void commit(int32_t y);

private:
    Bitmap& bitmap_;
    AlphaChannel* alpha_;
    std::vector<uint32_t> scratch_;
    bool direct_;
    int32_t y_ = -1;
};

// Allocates the planes of a picture of the given size after checking that
// they fit the cap; 0 or ERR_MEM / ERR_LOADPICTURE.
int32_t allocPicture(Picture& out, int64_t width, int64_t height, bool withAlpha);

}  // namespace gfx
