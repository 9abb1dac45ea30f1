// The 14 pixel formats of colour bitmaps and the conversion between script
// colours (0xRRGGBB) and pixel values.
#pragma once

#include <cstdint>
#include <cstring>

namespace gfx {

// A pixel value is the native little-endian word of 2, 3 or 4 bytes.
enum PixelFormat : int32_t {
    PF_RGB15 = 0, PF_BGR15 = 1, PF_RGB15_SWAPPED = 2, PF_BGR15_SWAPPED = 3,
    PF_RGB16 = 4, PF_BGR16 = 5, PF_RGB16_SWAPPED = 6, PF_BGR16_SWAPPED = 7,
    PF_RGB24 = 8,     // bytes R, G, B
    PF_BGR24 = 9,     // bytes B, G, R
    PF_ARGB32 = 10,   // 0xAARRGGBB
    PF_BGRA32 = 11,   // 0xBBGGRRAA
    PF_RGBA32 = 12,   // 0xRRGGBBAA
    PF_ABGR32 = 13,   // 0xAABBGGRR
};
constexpr int32_t kPixelFormatCount = 14;

// Where the channels sit in the (unswapped) pixel value.
struct FormatLayout {
    int bytesPerPixel;
    uint8_t redShift, greenShift, blueShift;
    uint8_t redBits, greenBits, blueBits;
    bool swapped;  // 16-bit formats stored with their two bytes exchanged
};

inline constexpr FormatLayout kFormatLayouts[kPixelFormatCount] = {
    {2, 10, 5, 0, 5, 5, 5, false},  {2, 0, 5, 10, 5, 5, 5, false},
    {2, 10, 5, 0, 5, 5, 5, true},   {2, 0, 5, 10, 5, 5, 5, true},
    {2, 11, 5, 0, 5, 6, 5, false},  {2, 0, 5, 11, 5, 6, 5, false},
    {2, 11, 5, 0, 5, 6, 5, true},   {2, 0, 5, 11, 5, 6, 5, true},
    {3, 0, 8, 16, 8, 8, 8, false},  {3, 16, 8, 0, 8, 8, 8, false},
    {4, 16, 8, 0, 8, 8, 8, false},  {4, 8, 16, 24, 8, 8, 8, false},
    {4, 24, 16, 8, 8, 8, 8, false}, {4, 0, 8, 16, 8, 8, 8, false},
};

inline const FormatLayout& formatLayout(PixelFormat format) { return kFormatLayouts[format]; }
inline bool isValidFormat(int32_t format) { return format >= 0 && format < kPixelFormatCount; }
inline int bytesPerPixel(PixelFormat format) { return formatLayout(format).bytesPerPixel; }
// The depth the display shows: 15, 16, 24 or 32.
int formatDepth(PixelFormat format);

// 0xRRGGBB → pixel value: each field takes the channel's top bits, no
// rounding; the A byte of 32-bit formats is 0.
uint32_t ColorToPixel(PixelFormat format, uint32_t rgb);
// Pixel value → 0xRRGGBB; 5- and 6-bit fields come back shifted up (no
// bit replication), so ColorToPixel(PixelToColor(p)) == p without A.
uint32_t PixelToColor(PixelFormat format, uint32_t pixel);

inline uint32_t loadPixel(const uint8_t* p, int bytes) {
    if (bytes == 4) { uint32_t v; std::memcpy(&v, p, 4); return v; }
    if (bytes == 2) { uint16_t v; std::memcpy(&v, p, 2); return v; }
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

inline void storePixel(uint8_t* p, int bytes, uint32_t v) {
    if (bytes == 4) { std::memcpy(p, &v, 4); return; }
    if (bytes == 2) { uint16_t w = static_cast<uint16_t>(v); std::memcpy(p, &w, 2); return; }
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

// Maps the platform's format numbering once to ours: a byte-swapped
// platform numbering exchanges 0/2, 1/3, 4/6, 5/7 and 10/11.
PixelFormat formatFromPlatform(int32_t platformFormat, bool platformSwapsBytes);

// The format of every bitmap of the process, fixed when the first display
// opens; until then the 32-bit 0xAARRGGBB format.
PixelFormat processPixelFormat();
void setProcessPixelFormat(PixelFormat format);

}  // namespace gfx
