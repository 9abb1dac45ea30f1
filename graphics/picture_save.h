// The picture writers behind SaveBrush: BMP, PNG, JPEG, GIF and ILBM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/bitmap.h"

namespace gfx {

enum ImageFormat : int32_t { IMGFMT_BMP = 0, IMGFMT_PNG = 1, IMGFMT_JPEG = 2, IMGFMT_GIF = 3, IMGFMT_ILBM = 4 };

struct SaveImage {
    const Bitmap* bitmap = nullptr;
    const Mask* mask = nullptr;           // written where the format can carry it
    const AlphaChannel* alpha = nullptr;  // PNG only
    uint32_t transparentColor = 0xFFFFFFFF;  // pixels of this colour are transparent (PNG, GIF, ILBM)
    int32_t quality = 90;                 // JPEG, 0..100
    int32_t colors = 256;                 // GIF, 2..256
    bool dither = false;                  // GIF
};

// Each returns 0 or ERR_MEM / ERR_SAVEIMAGE (ERR_SAVEPNG, ERR_WRITEJPEG for
// their library's failures).
int32_t encodeBmp(const SaveImage& image, std::vector<uint8_t>& out);
int32_t encodePng(const SaveImage& image, std::vector<uint8_t>& out);
int32_t encodeJpeg(const SaveImage& image, std::vector<uint8_t>& out);
int32_t encodeGif(const SaveImage& image, std::vector<uint8_t>& out);
int32_t encodeIlbm(const SaveImage& image, std::vector<uint8_t>& out);
int32_t encodePicture(int32_t format, const SaveImage& image, std::vector<uint8_t>& out);
// Encodes and writes the file; ERR_WRITEFILE when it cannot be written.
int32_t savePictureFile(const std::string& name, int32_t format, const SaveImage& image);

// The colour of every pixel as 0xRRGGBB, row by row.
std::vector<uint32_t> bitmapColors(const Bitmap& bitmap);
// Whether pixel (x, y) is transparent for the writer.
bool pixelTransparent(const SaveImage& image, uint32_t rgb, int32_t x, int32_t y);

// Colour reduction: the two-pass quantiser (histogram over 32 × 64 × 32
// cells, median cut, inverse map filled per cell on first use, optional
// Floyd–Steinberg with the error limiter). `transparent` pixels (one flag
// per pixel, may be empty) take the reserved last palette entry and are not
// dithered; maxColors counts it.
struct Quantized {
    std::vector<uint32_t> palette;  // 0xRRGGBB
    std::vector<uint8_t> indices;   // one per pixel, row by row
    int32_t transparentIndex = -1;
};
bool quantize(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, const std::vector<uint8_t>& transparent,
              int32_t maxColors, bool dither, Quantized& out);

}  // namespace gfx
