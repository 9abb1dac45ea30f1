// The shape renderer and the plain box fast path.
#include "graphics/draw_shape.h"

#include <algorithm>
#include <cmath>

#include "base/error_codes.h"
#include "framework/error_report.h"
#include "graphics/blit.h"
#include "graphics/draw_stencil.h"
#include "graphics/gradient.h"

namespace gfx {
namespace {

// Turns a shape's contours into pixels: it rounds their bounds to a window, fills a bitmap over
// that window, rasterises coverage as a mask or alpha channel and hands the result on. renderShape
// chooses the route: a single-colour shape without edge or shadow that goes straight to the output
// is drawn in bands, while the rest build a ShapeImage that deliver captures, gives to the layer
// sink or blits. Coverage planes and bitmaps share one origin, the window's top-left corner, so
// output coordinates are shifted by it before use. drawPlainBox skips contours and coverage
// altogether. Rectangles stay in 64 bits until their size is known.
struct IntRect {
    int64_t left, top, right, bottom;  // exclusive right and bottom
    bool empty() const { return left >= right || top >= bottom; }
};

// An empty rect is not ignored here: its corners still stretch the result.
IntRect unite(const IntRect& a, const IntRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
// Rects that don't meet give an inverted result, which empty() reports: 0..10 with 20..30 gives
// left 20 and right 10.
IntRect intersect(const IntRect& a, const IntRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
IntRect shifted(const IntRect& r, int64_t dx, int64_t dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Scripts choose sizes: clamp the outline's bounds before they become
// integers, so that even absurd coordinates give a rect that fails cleanly.
int64_t toEdge(double v) { return static_cast<int64_t>(std::clamp(v, -4e9, 4e9)); }

// Rasterises the contours, moved by (dx, dy), onto a plane the size of the window. Subtracting the
// window's corner makes it pixel (0, 0): with the window at 100 and a shadow offset of 4, a point
// at 105 lands at 9. The result is null when the plane can't be allocated, so callers must test
// it.
std::unique_ptr<AlphaChannel> coverage(const std::vector<Contour>& contours, const IntRect& win, double dx, double dy,
                                       bool antialias) {
    auto plane = AllocAlphaChannel(static_cast<int32_t>(win.right - win.left), static_cast<int32_t>(win.bottom - win.top), true);
    if (plane) rasterizeContours(contours, dx - static_cast<double>(win.left), dy - static_cast<double>(win.top), antialias, *plane);
    return plane;
}

// Unites two coverages of equal size. The larger value wins instead of the sum, so a pixel covered
// by 100 and 200 gives 200, and overlaps can't overflow a byte.
void maxInto(AlphaChannel& dst, const AlphaChannel& src) {
    for (int32_t y = 0; y < dst.height; ++y) {
        uint8_t* d = dst.row(y);
        const uint8_t* s = src.row(y);
        for (int32_t x = 0; x < dst.width; ++x) d[x] = std::max(d[x], s[x]);
    }
}

// Tiles the texture over the image, starting at its offset at the shape's
// box corner.
void tileTexture(Bitmap& image, const Bitmap& texture, int64_t originX, int64_t originY) {
    ScopedLock dst(image);
    ScopedLock src(const_cast<Bitmap&>(texture));
    if (!dst.ok() || !src.ok()) return;
    const int bpp = dst.get().bytesPerPixel, tbpp = src.get().bytesPerPixel;
    const bool sameFormat = dst.get().format == src.get().format;
    for (int32_t y = 0; y < image.height; ++y) {
        // The remainder takes the sign of the dividend, so rows before the origin need lifting
        // into range: row 0 with origin 5 and a texture 4 high gives -1, which becomes row 3.
        // Columns work the same way.
        int64_t ty = (y - originY) % texture.height;
        if (ty < 0) ty += texture.height;
        const uint8_t* trow = src.get().row(static_cast<int32_t>(ty));
        uint8_t* p = dst.get().row(y);
        for (int32_t x = 0; x < image.width; ++x, p += bpp) {
            int64_t tx = (x - originX) % texture.width;
            if (tx < 0) tx += texture.width;
            uint32_t v = loadPixel(trow + tx * tbpp, tbpp);
            // Pixel values mean the same in both bitmaps when the formats match, so the detour
            // through a colour is kept for differing formats.
            if (!sameFormat) v = ColorToPixel(dst.get().format, PixelToColor(src.get().format, v));
            storePixel(p, bpp, v);
        }
    }
}

// src over (color, alpha) with straight alpha, 8-bit channels.
inline void over(uint32_t& color, uint32_t& alpha, uint32_t srcColor, uint32_t srcAlpha) {
    if (srcAlpha == 0) return;
    // An opaque source hides what is below, and an empty destination has no colour worth mixing,
    // so the source is taken as it is. Together with the return above, this also keeps the divisor
    // below from being zero.
    if (srcAlpha == 255 || alpha == 0) {
        color = srcColor;
        alpha = srcAlpha;
        return;
    }
    uint32_t keep = alpha * (255 - srcAlpha);  // the part of the old pixel that shows, × 255
    // The combined alpha scaled by 255, which keeps precision until the final division. Source
    // alpha 128 over alpha 128 gives 32640 + 16256 = 48896, and so a final alpha of 192.
    uint32_t outAlpha255 = srcAlpha * 255 + keep;
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        uint32_t s = (srcColor >> shift) & 255, d = (color >> shift) & 255;
        // Each channel is weighted by how much of each layer shows, then divided by the combined
        // alpha because colours are stored unmultiplied. In the example above, 255 over 0 gives
        // 170. The sum stays within 32 bits, as the weights add up to at most 65025.
        uint32_t c = (s * srcAlpha * 255 + d * keep + outAlpha255 / 2) / outAlpha255;
        out |= c << shift;
    }
    color = out;
    alpha = (outAlpha255 + 127) / 255;
}

// Shadow, then edge, then the body over both.
void composite(Bitmap& image, AlphaChannel& body, const AlphaChannel* edge, const AlphaChannel* shadow,
               uint32_t edgeColor, uint32_t shadowColor) {
    ScopedLock lock(image);
    if (!lock.ok()) return;
    const PixelLock& l = lock.get();
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* p = l.row(y);
        uint8_t* a = body.row(y);
        for (int32_t x = 0; x < image.width; ++x, p += l.bytesPerPixel) {
            // Each pixel starts fully transparent, and the layers are stacked from the bottom up.
            uint32_t color = 0, alpha = 0;
            if (shadow) over(color, alpha, shadowColor, shadow->row(y)[x]);
            if (edge) over(color, alpha, edgeColor, edge->row(y)[x]);
            // The bitmap still holds the plain fill here, and the body's coverage decides how much
            // of it lies over edge and shadow.
            if (a[x]) over(color, alpha, PixelToColor(l.format, loadPixel(p, l.bytesPerPixel)), a[x]);
            storePixel(p, l.bytesPerPixel, ColorToPixel(l.format, color));
            // The body's plane is overwritten with the alpha of the whole stack. Anything that
            // needs the body's own coverage, such as the union with the edge, must therefore run
            // before this function.
            a[x] = static_cast<uint8_t>(alpha);
        }
    }
}

// Packs coverage into one bit per pixel, leftmost pixel in the highest bit, with 128 and above
// counting as covered. Coverage 255, 0, 200, 127 starts a byte with the bits 1010. In a last byte
// that is not full, the unused low bits stay 0.
std::unique_ptr<Mask> maskFromCoverage(const AlphaChannel& a) {
    auto mask = AllocMask(a.width, a.height, true);
    if (!mask) return nullptr;
    for (int32_t y = 0; y < a.height; ++y) {
        const uint8_t* in = a.row(y);
        uint8_t* bits = mask->row(y);
        for (int32_t x = 0; x < a.width; x += 8) {
            uint8_t byte = 0;
            for (int32_t k = 0; k < 8 && x + k < a.width; ++k) byte |= static_cast<uint8_t>((in[x + k] >= 128) << (7 - k));
            bits[x >> 3] = byte;
        }
    }
    return mask;
}

// The finished image becomes a layer, or goes into the output. Shapes drawn
// straight into a display go into its background buffer, so that they stay
// under sprites.
int32_t deliver(OutputDevice& output, ShapeImage& image, const ShapeJob& job, bool toLayer) {
    // Set before the branches, because a captured image is moved away and the layer sink is handed
    // the image as it stands.
    image.params = job.params;
    image.styles = job.styles;
    // Tested before toLayer, which renderShape also sets for a captured job, even when no layer
    // sink exists.
    if (job.capture) {
        *job.capture = std::move(image);
        return ERR_NONE;
    }
    if (toLayer) return drawHooks().layerSink(output, image, job.tags);
    SafeBltArgs args;
    args.src = image.bitmap.get();
    args.dx = image.x;
    args.dy = image.y;
    args.width = image.bitmap->width;
    args.height = image.bitmap->height;
    args.flags = SB_BACKGROUND;
    args.mask = image.mask.get();
    args.alpha = image.alpha.get();
    SAFEBLT(args);
    return ERR_NONE;
}

// Gradients and textures are laid over the shape's box, grown to the body
// where a stroke reaches past it (thick lines, square ends).
int32_t fillBody(Bitmap& image, const ShapeJob& job, const IntRect& body, const ShapeState& state, int32_t fillStyle,
                 const IntRect& win) {
    const uint32_t rgb = job.color & 0xFFFFFF;
    if (fillStyle == FILLGRADIENT) {
        // Widening to 64 bits before the addition keeps a box near the integer limit from
        // overflowing.
        IntRect box = unite(IntRect{job.boxX, job.boxY, int64_t{job.boxX} + job.boxWidth, int64_t{job.boxY} + job.boxHeight}, body);
        // The gradient gets the box's full geometry relative to the window, so clipping doesn't
        // squeeze it. A box starting at -20 in a window starting at 0 is passed as -20.
        return drawGradient(image, static_cast<int32_t>(box.left - win.left), static_cast<int32_t>(box.top - win.top),
                            static_cast<int32_t>(box.right - box.left), static_cast<int32_t>(box.bottom - box.top),
                            state.gradient);
    }
    if (fillStyle == FILLTEXTURE) {
        const Bitmap* texture = drawHooks().texture ? drawHooks().texture(state.textureBrush) : nullptr;
        if (!texture || texture->width < 1 || texture->height < 1) {
            fw::setErrorNumber(state.textureBrush.id);
            return ERR_FINDBRUSH;
        }
        // The origin is chosen so that texture pixel (textureX, textureY) falls on the box's
        // corner. With the box at 100, the window at 90 and an offset of 3, the origin is 7, and
        // image column 10 reads texture column 3.
        tileTexture(image, *texture, job.boxX - win.left - state.textureX, job.boxY - win.top - state.textureY);
        return ERR_NONE;
    }
    // FILLNONE also ends here: its body is already the outline, so a solid fill cut by the
    // coverage is what it needs.
    RECTFILL(&image, 0, 0, image.width, image.height, rgb);
    return ERR_NONE;
}

// A solid shape straight into the output needs no image of its own size.
// An opaque mask is written through with the colour where the output allows
// it; otherwise one strip of the colour serves every band of rows, blitted
// through the band's rows of the coverage. Bands without coverage are skipped.
constexpr int32_t kBandRows = 32;

int32_t drawSolidInBands(OutputDevice& output, const ShapeJob& job, const IntRect& win, bool antialias,
                         uint32_t shapeAlpha) {
    const int32_t w = static_cast<int32_t>(win.right - win.left), h = static_cast<int32_t>(win.bottom - win.top);
    const bool translucent = shapeAlpha != 0 && shapeAlpha != 255;
    const double dx = -static_cast<double>(win.left), dy = -static_cast<double>(win.top);
    std::unique_ptr<Mask> mask;
    std::unique_ptr<AlphaChannel> alpha;
    // A mask has one bit per pixel, so partial coverage and translucency both need the alpha
    // channel.
    if (antialias || translucent) {
        alpha = AllocAlphaChannel(w, h, true);
        if (!alpha) return ERR_MEM;
        rasterizeContours(job.body, dx, dy, antialias, *alpha);
        if (translucent)
            for (int32_t y = 0; y < h; ++y)
                for (uint8_t *a = alpha->row(y), *end = a + w; a < end; ++a) *a = static_cast<uint8_t>(*a * shapeAlpha / 255);
    } else {
        mask = AllocMask(w, h, true);
        if (!mask) return ERR_MEM;
        rasterizeToMask(job.body, dx, dy, *mask);
        // A true result means the shape has been drawn. Otherwise the mask is kept and used by the
        // bands below.
        if (stencilSolidMask(output, *mask, static_cast<int32_t>(win.left), static_cast<int32_t>(win.top),
                             job.color & 0xFFFFFF, kBandRows))
            return ERR_NONE;
    }
    auto strip = AllocBitmap(w, std::min(h, kBandRows));
    if (!strip) return ERR_MEM;
    RECTFILL(strip.get(), 0, 0, strip->width, strip->height, job.color & 0xFFFFFF);
    const int32_t bytesPerRow = mask ? mask->bytesPerRow : alpha->bytesPerRow;
    // A height of 70 gives bands at 0, 32 and 64 with 32, 32 and 6 rows.
    for (int32_t top = 0; top < h; top += kBandRows) {
        const int32_t rows = std::min(kBandRows, h - top);
        const uint8_t* band = mask ? mask->row(top) : alpha->row(top);
        const size_t bytes = static_cast<size_t>(rows) * bytesPerRow;
        // The test runs over whole rows, including bytes past the width. A stray non-zero byte
        // there would cost a needless blit but change no pixel.
        if (std::all_of(band, band + bytes, [](uint8_t b) { return b == 0; })) continue;
        std::unique_ptr<Mask> maskView;
        std::unique_ptr<AlphaChannel> alphaView;
        // One of the two views is made, matching the plane that exists, so the other pointer
        // passed to SAFEBLT stays null.
        if (mask) maskView = borrowMask(const_cast<uint8_t*>(band), w, rows, bytesPerRow);
        else alphaView = borrowAlphaChannel(const_cast<uint8_t*>(band), w, rows, bytesPerRow);
        if (!maskView && !alphaView) return ERR_MEM;
        SafeBltArgs args;
        args.src = strip.get();
        args.dx = static_cast<int32_t>(win.left);
        args.dy = static_cast<int32_t>(win.top) + top;
        args.width = w;
        args.height = rows;
        args.flags = SB_BACKGROUND;
        args.mask = maskView.get();
        args.alpha = alphaView.get();
        SAFEBLT(args);
    }
    return ERR_NONE;
}

}  // namespace

void shadowOffset(int32_t direction, int32_t distance, int32_t& dx, int32_t& dy) {
    static const int8_t kX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const int8_t kY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    int32_t d = direction >= 0 && direction < 8 ? direction : SHDWSOUTHEAST;
    dx = kX[d] * distance;
    dy = kY[d] * distance;
}

int32_t renderShape(OutputDevice& output, const ShapeJob& job) {
    const ShapeState& state = job.state ? *job.state : shapeState();
    const uint32_t form = job.plain ? FORM_NORMAL : state.formStyle;
    const int32_t fillStyle = job.plain ? FILLCOLOR : state.fillStyle;
    const bool antialias = form & FORM_ANTIALIAS;
    const int32_t edgeSize = form & FORM_EDGE ? state.edgeSize : 0;
    int32_t shadowX = 0, shadowY = 0;
    const bool hasShadow = form & FORM_SHADOW;
    if (hasShadow) shadowOffset(state.shadowDirection, state.shadowDistance, shadowX, shadowY);
    const uint32_t shapeAlpha = job.color >> 24;
    const bool translucent = shapeAlpha != 0 && shapeAlpha != 255;

    double minX, minY, maxX, maxY;
    // A body without points is not an error: nothing is drawn.
    if (!contourBounds(job.body, minX, minY, maxX, maxY)) return ERR_NONE;
    // Rounded outwards so that partly covered border pixels are inside: 2.3 to 7.6 becomes 2 to 8.
    IntRect body{toEdge(std::floor(minX)), toEdge(std::floor(minY)), toEdge(std::ceil(maxX)), toEdge(std::ceil(maxY))};
    IntRect withEdge{body.left - edgeSize, body.top - edgeSize, body.right + edgeSize, body.bottom + edgeSize};
    // The shadow can fall to any side, so the image has to hold both the shape and its shifted
    // copy.
    IntRect full = hasShadow ? unite(withEdge, shifted(withEdge, shadowX, shadowY)) : withEdge;
    // Checked on the whole shape before clipping, so an oversized shape fails even when little of
    // it is visible. It also bounds the sizes that are narrowed to 32 bits later.
    if (full.right - full.left > kMaxPlaneSide || full.bottom - full.top > kMaxPlaneSide) return ERR_MEM;

    // A shape drawn into the output needs only its visible part; a layer
    // keeps the whole image.
    const bool toLayer = job.capture || (output.layersOn && drawHooks().layerSink);
    IntRect win = toLayer ? full : intersect(full, IntRect{0, 0, output.width, output.height});
    // A shape wholly outside the output succeeds without the prepare hook being called.
    if (win.empty()) return ERR_NONE;
    if (drawHooks().prepareOutput && !job.capture) drawHooks().prepareOutput(output);

    if (!toLayer && (fillStyle == FILLCOLOR || fillStyle == FILLNONE) && edgeSize == 0 && !hasShadow)
        return drawSolidInBands(output, job, win, antialias, shapeAlpha);

    ShapeImage image;
    image.type = job.type;
    image.x = static_cast<int32_t>(win.left);
    image.y = static_cast<int32_t>(win.top);
    const int32_t winWidth = static_cast<int32_t>(win.right - win.left), winHeight = static_cast<int32_t>(win.bottom - win.top);
    image.bitmap = AllocBitmap(winWidth, winHeight);
    if (!image.bitmap) return ERR_MEM;
    // The fill covers the whole window, regardless of the outline. The coverage computed
    // afterwards cuts the shape out of it.
    if (int32_t err = fillBody(*image.bitmap, job, body, state, fillStyle, win)) return err;
    // Plain opaque shapes carry a mask; the rest an alpha channel.
    const bool useAlpha = antialias || translucent || hasShadow || fillStyle == FILLGRADIENT || fillStyle == FILLTEXTURE;
    if (!useAlpha && edgeSize == 0) {  // the common case: spans straight into the mask
        image.mask = AllocMask(winWidth, winHeight, true);
        if (!image.mask) return ERR_MEM;
        rasterizeToMask(job.body, -static_cast<double>(win.left), -static_cast<double>(win.top), *image.mask);
        return deliver(output, image, job, toLayer);
    }
    std::unique_ptr<AlphaChannel> cover = coverage(job.body, win, 0, 0, antialias);
    if (!cover) return ERR_MEM;

    if (edgeSize > 0 || hasShadow) {
        // The edge is the shape grown by the edge size: its outline stroked
        // twice as wide, united with the shape.
        std::vector<Contour> grown;
        // A stroke lies half on each side of the outline, so an edge of 3 needs a width of 6 to
        // reach 3 pixels outwards. The inner half is hidden once the body is laid over it.
        for (const Contour& c : job.body) addStroke(grown, c, true, 2.0 * edgeSize);
        std::unique_ptr<AlphaChannel> edge, shadow;
        if (edgeSize > 0) {
            edge = coverage(grown, win, 0, 0, antialias);
            if (!edge) return ERR_MEM;
            // The stroke alone leaves the middle of a large shape open; adding the body closes it.
            // This must come before composite, which overwrites the body's coverage.
            maxInto(*edge, *cover);
        }
        if (hasShadow) {
            shadow = coverage(job.body, win, shadowX, shadowY, antialias);
            if (!shadow) return ERR_MEM;
            // With an edge, the shadow is cast by the grown shape, so it gets the same union at
            // the shadow's offset.
            if (edgeSize > 0) {
                auto grownShadow = coverage(grown, win, shadowX, shadowY, antialias);
                if (!grownShadow) return ERR_MEM;
                maxInto(*shadow, *grownShadow);
            }
        }
        // The shape's alpha byte is applied after this step, to the combined coverage. Body, edge
        // and shadow thus fade as one picture, and the edge doesn't show through a translucent
        // body.
        composite(*image.bitmap, *cover, edge.get(), shadow.get(), state.edgeColor & 0xFFFFFF,
                  state.shadowColor & 0xFFFFFF);
    }
    if (translucent)
        for (int32_t y = 0; y < cover->height; ++y)
            for (uint8_t *a = cover->row(y), *end = a + cover->width; a < end; ++a)
                *a = static_cast<uint8_t>(*a * shapeAlpha / 255);

    if (useAlpha) {
        image.alpha = std::move(cover);
    } else {
        // Reached for an opaque shape with an edge and no antialiasing. Its coverage is 0 or 255,
        // so the reduction to bits loses nothing.
        image.mask = maskFromCoverage(*cover);
        if (!image.mask) return ERR_MEM;
    }
    return deliver(output, image, job, toLayer);
}

int32_t drawPlainBox(OutputDevice& output, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color,
                     bool outlineOnly) {
    IntRect box{x, y, int64_t{x} + width, int64_t{y} + height};
    IntRect vis = intersect(box, IntRect{0, 0, output.width, output.height});
    // This also catches a width or height of zero or less.
    if (vis.empty()) return ERR_NONE;
    if (drawHooks().prepareOutput) drawHooks().prepareOutput(output);
    const uint32_t rgb = color & 0xFFFFFF;
    auto blit = [](const Bitmap& src, int64_t dx, int64_t dy, int64_t w, int64_t h) {
        SafeBltArgs args;
        args.src = &src;
        args.dx = static_cast<int32_t>(dx);
        args.dy = static_cast<int32_t>(dy);
        args.width = static_cast<int32_t>(w);
        args.height = static_cast<int32_t>(h);
        args.flags = SB_BACKGROUND;
        SAFEBLT(args);
    };
    const int64_t w = vis.right - vis.left, h = vis.bottom - vis.top;
    // An outline of a box at most 2 pixels wide or high leaves no interior, so it is drawn as a
    // fill.
    if (!outlineOnly || width <= 2 || height <= 2) {
        auto fill = AllocBitmap(static_cast<int32_t>(w), static_cast<int32_t>(h));
        if (!fill) return ERR_MEM;
        RECTFILL(fill.get(), 0, 0, fill->width, fill->height, rgb);
        blit(*fill, vis.left, vis.top, w, h);
        return ERR_NONE;
    }
    // The outline: one row for the top and bottom, one column for the sides.
    auto rowStrip = AllocBitmap(static_cast<int32_t>(w), 1);
    auto columnStrip = AllocBitmap(1, static_cast<int32_t>(h));
    if (!rowStrip || !columnStrip) return ERR_MEM;
    RECTFILL(rowStrip.get(), 0, 0, rowStrip->width, 1, rgb);
    RECTFILL(columnStrip.get(), 0, 0, 1, columnStrip->height, rgb);
    // A side is drawn when it lies in the visible part. A box starting at row -5 has its top
    // clipped away, so no line appears at row 0 in its place.
    if (box.top >= vis.top) blit(*rowStrip, vis.left, box.top, w, 1);
    // The bottom is exclusive, so the last row is one less: with an output 50 high, a box ending
    // at 50 draws row 49, and one ending at 60 draws no bottom line.
    if (box.bottom - 1 < vis.bottom) blit(*rowStrip, vis.left, box.bottom - 1, w, 1);
    // The columns span the full visible height and cross the rows at the corners. Painting those
    // pixels twice is harmless because the colour is opaque.
    if (box.left >= vis.left) blit(*columnStrip, box.left, vis.top, 1, h);
    if (box.right - 1 < vis.right) blit(*columnStrip, box.right - 1, vis.top, 1, h);
    return ERR_NONE;
}

}  // namespace gfx
