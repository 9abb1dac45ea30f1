// SAFEBLT: clipping, sprites, shaped clip regions, the choice of buffer and
// primitive, and the mirroring into the output's selected planes.
#include <algorithm>

#include "graphics/blit.h"
#include "graphics/output.h"
#include "graphics/pixel_alloc.h"
#include "graphics/plane_ops.h"

namespace gfx {
namespace {

// Copies a rectangle of a source bitmap into the current output or an explicit destination.
// SAFEBLT settles the clip region and the sizes, lets clipBlit cut the request down to a Clipped
// rectangle, asks the sprite hook and chooses the buffer. drawInto then works on one target: it
// folds a clip shape into an alpha plane, calls the matching primitive and repeats the change in
// the output's selected mask and alpha. Clipping has to come first, because the later steps index
// planes with the clipped values unchecked or hand them to hooks. The draw state and the hooks are
// shared, global inputs.
struct Clipped {
    int32_t sx, sy, dx, dy, width, height;
    // Right and bottom are inclusive: dx = 1 with width 4 gives right = 4.
    EdgeRect edges() const { return {dx, dy, dx + width - 1, dy + height - 1}; }
};

// Step 3. False: nothing to draw.
bool clipBlit(const SafeBltArgs& a, const ClipRegion* clip, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
              int32_t dstHeight, Clipped& out) {
    // 64-bit values keep left - dx and the sums below from overflowing when a caller passes
    // coordinates near the ends of int32.
    int64_t sx = a.sx, sy = a.sy, dx = a.dx, dy = a.dy, w = a.width, h = a.height;
    int64_t left = 0, top = 0, right = dstWidth, bottom = dstHeight;
    if (clip) {
        left = clip->x;
        top = clip->y;
        // The region fits the output when it was made active; the destination
        // size still bounds an explicit destination.
        right = std::min<int64_t>(int64_t{clip->x} + clip->width, dstWidth);
        bottom = std::min<int64_t>(int64_t{clip->y} + clip->height, dstHeight);
    }
    // Cutting at the left moves the source start by the same amount, so the remaining pixels keep
    // their place: dx = -10, w = 30 becomes sx = 10, dx = 0, w = 20.
    if (dx < left) { sx += left - dx; w -= left - dx; dx = left; }
    if (dy < top) { sy += top - dy; h -= top - dy; dy = top; }
    // A source start beyond the source, or a destination start beyond the right edge, makes one of
    // these terms zero or negative; the test below then rejects the blit.
    w = std::min({w, srcWidth - sx, right - dx});
    h = std::min({h, srcHeight - sy, bottom - dy});
    if (w < 1 || h < 1) return false;
    // The casts cannot lose anything: what passed the test lies inside the source and destination
    // sizes, which are int32.
    out = {static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(dx), static_cast<int32_t>(dy),
           static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return true;
}

// What the source carries after step 5: its own mask or alpha channel, or the
// scratch plane (read from 0, 0) that holds it combined with a clip shape.
struct SourcePlanes {
    const Mask* mask = nullptr;
    const AlphaChannel* alpha = nullptr;
    // Where reading starts in the alpha plane. The source's own channel is read from the clipped
    // source position.
    int32_t ax = 0, ay = 0;
    // Owns the channel object that alpha points to once a shape has been combined, so it must live
    // until drawing and mirroring are done.
    std::unique_ptr<AlphaChannel> scratch;
};

// Step 5. False when the scratch plane cannot be had (nothing is drawn).
bool combineShape(const SafeBltArgs& a, const ClipRegion& clip, const Clipped& c, SourcePlanes& planes) {
    uint64_t bytes = 0;
    if (!checkedSize(static_cast<uint64_t>(c.width), static_cast<uint64_t>(c.height), 1, bytes)) return false;
    uint8_t* rows = shapeScratch(bytes);
    if (!rows) return false;
    for (int32_t y = 0; y < c.height; ++y) {
        // The rows are packed at c.width bytes, the same stride that is given to
        // borrowAlphaChannel below. The cast keeps the product out of 32-bit arithmetic.
        uint8_t* row = rows + static_cast<size_t>(y) * c.width;
        for (int32_t x = 0; x < c.width; ++x) {
            uint8_t alpha = 255;
            int32_t px = c.sx + x, py = c.sy + y;
            // Pixels beyond a mask or channel smaller than the source count as transparent instead
            // of being read. A source with neither plane stays at 255, so the shape alone decides.
            if (a.mask) alpha = px < a.mask->width && py < a.mask->height && a.mask->bit(px, py) ? 255 : 0;
            else if (a.alpha) alpha = px < a.alpha->width && py < a.alpha->height ? a.alpha->row(py)[px] : 0;
            // The shape is indexed from the region's corner. With clip.x = 2, output column 3
            // tests shape column 1; clipBlit has already kept the rectangle inside the region.
            if (!clip.shape->bit(c.dx + x - clip.x, c.dy + y - clip.y)) alpha = 0;
            row[x] = alpha;
        }
    }
    planes.scratch = borrowAlphaChannel(rows, c.width, c.height, c.width);
    // The mask is now part of the scratch plane. Left set, it would win in drawPrimitive and the
    // shape would be ignored.
    planes.mask = nullptr;
    planes.alpha = planes.scratch.get();
    planes.ax = 0;
    planes.ay = 0;
    return true;
}

// Step 7.
void drawPrimitive(const SafeBltArgs& a, const SourcePlanes& p, const Clipped& c, Bitmap* target) {
    // Mask before alpha; drawInto never sets both. The mask shares the source position, while the
    // alpha plane has an origin of its own.
    if (p.mask) BLTMASK(a.src, c.sx, c.sy, p.mask, target, c.dx, c.dy, c.width, c.height);
    else if (p.alpha) bltAlphaBitmapFrom(a.src, c.sx, c.sy, p.alpha, p.ax, p.ay, target, c.dx, c.dy, c.width, c.height);
    else BLTBITMAP(a.src, c.sx, c.sy, target, c.dx, c.dy, c.width, c.height);
}

// Step 8.
void mirrorIntoPlanes(OutputDevice& out, const SourcePlanes& p, const Clipped& c, bool toCurrentOutput) {
    if (out.selectedMask) {
        // The mask mode set by the program applies to the current output only; a blit to an
        // explicit destination still reaches the selected planes, but as a plain copy.
        int32_t mode = toCurrentOutput ? drawState().maskMode : MASKVANILLACOPY;
        if (p.mask) BltMaskToMask(p.mask, c.sx, c.sy, out.selectedMask, c.dx, c.dy, c.width, c.height, mode);
        else if (p.alpha) BltAlphaToMask(p.alpha, p.ax, p.ay, out.selectedMask, c.dx, c.dy, c.width, c.height, mode);
        else FillMaskRect(out.selectedMask, c.dx, c.dy, c.width, c.height, mode);
    }
    if (out.selectedAlpha) {
        int32_t intensity = drawState().alphaIntensity;
        // kVanillaCopy stands for no intensity: source alpha is then taken over, and a source
        // without alpha writes 255.
        bool useIntensity = toCurrentOutput && intensity != kVanillaCopy;
        uint8_t value = useIntensity ? static_cast<uint8_t>(intensity) : 255;
        if (p.alpha) {
            // Mode 6 writes the intensity where the source alpha is not 0 and keeps the rest.
            // Without an intensity, comboSelection decides between modes 1 and 0.
            int32_t mode = useIntensity ? 6 : (out.comboSelection ? 1 : 0);
            BltAlphaToAlpha(p.alpha, p.ax, p.ay, out.selectedAlpha, c.dx, c.dy, c.width, c.height, mode, intensity);
        } else if (p.mask) {
            BltMaskToAlpha(p.mask, c.sx, c.sy, out.selectedAlpha, c.dx, c.dy, c.width, c.height, value, false);
        } else {
            FillAlphaRect(out.selectedAlpha, c.dx, c.dy, c.width, c.height, value);
        }
    }
}

// Steps 5, 7 and 8 into one target bitmap.
void drawInto(OutputDevice& out, const SafeBltArgs& a, const ClipRegion* clip, const Clipped& c, Bitmap* target,
              bool toCurrentOutput) {
    SourcePlanes planes;
    planes.mask = a.mask;
    // A mask takes precedence, so an alpha channel passed along with it is dropped here.
    planes.alpha = a.mask ? nullptr : a.alpha;
    planes.ax = c.sx;
    planes.ay = c.sy;
    if (clip && clip->shape && !combineShape(a, *clip, c, planes)) return;
    // A mask or alpha-channel output has no colour plane: only its plane changes.
    bool planeOnly = toCurrentOutput && (out.kind == OUTPUT_MASK || out.kind == OUTPUT_ALPHACHANNEL);
    if (!planeOnly) drawPrimitive(a, planes, c, target);
    // Uses the same planes as the primitive, so a clip shape limits the selected mask and alpha
    // just as it limits the colours.
    if (!(a.flags & SB_COLORONLY)) mirrorIntoPlanes(out, planes, c, toCurrentOutput);
}

// Does nothing when no hook is installed.
void redraw(OutputDevice& out, const EdgeRect& r, RedrawPart part) {
    if (blitHooks().redraw) blitHooks().redraw(out, r, part);
}

void refresh(OutputDevice& out, Bitmap* from, const EdgeRect& r) {
    if (from && blitHooks().refresh) blitHooks().refresh(out, *from, r);
}

}  // namespace

void SAFEBLT(const SafeBltArgs& a) {
    OutputDevice* out = currentOutput();
    if (!out) {
        // Without an output even an explicit destination is refused, unless the blit is
        // colour-only: that one touches no selected planes and can run on the fallback output.
        if (!(a.flags & SB_COLORONLY)) {
            writeDiagnostic("ERROR! SAFEBLT() CALLED WITH DISPLAY=NULL!\n");
            return;
        }
        out = &fallbackOutput();
    }
    // A negative source start draws nothing at all, whereas a negative destination is clipped.
    if (a.sx < 0 || a.sy < 0 || !a.src) return;
    const bool toCurrentOutput = a.dst == nullptr;
    // A region in the arguments goes before the output's own, which counts only when drawing to
    // the current output. SB_NOCLIP switches off both.
    const ClipRegion* clip = a.flags & SB_NOCLIP ? nullptr : (a.clip ? a.clip : (toCurrentOutput ? out->clip : nullptr));
    int32_t srcWidth = a.srcWidth > 0 ? a.srcWidth : a.src->width;
    int32_t srcHeight = a.srcHeight > 0 ? a.srcHeight : a.src->height;
    int32_t dstWidth = a.dstWidth > 0 ? a.dstWidth : (a.dst ? a.dst->width : out->width);
    int32_t dstHeight = a.dstHeight > 0 ? a.dstHeight : (a.dst ? a.dst->height : out->height);
    Clipped c;
    if (!clipBlit(a, clip, srcWidth, srcHeight, dstWidth, dstHeight, c)) return;
    const EdgeRect rect = c.edges();
    const bool isDisplay = toCurrentOutput && out->kind == OUTPUT_DISPLAY;

    // Step 4: sprites stay on top and keep what lies under them.
    if (!(a.flags & SB_NOSPRITECHECK) && blitHooks().spriteOverlaps && blitHooks().spriteOverlaps(*out, a.dst, rect)) {
        if (a.flags & SB_BACKGROUND) {
            drawInto(*out, a, clip, c, out->backgroundBuffer, toCurrentOutput);
            redraw(*out, rect, RedrawPart::All);
        } else {
            // The order matters: restore the area without sprites, draw on it, then put the
            // sprites back on top.
            redraw(*out, rect, RedrawPart::WithoutSprites);
            drawInto(*out, a, clip, c, out->frontBuffer, toCurrentOutput);
            redraw(*out, rect, RedrawPart::SpritesOnly);
        }
        if (!(a.flags & SB_NOREFRESH)) refresh(*out, out->frontBuffer, rect);
        return;
    }

    // Step 6: which buffer of a display.
    Bitmap* target = a.dst ? a.dst : out->bitmap;
    bool buffered = false;
    if (isDisplay) {
        // SB_BACKGROUND has an effect only while layers are off; SB_FORCEDBACKGROUND holds in both
        // cases.
        if (((a.flags & SB_BACKGROUND) && !out->layersOn) || (a.flags & SB_FORCEDBACKGROUND)) {
            target = out->backgroundBuffer;
            buffered = true;
        } else if (out->layersOn && (a.flags & SB_LAYERCOMPOSE)) {
            // The layers are composed before the blit goes into the front buffer; done afterwards,
            // the redraw would paint over the new pixels.
            redraw(*out, rect, RedrawPart::All);
            target = out->frontBuffer;
            buffered = true;
        }
    }
    drawInto(*out, a, clip, c, target, toCurrentOutput);
    if (!buffered) {
        // Straight to the window: the display's output bitmap is the front
        // buffer, which the window shows, so the window step refreshes it.
        if (isDisplay && !(a.flags & SB_NOREFRESH)) refresh(*out, target, rect);
        return;
    }
    Bitmap* shown = target;
    if (out->autoscale && target == out->backgroundBuffer && out->frontBuffer) {
        // The front buffer gets a second, colour-only copy, because the first drawInto has already
        // mirrored into the selected planes and a combining mode must not be applied twice.
        SafeBltArgs colourOnly = a;
        colourOnly.flags |= SB_COLORONLY;
        drawInto(*out, colourOnly, clip, c, out->frontBuffer, toCurrentOutput);
        shown = out->frontBuffer;
    }
    if (!(a.flags & SB_NOREFRESH)) refresh(*out, shown, rect);
}

}  // namespace gfx
