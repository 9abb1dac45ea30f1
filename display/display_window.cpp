// Presenting display buffers in their window, scaled through the graphics
// scaler when autoscaling.
#include "display/display_window.h"

#include <algorithm>
#include <vector>

#include "base/error_codes.h"
#include "graphics/blit.h"
#include "graphics/scale.h"
#include "platform/backend.h"

namespace disp {
namespace {

// Puts a display's picture and margins into its platform window and derives the window's shape
// from the picture's mask and alpha channel. refreshWindow and presentBitmap clip a rectangle to
// its bitmap, shift it by pictureOffset and pass it to presentRect, which hands the pixels to the
// window system; with autoscale, refreshWindow goes through presentScaled instead.
// refreshWholeWindow draws the margins first, then the back buffer or the front buffer. The
// display keeps the scaled picture, the rendered backdrop and the shown mask between calls, and
// the mask set by applyWindowShape limits later copies.
platform::WindowSystem& windows() { return platform::activeBackend().window(); }

// Rows in 0x00RRGGBB for formats that are not 0xAARRGGBB already.
std::vector<uint32_t>& conversionScratch() {
    // One buffer serves every conversion, so pixels taken from it hold only until the next call
    // that converts.
    static std::vector<uint32_t> scratch;
    return scratch;
}

// Shows (x, y, w, h) of `from` at window position (wx, wy).
void presentRect(Display& d, const gfx::Bitmap& from, int32_t x, int32_t y, int32_t w, int32_t h, int32_t wx,
                 int32_t wy) {
    // presentMargins passes strips of zero width or height for absent margins; they end here.
    if (w <= 0 || h <= 0) return;
    platform::FrameView view;
    view.width = w;
    view.height = h;
    if (from.format == gfx::PF_ARGB32) {
        // The window ignores the top byte: no copy needed.
        view.pixels = reinterpret_cast<const uint32_t*>(from.row(y)) + x;
        view.pitch = from.stride;
    } else {
        std::vector<uint32_t>& scratch = conversionScratch();
        scratch.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int32_t row = 0; row < h; ++row) {
            // The offset is in bytes: x = 10 at 2 bytes per pixel starts 20 bytes into the row.
            const uint8_t* p = from.row(y + row) + static_cast<size_t>(x) * from.bytesPerPixel;
            for (int32_t col = 0; col < w; ++col, p += from.bytesPerPixel)
                scratch[static_cast<size_t>(row) * w + col] = gfx::PixelToColor(from.format, gfx::loadPixel(p, from.bytesPerPixel));
        }
        view.pixels = scratch.data();
        view.pitch = w;
    }
    // A shaped window shows the picture only where its mask is set; the
    // margins around it are not part of the picture's shape.
    const gfx::Mask* shape = d.windowShape.get();
    // The mask has the size of the shown picture, so a rectangle reaching past it is presented
    // without a shape instead of reading beyond the mask's rows.
    if (shape && &from != d.backdrop.get() && x + w <= shape->width && y + h <= shape->height) {
        // Mask rows hold eight pixels per byte: x = 13 gives byte 1 and, below, bit 5.
        view.shape = shape->row(y) + (x >> 3);
        view.shapeBytesPerRow = shape->bytesPerRow;
        view.shapeBit = x & 7;
    }
    windows().presentPart(d.window, view, wx, wy);
}

// Edges are inclusive, hence the - 1: a bitmap 640 wide ends at 639. The result is false when
// nothing is left, as for left = 700, where right becomes 639.
bool clipToBitmap(const gfx::Bitmap& b, gfx::EdgeRect& r) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, b.width - 1);
    r.bottom = std::min(r.bottom, b.height - 1);
    return r.left <= r.right && r.top <= r.bottom;
}

bool showing(const Display& d) { return d.state == DISPSTATE_OPEN && d.window != 0; }

void presentScaled(Display& d, const gfx::Bitmap& from) {
    // The cached bitmap is reused until the scale size changes. After a failed allocation it is
    // null, so the next call tries again.
    if (!d.scaledCache || d.scaledCache->width != d.scale.width || d.scaledCache->height != d.scale.height) {
        d.scaledCache = gfx::AllocBitmap(d.scale.width, d.scale.height, from.format);
        if (!d.scaledCache) {
            gfx::writeDiagnostic("ERROR! NO MEMORY FOR THE SCALED DISPLAY\n");
            return;
        }
    }
    scaleInto(from, *d.scaledCache, d.smooth);
    Margins m = pictureOffset(d);
    presentRect(d, *d.scaledCache, 0, 0, d.scale.width, d.scale.height, m.left, m.top);
}

void presentMargins(Display& d) {
    Margins m = pictureOffset(d);
    if (!m.left && !m.top && !m.right && !m.bottom) return;
    int32_t ww = d.windowWidth(), wh = d.windowHeight();
    // Only the window size is compared. A changed backfill at the same size shows only once
    // d.backdrop has been dropped.
    if (!d.backdrop || d.backdrop->width != ww || d.backdrop->height != wh) {
        d.backdrop.reset();
        if (renderBackfill(d.backfill, ww, wh, d.backdrop)) {
            gfx::writeDiagnostic("ERROR! NO MEMORY FOR THE BACKFILL\n");
            return;
        }
    }
    const gfx::Bitmap& b = *d.backdrop;
    int32_t innerHeight = wh - m.top - m.bottom;
    // The top and bottom strips span the full width, corners included, and the side strips fill
    // the height between them. A 640x480 picture centred in an 800x600 window gets strips of
    // 800x60 at y = 0 and 540, and of 80x480 at x = 0 and 720.
    presentRect(d, b, 0, 0, ww, m.top, 0, 0);
    presentRect(d, b, 0, wh - m.bottom, ww, m.bottom, 0, wh - m.bottom);
    presentRect(d, b, 0, m.top, m.left, innerHeight, 0, m.top);
    presentRect(d, b, ww - m.right, m.top, m.right, innerHeight, ww - m.right, m.top);
}

}  // namespace

Margins pictureOffset(const Display& d) {
    if (d.scale.width > 0) return {d.scale.marginLeft, d.scale.marginTop, d.scale.marginRight, d.scale.marginBottom};
    return d.screenMargins;
}

// An odd pixel goes to the right or bottom: 101 outside and 50 inside give 25 left and 26 right. A
// picture larger than the outer area gets zero margins, not negative ones.
Margins centredMargins(int32_t outerWidth, int32_t outerHeight, int32_t width, int32_t height) {
    Margins m;
    m.left = std::max(0, (outerWidth - width) / 2);
    m.top = std::max(0, (outerHeight - height) / 2);
    m.right = std::max(0, outerWidth - width - m.left);
    m.bottom = std::max(0, outerHeight - height - m.top);
    return m;
}

void refreshWindow(Display& d, const gfx::Bitmap& from, const gfx::EdgeRect& rect) {
    // A rectangle dropped in refresh mode is not remembered; endRefresh makes up for it by
    // repainting the whole window.
    if (!showing(d) || d.refreshMode) return;
    if (d.autoscale && d.scale.width > 0) {
        presentScaled(d, from);
        return;
    }
    gfx::EdgeRect r = rect;
    if (!clipToBitmap(from, r)) return;
    Margins m = pictureOffset(d);
    presentRect(d, from, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, m.left + r.left, m.top + r.top);
}

void refreshWholeWindow(Display& d) {
    // In refresh mode the buffers change but the window waits for EndRefresh,
    // which leaves the mode first and then comes here once.
    if (!showing(d) || !d.front || (d.refreshMode && !d.doubleBuffer)) return;
    presentMargins(d);
    const gfx::Bitmap& shown = d.doubleBuffer && d.backBuffer ? *d.backBuffer : *d.front;
    // The back buffer already has the shown size. refreshWindow would scale it a second time, and
    // would drop it in refresh mode.
    if (d.doubleBuffer) {
        presentBitmap(d, shown, {0, 0, shown.width - 1, shown.height - 1});
        return;
    }
    refreshWindow(d, shown, {0, 0, shown.width - 1, shown.height - 1});
}

void presentBitmap(Display& d, const gfx::Bitmap& from, const gfx::EdgeRect& rect) {
    // refreshMode is not tested, so flip shows its frames even while refreshes are batched.
    if (!showing(d)) return;
    gfx::EdgeRect r = rect;
    if (!clipToBitmap(from, r)) return;
    Margins m = pictureOffset(d);
    presentRect(d, from, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, m.left + r.left, m.top + r.top);
}

int32_t scalePicture(const gfx::Bitmap& from, int32_t width, int32_t height, bool smooth,
                     std::unique_ptr<gfx::Bitmap>& out) {
    auto to = gfx::AllocBitmap(width, height, from.format);
    // On failure `out` keeps what it held.
    if (!to) return ERR_MEM;
    scaleInto(from, *to, smooth);
    out = std::move(to);
    return ERR_NONE;
}

void scaleInto(const gfx::Bitmap& from, gfx::Bitmap& to, bool smooth) {
    // The graphics scaler: the same pixels as ScaleBrush, one kernel to tune.
    bool ok = smooth ? gfx::scaleBilinearInto(from, to) : gfx::scaleNearestInto(from, to);
    if (!ok) gfx::writeDiagnostic("ERROR! DISPLAY SCALE REFUSED\n");
}

void windowToDisplay(const Display& d, int& x, int& y) {
    // Margins come off before scaling because they are in window pixels. With a 640 wide picture
    // shown at 1280 and a left margin of 100, x = 500 becomes 400 and then 200. Points in the
    // margins are not clamped: x = 90 gives -5.
    Margins m = pictureOffset(d);
    x -= m.left;
    y -= m.top;
    if (d.scale.width > 0 && d.scale.height > 0) {
        x = static_cast<int>(int64_t{x} * d.bgpicWidth() / d.scale.width);
        y = static_cast<int>(int64_t{y} * d.bgpicHeight() / d.scale.height);
    }
}

bool pictureHasShape(const Display& d) { return d.pictureMask || d.pictureAlpha; }

namespace {

// The mask at the size the picture is shown: the copy limit of the window.
std::unique_ptr<gfx::Mask> shownMask(const Display& d, int32_t width, int32_t height) {
    // Null means either no mask or no memory; applyWindowShape tells them apart by looking at
    // d.pictureMask again.
    if (!d.pictureMask) return nullptr;
    const gfx::Mask& m = *d.pictureMask;
    if (m.width == width && m.height == height) return gfx::copyMask(m);
    auto scaled = gfx::AllocMask(width, height, true);
    if (!scaled) return nullptr;
    if (d.smooth) gfx::scaleMaskBilinearInto(m, *scaled);
    else gfx::scaleMaskNearestInto(m, *scaled);
    return scaled;
}

std::unique_ptr<gfx::AlphaChannel> shownAlpha(const Display& d, int32_t width, int32_t height) {
    if (!d.pictureAlpha) return nullptr;
    const gfx::AlphaChannel& a = *d.pictureAlpha;
    auto scaled = gfx::AllocAlphaChannel(width, height, true);
    if (!scaled) return nullptr;
    if (a.width == width && a.height == height) {
        for (int32_t y = 0; y < height; ++y) std::copy_n(a.row(y), width, scaled->row(y));
    } else if (d.smooth) {
        gfx::scaleAlphaBilinearInto(a, *scaled);
    } else {
        gfx::scaleAlphaNearestInto(a, *scaled);
    }
    return scaled;
}

// No shape for a window past this many pixels (no screen is that large).
constexpr uint64_t kMaxShapePixels = uint64_t{1} << 28;

}  // namespace

void applyWindowShape(Display& d) {
    // Dropped first, so that each early return below leaves the copies without a mask limit.
    d.windowShape.reset();
    if (!d.window) return;
    const int32_t ww = d.windowWidth(), wh = d.windowHeight();
    // Widening before the multiplication keeps the product from overflowing 32 bits; the limit
    // equals 16384 x 16384 pixels.
    if (!pictureHasShape(d) || d.fullscreen || uint64_t(ww) * uint64_t(wh) > kMaxShapePixels) {
        windows().setWindowShape(d.window, nullptr);
        return;
    }
    // The picture as the window shows it: the scale size when scaling.
    const int32_t pw = d.scale.width > 0 ? d.scale.width : d.bgpicWidth();
    const int32_t ph = d.scale.height > 0 ? d.scale.height : d.bgpicHeight();
    std::unique_ptr<gfx::Mask> mask = shownMask(d, pw, ph);
    std::unique_ptr<gfx::AlphaChannel> alpha = shownAlpha(d, pw, ph);
    if ((d.pictureMask && !mask) || (d.pictureAlpha && !alpha)) {
        gfx::writeDiagnostic("ERROR! NO MEMORY FOR THE WINDOW SHAPE\n");
        windows().setWindowShape(d.window, nullptr);
        return;
    }
    platform::WindowShape shape;
    shape.width = ww;
    shape.height = wh;
    shape.translucent = alpha != nullptr;
    // Everything starts at 0 and the loop writes only the picture's area, so the margins stay out
    // of the shape.
    shape.alpha.assign(static_cast<size_t>(ww) * static_cast<size_t>(wh), 0);
    const Margins m = pictureOffset(d);
    for (int32_t y = 0; y < ph && m.top + y < wh; ++y) {
        uint8_t* row = &shape.alpha[static_cast<size_t>(m.top + y) * ww + m.left];
        for (int32_t x = 0; x < pw && m.left + x < ww; ++x) {
            uint8_t a = alpha ? alpha->row(y)[x] : 255;
            // A cleared mask bit wins over alpha: alpha 128 stays 128 where the bit is set and
            // becomes 0 where it is clear. Without an alpha channel, set pixels get 255.
            row[x] = mask && !mask->bit(x, y) ? 0 : a;
        }
    }
    // Moved only after the loop has read it. With alpha alone it is null, and the copies are not
    // limited.
    d.windowShape = std::move(mask);
    // A window system that cannot shape shows the whole rectangle; the
    // copies still leave out what the mask clears.
    windows().setWindowShape(d.window, &shape);
}

}  // namespace disp
