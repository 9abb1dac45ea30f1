// The blit primitives on bitmaps: plain, masked and alpha copies, coverage
// painting, templates and fills. Callers clip first (SAFEBLT does); each
// primitive still cuts its rectangle to the planes it touches, so a bad
// rectangle draws less, never outside a plane.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/bitmap.h"

namespace gfx {

// A coverage plane for BLTALPHACHANNEL: bytes, or 16-bit words whose low
// byte counts (mode 3).
struct CoveragePlane {
    const uint8_t* rows = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;
    bool words = false;

    CoveragePlane() = default;
    explicit CoveragePlane(const AlphaChannel& a) : rows(a.rows), width(a.width), height(a.height), bytesPerRow(a.bytesPerRow) {}
};

// A rectangle with its source and destination corners; cutRect narrows it
// to what lies inside both planes. False: nothing left to draw.
struct BlitRect {
    int32_t sx, sy, dx, dy, width, height;
};
bool cutRect(BlitRect& r, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);

// The engine's diagnostic line (console or debug device); scripts see no error.
void writeDiagnostic(std::string_view line);

void BLTBITMAP(const Bitmap* src, int32_t sx, int32_t sy, Bitmap* dst, int32_t dx, int32_t dy, int32_t width, int32_t height);
void BLTMASK(const Bitmap* src, int32_t sx, int32_t sy, const Mask* mask, Bitmap* dst, int32_t dx, int32_t dy,
             int32_t width, int32_t height);
void BLTALPHABITMAP(const Bitmap* src, int32_t sx, int32_t sy, const AlphaChannel* alpha, Bitmap* dst, int32_t dx,
                    int32_t dy, int32_t width, int32_t height);
// As BLTALPHABITMAP with the alpha plane read from (ax, ay) instead of (sx, sy).
void bltAlphaBitmapFrom(const Bitmap* src, int32_t sx, int32_t sy, const AlphaChannel* alpha, int32_t ax, int32_t ay,
                        Bitmap* dst, int32_t dx, int32_t dy, int32_t width, int32_t height);

// Paints colour (0xRRGGBB) or, when source is given, its pixels at (s2x, s2y)
// through the coverage at (cx, cy). Modes 0..4; modes 2 and 3 also update
// dstAlpha with intensity k.
struct AlphaChannelBlit {
    CoveragePlane coverage;
    int32_t cx = 0, cy = 0;
    uint32_t color = 0;
    const Bitmap* source = nullptr;
    int32_t s2x = 0, s2y = 0;
    AlphaChannel* dstAlpha = nullptr;
    int32_t mode = 1;
    int32_t k = 255;
};
void BLTALPHACHANNEL(const AlphaChannelBlit& blit, Bitmap* dst, int32_t dx, int32_t dy, int32_t width, int32_t height);

// Paints colour where the template's bits are set.
void BLTTEMPLATE(const Mask* stencil, int32_t tx, int32_t ty, uint32_t color, Bitmap* dst, int32_t dx, int32_t dy,
                 int32_t width, int32_t height);
void RECTFILL(Bitmap* dst, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color);

}  // namespace gfx
