// The bitmap blit primitives: null checks, cutting to the planes, locking,
// and the row loop over the kernels of the destination's format.
#include "graphics/blit.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>

#include "framework/debug_device.h"
#include "graphics/blit_kernels.h"

namespace gfx {
namespace {

// Which row to visit at step i: bottom-up when a bitmap is copied onto
// itself further down, so rows are read before they are overwritten.
inline int32_t rowAt(int32_t i, int32_t height, bool reverse) { return reverse ? height - 1 - i : i; }

// Locks the source too when it is another bitmap; ok() is false when either
// lock is refused, and the primitive then draws nothing.
class BlitLocks {
public:
    // The destination is locked first, through member order. A blit within one bitmap takes a
    // single lock, so the platform is not asked twice for the same buffer. The const_cast is there
    // because locking needs a mutable Bitmap.
    BlitLocks(const Bitmap* src, Bitmap& dst) : dst_(dst) {
        if (src && src != &dst) src_.emplace(const_cast<Bitmap&>(*src));
    }
    bool ok() const { return dst_.ok() && (!src_ || src_->ok()); }
    const PixelLock& dst() const { return dst_.get(); }

private:
    ScopedLock dst_;
    std::optional<ScopedLock> src_;
};

// Returns true when the caller must stop. Only a null destination is reported; the primitives
// treat a null source or a format mismatch as nothing to draw and return silently.
bool nullDestination(const void* dst, const char* name) {
    if (dst) return false;
    writeDiagnostic(std::string("ERROR! ") + name + "() CALLED WITH DST=NULL!\n");
    return true;
}

}  // namespace

// Writes by length, since a string_view need not end in a zero byte.
void writeDiagnostic(std::string_view line) {
    if (fw::hasDebugDevice()) fw::writeDebugText(line);
    else std::fwrite(line.data(), 1, line.size(), stderr);
}

// Cuts a copy to both planes and keeps source and destination in step: whatever is cut from the
// left or top of one side moves the origin of the other. With sx = -2, dx = -5 and width 10, the
// first step gives sx 0, dx -3, width 8, and the dx step gives sx 3, dx 0, width 5. The sums are
// 64-bit so that extreme coordinates cannot overflow. If nothing is left, including for a width or
// height below 1, it returns false and r keeps its old values.
bool cutRect(BlitRect& r, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    int64_t sx = r.sx, sy = r.sy, dx = r.dx, dy = r.dy, w = r.width, h = r.height;
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    // Both origins are now 0 or more, so only the right and bottom edges remain to be cut.
    w = std::min({w, int64_t{srcWidth} - sx, int64_t{dstWidth} - dx});
    h = std::min({h, int64_t{srcHeight} - sy, int64_t{dstHeight} - dy});
    if (w < 1 || h < 1) return false;
    r = {static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(dx), static_cast<int32_t>(dy),
         static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return true;
}

// Copies a rectangle between bitmaps of the same format; no conversion takes place.
void BLTBITMAP(const Bitmap* src, int32_t sx, int32_t sy, Bitmap* dst, int32_t dx, int32_t dy, int32_t width, int32_t height) {
    if (nullDestination(dst, "BLTBITMAP") || !src || src->format != dst->format) return;
    BlitRect r{sx, sy, dx, dy, width, height};
    if (!cutRect(r, src->width, src->height, dst->width, dst->height)) return;
    BlitLocks locks(src, *dst);
    if (!locks.ok()) return;
    const RowKernels& k = kernelsFor(dst->format);
    const int bpp = dst->bytesPerPixel;
    // Copying rows 0 to 3 onto rows 1 to 4 of the same bitmap must start with row 3, or row 1
    // would be overwritten before it is read.
    const bool reverse = src == dst && r.dy > r.sy;
    // Whole rows of equal stride lie end to end: one block.
    if (r.width == src->stride && r.width == dst->stride && !reverse && int64_t{r.width} * r.height <= INT32_MAX) {
        // A width equal to both strides means that the cut rectangle starts at column 0 and the
        // rows have no padding. The pixel count is passed as a 32-bit number, hence the INT32_MAX
        // limit in the test; larger areas go row by row.
        k.copy(dst->format, src->row(r.sy), locks.dst().row(r.dy), r.width * r.height);
        return;
    }
    for (int32_t i = 0; i < r.height; ++i) {
        int32_t y = rowAt(i, r.height, reverse);
        k.copy(dst->format, src->row(r.sy + y) + r.sx * bpp, locks.dst().row(r.dy + y) + r.dx * bpp, r.width);
    }
}

void BLTMASK(const Bitmap* src, int32_t sx, int32_t sy, const Mask* mask, Bitmap* dst, int32_t dx, int32_t dy,
             int32_t width, int32_t height) {
    if (nullDestination(dst, "BLTMASK") || !src || !mask || src->format != dst->format) return;
    BlitRect r{sx, sy, dx, dy, width, height};
    // The mask shares the source's coordinates, so the area is cut to the smaller of the two
    // planes.
    if (!cutRect(r, std::min(src->width, mask->width), std::min(src->height, mask->height), dst->width, dst->height))
        return;
    BlitLocks locks(src, *dst);
    if (!locks.ok()) return;
    const RowKernels& k = kernelsFor(dst->format);
    const int bpp = dst->bytesPerPixel;
    const bool reverse = src == dst && r.dy > r.sy;
    for (int32_t i = 0; i < r.height; ++i) {
        int32_t y = rowAt(i, r.height, reverse);
        // The mask row is passed from its start together with r.sx, because a pixel's bit may lie
        // in the middle of a byte and a pointer cannot address it.
        k.mask(dst->format, src->row(r.sy + y) + r.sx * bpp, mask->row(r.sy + y), r.sx,
               locks.dst().row(r.dy + y) + r.dx * bpp, r.width);
    }
}

void BLTALPHABITMAP(const Bitmap* src, int32_t sx, int32_t sy, const AlphaChannel* alpha, Bitmap* dst, int32_t dx,
                    int32_t dy, int32_t width, int32_t height) {
    if (nullDestination(dst, "BLTALPHABITMAP")) return;
    // The alpha plane uses the same origin as the source. Only this entry reports a null
    // destination; bltAlphaBitmapFrom returns silently.
    bltAlphaBitmapFrom(src, sx, sy, alpha, sx, sy, dst, dx, dy, width, height);
}

void bltAlphaBitmapFrom(const Bitmap* src, int32_t sx, int32_t sy, const AlphaChannel* alpha, int32_t ax, int32_t ay,
                        Bitmap* dst, int32_t dx, int32_t dy, int32_t width, int32_t height) {
    if (!src || !alpha || !dst || src->format != dst->format) return;
    BlitRect r{sx, sy, dx, dy, width, height};
    // The cut knows nothing of the alpha plane, whose origin is corrected next by the distance the
    // source origin moved: with sx = -3 and ax = 5, the source starts at 0 and the alpha at 8.
    if (!cutRect(r, src->width, src->height, dst->width, dst->height)) return;
    // The alpha plane moves with the cut of the source.
    int64_t alphaX = int64_t{ax} + (r.sx - sx), alphaY = int64_t{ay} + (r.sy - sy);
    // An alpha origin still negative after the shift means nothing is drawn; it is not cut any
    // further.
    if (alphaX < 0 || alphaY < 0) return;
    // Only the right and bottom edges can shrink here, so the origins stay valid. An origin beyond
    // the alpha plane gives a size below 1 and ends the call.
    r.width = static_cast<int32_t>(std::min<int64_t>(r.width, alpha->width - alphaX));
    r.height = static_cast<int32_t>(std::min<int64_t>(r.height, alpha->height - alphaY));
    if (r.width < 1 || r.height < 1) return;
    BlitLocks locks(src, *dst);
    if (!locks.ok()) return;
    const RowKernels& k = kernelsFor(dst->format);
    const int bpp = dst->bytesPerPixel;
    const bool reverse = src == dst && r.dy > r.sy;
    for (int32_t i = 0; i < r.height; ++i) {
        int32_t y = rowAt(i, r.height, reverse);
        k.alpha(dst->format, src->row(r.sy + y) + r.sx * bpp, alpha->row(static_cast<int32_t>(alphaY) + y) + alphaX,
                locks.dst().row(r.dy + y) + r.dx * bpp, r.width);
    }
}

// Draws through a coverage plane, with either one colour or a second bitmap as the source, and can
// pass the destination's own alpha plane to the kernel. Three sets of coordinates are kept in
// step: coverage, second source and destination.
void BLTALPHACHANNEL(const AlphaChannelBlit& b, Bitmap* dst, int32_t dx, int32_t dy, int32_t width, int32_t height) {
    if (nullDestination(dst, "BLTALPHACHANNEL") || !b.coverage.rows) return;
    if (b.source && b.source->format != dst->format) return;
    BlitRect r{b.cx, b.cy, dx, dy, width, height};
    int32_t dstWidth = dst->width, dstHeight = dst->height;
    // The destination alpha is addressed with the bitmap's coordinates, so the area must fit
    // inside both.
    if (b.dstAlpha) {
        dstWidth = std::min(dstWidth, b.dstAlpha->width);
        dstHeight = std::min(dstHeight, b.dstAlpha->height);
    }
    if (!cutRect(r, b.coverage.width, b.coverage.height, dstWidth, dstHeight)) return;
    // The second source moves with the cut of the coverage.
    int64_t s2x = int64_t{b.s2x} + (r.sx - b.cx), s2y = int64_t{b.s2y} + (r.sy - b.cy);
    if (b.source) {
        // The coverage position serves as the destination of this second cut. All four origins are
        // already 0 or more, so the cut can only reduce the size, and copying back width and
        // height is enough.
        BlitRect s{static_cast<int32_t>(s2x), static_cast<int32_t>(s2y), r.sx, r.sy, r.width, r.height};
        if (s2x < 0 || s2y < 0 || !cutRect(s, b.source->width, b.source->height, b.coverage.width, b.coverage.height))
            return;
        r.width = s.width;
        r.height = s.height;
    }
    BlitLocks locks(b.source, *dst);
    if (!locks.ok()) return;
    const RowKernels& k = kernelsFor(dst->format);
    const int bpp = dst->bytesPerPixel;
    // Coverage entries take two bytes when words is set, otherwise one; this scales the column
    // offset below.
    const int step = b.coverage.words ? 2 : 1;
    CoverageRow row;
    row.words = b.coverage.words;
    // The upper 8 bits of the colour are dropped. The pixel value, like the other fields set
    // before the loop, is the same for every row, so it is computed once.
    row.pixel = ColorToPixel(dst->format, b.color & 0xFFFFFF);
    row.width = r.width;
    row.mode = b.mode;
    row.k = b.k;
    for (int32_t y = 0; y < r.height; ++y) {
        row.coverage = b.coverage.rows + static_cast<size_t>(r.sy + y) * b.coverage.bytesPerRow + static_cast<size_t>(r.sx) * step;
        row.source = b.source ? b.source->row(static_cast<int32_t>(s2y) + y) + s2x * bpp : nullptr;
        row.dst = locks.dst().row(r.dy + y) + r.dx * bpp;
        // One byte per pixel, so the column offset is not multiplied by bpp as it is for the
        // bitmap rows.
        row.dstAlpha = b.dstAlpha ? b.dstAlpha->row(r.dy + y) + r.dx : nullptr;
        k.coverage(dst->format, row);
    }
}

// Passes the stencil bits and a single colour to the kernel. The stencil has its own origin, and
// as with BLTMASK its column goes to the kernel as a bit position.
void BLTTEMPLATE(const Mask* stencil, int32_t tx, int32_t ty, uint32_t color, Bitmap* dst, int32_t dx, int32_t dy,
                 int32_t width, int32_t height) {
    if (nullDestination(dst, "BLTTEMPLATE") || !stencil) return;
    BlitRect r{tx, ty, dx, dy, width, height};
    if (!cutRect(r, stencil->width, stencil->height, dst->width, dst->height)) return;
    ScopedLock dl(*dst);
    if (!dl.ok()) return;
    const RowKernels& k = kernelsFor(dst->format);
    const int bpp = dst->bytesPerPixel;
    uint32_t pixel = ColorToPixel(dst->format, color & 0xFFFFFF);
    for (int32_t y = 0; y < r.height; ++y)
        k.stencil(dst->format, stencil->row(r.sy + y), r.sx, pixel, dl.get().row(r.dy + y) + r.dx * bpp, r.width);
}

void RECTFILL(Bitmap* dst, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color) {
    if (nullDestination(dst, "RECTFILL")) return;
    // Using the same origin for both sides lets cutRect cut a single rectangle to the bitmap: x =
    // -4 with width 10 becomes x = 0 with width 6.
    BlitRect r{x, y, x, y, width, height};
    if (!cutRect(r, dst->width, dst->height, dst->width, dst->height)) return;
    ScopedLock dl(*dst);
    if (!dl.ok()) return;
    const RowKernels& k = kernelsFor(dst->format);
    const int bpp = dst->bytesPerPixel;
    // Converted once to the destination's format, so the row loop only stores ready pixel values.
    uint32_t pixel = ColorToPixel(dst->format, color & 0xFFFFFF);
    for (int32_t row = 0; row < r.height; ++row)
        k.fill(dst->format, dl.get().row(r.dy + row) + r.dx * bpp, pixel, r.width);
}

}  // namespace gfx
