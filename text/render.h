// Drawing laid-out text into an image of our own: shadow, edge, text and
// underline per run, blended into ARGB pixels with their coverage as alpha.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/layout.h"

namespace text {

// Non-premultiplied 0xAARRGGBB pixels. Block coordinate (0, 0) lies at
// (originX, originY) of the image; ink, shadow and edge may reach left of
// and above it. Monochrome text gives alpha 0 or 255 only.
struct TextImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    bool antialiased = false;
    std::vector<uint32_t> pixels;
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Largest image the text renderer makes (pixels); beyond it ERR_MEM.
inline constexpr int64_t kMaxTextImagePixels = int64_t{1} << 25;

// The image covers the layout box (layout.width x lines * height) and
// everything drawn. ERR_MEM when it would exceed kMaxTextImagePixels.
int32_t renderText(const StyledText& text, const TextLayout& layout, TextImage& out);

// Blends colour (0xRRGGBB) with coverage c over a pixel.
void blendPixel(uint32_t& dst, uint32_t color, uint32_t c);

// One image row split for the blit: its alpha bytes (when `alpha` is not
// null) or mask bits (msb first, into a cleared row; a pixel counts when its
// alpha is not 0), and, when `rgb` is not null, its colours as 0x00RRGGBB.
void splitImageRow(const uint32_t* src, int32_t width, uint8_t* alpha, uint8_t* maskBits, uint32_t* rgb);

}  // namespace text
