// Presenting display buffers in their window, and the window scaler.
#include "display/display_window.h"

#include <algorithm>
#include <vector>

#include "base/error_codes.h"
#include "graphics/blit.h"
#include "platform/backend.h"

namespace disp {
namespace {

platform::WindowSystem& windows() { return platform::activeBackend().window(); }

// Rows in 0x00RRGGBB for formats that are not 0xAARRGGBB already.
std::vector<uint32_t>& conversionScratch() {
    static std::vector<uint32_t> scratch;
    return scratch;
}

// Shows (x, y, w, h) of `from` at window position (wx, wy).
void presentRect(Display& d, const gfx::Bitmap& from, int32_t x, int32_t y, int32_t w, int32_t h, int32_t wx,
                 int32_t wy) {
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
            const uint8_t* p = from.row(y + row) + static_cast<size_t>(x) * from.bytesPerPixel;
            for (int32_t col = 0; col < w; ++col, p += from.bytesPerPixel)
                scratch[static_cast<size_t>(row) * w + col] = gfx::PixelToColor(from.format, gfx::loadPixel(p, from.bytesPerPixel));
        }
        view.pixels = scratch.data();
        view.pitch = w;
    }
    windows().presentPart(d.window, view, wx, wy);
}

bool clipToBitmap(const gfx::Bitmap& b, gfx::EdgeRect& r) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, b.width - 1);
    r.bottom = std::min(r.bottom, b.height - 1);
    return r.left <= r.right && r.top <= r.bottom;
}

bool showing(const Display& d) { return d.state == DISPSTATE_OPEN && d.window != 0; }

void presentScaled(Display& d, const gfx::Bitmap& from) {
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
    auto band = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        if (w <= 0 || h <= 0) return;
        std::vector<uint32_t> rows(static_cast<size_t>(w) * h, d.backfillColor & 0xFFFFFF);
        windows().presentPart(d.window, {rows.data(), w, h, w}, x, y);
    };
    int32_t innerHeight = wh - m.top - m.bottom;
    band(0, 0, ww, m.top);
    band(0, wh - m.bottom, ww, m.bottom);
    band(0, m.top, m.left, innerHeight);
    band(ww - m.right, m.top, m.right, innerHeight);
}

}  // namespace

Margins pictureOffset(const Display& d) {
    if (d.scale.width > 0) return {d.scale.marginLeft, d.scale.marginTop, d.scale.marginRight, d.scale.marginBottom};
    return d.screenMargins;
}

Margins centredMargins(int32_t outerWidth, int32_t outerHeight, int32_t width, int32_t height) {
    Margins m;
    m.left = std::max(0, (outerWidth - width) / 2);
    m.top = std::max(0, (outerHeight - height) / 2);
    m.right = std::max(0, outerWidth - width - m.left);
    m.bottom = std::max(0, outerHeight - height - m.top);
    return m;
}

void refreshWindow(Display& d, const gfx::Bitmap& from, const gfx::EdgeRect& rect) {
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
    if (!showing(d) || !d.front) return;
    presentMargins(d);
    const gfx::Bitmap& shown = d.doubleBuffer && d.backBuffer ? *d.backBuffer : *d.front;
    if (d.doubleBuffer) {
        presentBitmap(d, shown, {0, 0, shown.width - 1, shown.height - 1});
        return;
    }
    bool deferred = d.refreshMode;
    d.refreshMode = false;
    refreshWindow(d, shown, {0, 0, shown.width - 1, shown.height - 1});
    d.refreshMode = deferred;
}

void presentBitmap(Display& d, const gfx::Bitmap& from, const gfx::EdgeRect& rect) {
    if (!showing(d)) return;
    gfx::EdgeRect r = rect;
    if (!clipToBitmap(from, r)) return;
    Margins m = pictureOffset(d);
    presentRect(d, from, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, m.left + r.left, m.top + r.top);
}

int32_t scalePicture(const gfx::Bitmap& from, int32_t width, int32_t height, bool smooth,
                     std::unique_ptr<gfx::Bitmap>& out) {
    auto to = gfx::AllocBitmap(width, height, from.format);
    if (!to) return ERR_MEM;
    scaleInto(from, *to, smooth);
    out = std::move(to);
    return ERR_NONE;
}

void scaleInto(const gfx::Bitmap& from, gfx::Bitmap& to, bool smooth) {
    const int bpp = from.bytesPerPixel;
    if (!smooth || bpp != 4) {
        // Nearest pixel: the source column of every target column once.
        std::vector<int32_t> columns(static_cast<size_t>(to.width));
        for (int32_t x = 0; x < to.width; ++x)
            columns[x] = static_cast<int32_t>((int64_t{x} * from.width) / to.width);
        int32_t lastSource = -1;
        for (int32_t y = 0; y < to.height; ++y) {
            int32_t sy = static_cast<int32_t>((int64_t{y} * from.height) / to.height);
            uint8_t* dst = to.row(y);
            if (sy == lastSource) {
                std::copy_n(to.row(y - 1), static_cast<size_t>(to.width) * bpp, dst);
                continue;
            }
            const uint8_t* src = from.row(sy);
            if (bpp == 4) {
                auto* d32 = reinterpret_cast<uint32_t*>(dst);
                auto* s32 = reinterpret_cast<const uint32_t*>(src);
                for (int32_t x = 0; x < to.width; ++x) d32[x] = s32[columns[x]];
            } else {
                for (int32_t x = 0; x < to.width; ++x)
                    std::copy_n(src + static_cast<size_t>(columns[x]) * bpp, bpp, dst + static_cast<size_t>(x) * bpp);
            }
            lastSource = sy;
        }
        return;
    }
    // Bilinear on 8-bit channels, sample centres aligned, 8 fraction bits;
    // two channels at a time in the 0x00FF00FF lanes of a word.
    struct Column {
        int32_t x0, x1;
        uint32_t w;
    };
    std::vector<Column> columns(static_cast<size_t>(to.width));
    for (int32_t x = 0; x < to.width; ++x) {
        int64_t fx = ((2 * int64_t{x} + 1) * from.width * 256) / (2 * int64_t{to.width}) - 128;
        fx = std::clamp<int64_t>(fx, 0, (int64_t{from.width} - 1) * 256);
        int32_t x0 = static_cast<int32_t>(fx >> 8);
        columns[x] = {x0, std::min(x0 + 1, from.width - 1), static_cast<uint32_t>(fx & 255)};
    }
    auto lerp = [](uint32_t a, uint32_t b, uint32_t w) {
        uint32_t rb = ((a & 0x00FF00FF) * (256 - w) + (b & 0x00FF00FF) * w) >> 8 & 0x00FF00FF;
        uint32_t ag = (((a >> 8) & 0x00FF00FF) * (256 - w) + ((b >> 8) & 0x00FF00FF) * w) & 0xFF00FF00;
        return rb | ag;
    };
    for (int32_t y = 0; y < to.height; ++y) {
        int64_t fy = ((2 * int64_t{y} + 1) * from.height * 256) / (2 * int64_t{to.height}) - 128;
        fy = std::clamp<int64_t>(fy, 0, (int64_t{from.height} - 1) * 256);
        int32_t y0 = static_cast<int32_t>(fy >> 8), y1 = std::min(y0 + 1, from.height - 1);
        uint32_t wy = static_cast<uint32_t>(fy & 255);
        auto* r0 = reinterpret_cast<const uint32_t*>(from.row(y0));
        auto* r1 = reinterpret_cast<const uint32_t*>(from.row(y1));
        auto* d32 = reinterpret_cast<uint32_t*>(to.row(y));
        for (int32_t x = 0; x < to.width; ++x) {
            const Column& c = columns[x];
            d32[x] = lerp(lerp(r0[c.x0], r0[c.x1], c.w), lerp(r1[c.x0], r1[c.x1], c.w), wy);
        }
    }
}

void windowToDisplay(const Display& d, int& x, int& y) {
    Margins m = pictureOffset(d);
    x -= m.left;
    y -= m.top;
    if (d.scale.width > 0 && d.scale.height > 0) {
        x = static_cast<int>(int64_t{x} * d.bgpicWidth() / d.scale.width);
        y = static_cast<int>(int64_t{y} * d.bgpicHeight() / d.scale.height);
    }
}

bool pictureHasShape(const Display&) {
    // A display's own picture has neither; BGPics with planes report theirs
    // once they can be shown.
    return false;
}

}  // namespace disp
