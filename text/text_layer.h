// PRINT, TEXTOUT and TEXTOBJECT layers: what their text was drawn from, and
// drawing it again when one of their style keys changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/draw_shape.h"
#include "graphics/pixel_format.h"
#include "text/layout.h"
#include "text/render.h"
#include "text/tags.h"
#include "text/text_attributes.h"

namespace text {

// Everything Print, TextOut and text objects lay their text out from.
struct TextLayerParams : gfx::LayerParams {
    bool print = false;
    bool object = false;  // a text object: (blockX, blockY) is its picture's corner
    std::string bytes;
    int32_t encoding = 0;
    bool tags = true;
    TextAttributes attributes;  // the tags start from these (TextOut's colour option applied)
    int32_t align = ALIGN_LEFT, wrap = 0;
    std::vector<int32_t> wrapTable;
    std::vector<int32_t> tabs;  // absolute x positions, ascending
    int32_t leftMargin = 0, rightMargin = 0;
    int32_t cursorX = 0, cursorY = 0;  // Print: where the text began
    int32_t blockX = 0, blockY = 0;    // TextOut: where the block went
    // Text objects: the scale (0: none) and rotation the object had when it
    // was shown. The scale was given for an image of the base size; a new
    // text scales by the same factors.
    int32_t scaledWidth = 0, scaledHeight = 0, baseWidth = 0, baseHeight = 0;
    double angle = 0;
};

// Lays the text out and renders it: Print from its cursor, wrapped at the
// right margin, with its block at (left margin, cursor y); TextOut at its
// block.
int32_t layoutTextLayer(const TextLayerParams& p, const ConstantResolver& constants, TextLayout& layout,
                        TextImage& image, int32_t& blockX, int32_t& blockY);
// The picture a text layer shows: (out.x, out.y) is its top-left corner.
// Text without ink gives a 1 x 1 transparent picture. A text object's
// picture is scaled and rotated as the object was.
int32_t renderTextLayer(const TextLayerParams& p, const ConstantResolver& constants, gfx::PixelFormat format,
                        gfx::ShapeImage& out);

// A text layer's planes of the image: text without ink gives a 1 x 1
// transparent picture. ERR_MEM.
int32_t textLayerPlanes(const TextImage& image, gfx::PixelFormat format, gfx::ShapeImage& out);

// Gives PRINT, TEXTOUT and TEXTOBJECT layers their style keys (at
// registration of the text library).
void registerTextLayerKeys();

}  // namespace text
