// What a window shows around the display's picture (full-screen and
// letterbox margins): a colour, a gradient, a tiled texture or a placed
// picture, rendered once per window size.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/bitmap.h"

namespace disp {

enum BackfillKind : int32_t {
    BACKFILL_COLOR = 1, BACKFILL_GRADIENT = 2, BACKFILL_TEXTURE = 3, BACKFILL_PICTURE = 4
};

struct Backfill {
    int32_t kind = BACKFILL_COLOR;
    uint32_t startColor = 0;  // the colour; the gradient's start; under a picture
    uint32_t endColor = 0;
    std::shared_ptr<const gfx::Bitmap> texture;  // tiled from the window's top-left corner
    std::shared_ptr<const gfx::Bitmap> picture;
    std::shared_ptr<const gfx::Mask> pictureMask;  // the picture's transparent pixels
    int32_t x = -100000, y = -100000;  // special coordinates inside the window
    bool scalePicture = false;  // the picture covers the whole window
};

// Renders the backfill at width x height into a new bitmap. Returns 0 or
// ERR_MEM (or the gradient's error).
int32_t renderBackfill(const Backfill& fill, int32_t width, int32_t height, std::unique_ptr<gfx::Bitmap>& out);

}  // namespace disp
