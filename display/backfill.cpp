// Rendering a window's backfill.
#include "display/backfill.h"

#include <algorithm>

#include "base/error_codes.h"
#include "graphics/blit.h"
#include "graphics/brush.h"
#include "graphics/gradient.h"
#include "graphics/position.h"
#include "graphics/scale.h"

namespace disp {

// Draws a window's background into a fresh bitmap, choosing gradient, tiles, placed picture or
// plain colour by the kind, with unknown kinds drawn as plain colour. The bitmap reaches the
// caller only at the end, so on an error the caller's pointer keeps its old value.
int32_t renderBackfill(const Backfill& fill, int32_t width, int32_t height, std::unique_ptr<gfx::Bitmap>& out) {
    auto canvas = gfx::AllocBitmap(width, height);
    if (!canvas) return ERR_MEM;
    switch (fill.kind) {
    case BACKFILL_GRADIENT: {
        gfx::Gradient g;
        g.startColor = fill.startColor & 0xFFFFFF;
        g.endColor = fill.endColor & 0xFFFFFF;
        if (int32_t err = gfx::drawGradient(*canvas, 0, 0, width, height, g)) return err;
        break;
    }
    case BACKFILL_TEXTURE:
        if (fill.texture) gfx::tileTexture(*canvas, *fill.texture, 0, 0);
        break;
    case BACKFILL_PICTURE: {
        // The colour goes first, since it shows around the picture and through its mask, or alone
        // when there is no picture.
        gfx::fillBitmap(*canvas, fill.startColor);
        if (!fill.picture) break;
        const gfx::Bitmap* picture = fill.picture.get();
        const gfx::Mask* mask = fill.pictureMask.get();
        // Declared outside the scaling branch, because the picture and mask pointers may refer to
        // it until the blit.
        gfx::ResultPlanes scaled;
        if (fill.scalePicture && (picture->width != width || picture->height != height)) {
            if (int32_t err = gfx::scalePlanes({picture, mask, nullptr}, width, height, true, scaled)) return err;
            picture = scaled.bitmap.get();
            mask = scaled.mask.get();
        }
        int32_t x = gfx::resolvePosition(fill.x, gfx::Axis::X, picture->width, {width, 0});
        int32_t y = gfx::resolvePosition(fill.y, gfx::Axis::Y, picture->height, {height, 0});
        // Clip to the window here: the primitives expect clipped rectangles.
        int32_t sx = std::max(0, -x), sy = std::max(0, -y);
        // A picture 150 wide at x -20 in a window 100 wide starts at its column 20, lands at 0 and
        // is cut to 100.
        int32_t dx = std::max(0, x), dy = std::max(0, y);
        int32_t w = std::min(picture->width - sx, width - dx), h = std::min(picture->height - sy, height - dy);
        // The picture lies wholly outside the window, so the colour alone remains.
        if (w <= 0 || h <= 0) break;
        if (mask) gfx::BLTMASK(picture, sx, sy, mask, canvas.get(), dx, dy, w, h);
        else gfx::BLTBITMAP(picture, sx, sy, canvas.get(), dx, dy, w, h);
        break;
    }
    default:
        gfx::fillBitmap(*canvas, fill.startColor);
        break;
    }
    out = std::move(canvas);
    return ERR_NONE;
}

}  // namespace disp
