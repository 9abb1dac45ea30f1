// Drawing laid-out text: shadow, edge, text and underline per run.
#include "text/render.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/error_codes.h"
#include "text/coverage.h"

namespace text {
namespace {

// Turns laid-out runs into one ARGB image. renderText first joins the extents of all runs into a
// box, sizes and clears the image from it, then paints the runs in order. Plain runs go straight
// from the glyph cache to the image, while runs with a shadow, an edge or a native slant are first
// gathered into one coverage plane. Both ways rely on alpha 0 meaning an untouched pixel and use
// blendPixel where partial coverage meets earlier ink. Only bold, italic and antialias reach the
// glyph cache; the other styles are painted here. splitImageRow later takes finished rows apart
// for the blit.
uint32_t glyphStyle(uint32_t style) { return style & (STYLE_BOLD | STYLE_ITALIC | STYLE_ANTIALIAS); }

// Edges are inclusive. The box starts inverted so that the first add sets all four sides, and 64
// bits keep sums of run positions and extents from overflowing.
struct Box {
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    void add(int64_t l, int64_t t, int64_t r, int64_t b) {
        left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, b);
    }
};

// Underline rows of a font: y (from the line top) and thickness.
void underlineRows(const FontHandle& f, int32_t& y, int32_t& thickness) {
    // Rows below the baseline. With height 25 and baseline 16, d is 9, so the line is 3 thick and
    // starts at row 19. For d of 2 or more it ends at most 2 * (d / 3) rows below the baseline, or
    // 2 rows when d is 2, and so stays within the line.
    int32_t d = f.height - f.baseline;
    if (d <= 0) {
        y = f.baseline, thickness = 1;
    } else if (d == 1) {
        y = f.baseline + 1, thickness = 1;
    } else {
        thickness = std::max(1, d / 3);
        y = f.baseline + thickness;
    }
}

// The run's glyph shapes in a plane whose (0, 0) is the run's ink corner.
CoveragePlane runPlane(const TextAttributes& a, const uint32_t* chars, uint32_t count, const TextMetrics& m) {
    CoveragePlane plane;
    // A run without ink, such as one of spaces, has its maximum below its minimum; sizes computed
    // from that would be zero or negative.
    if (m.inkMaxX < m.inkMinX) return plane;
    plane.width = m.inkMaxX - m.inkMinX + 1;
    plane.height = m.inkMaxY - m.inkMinY + 1;
    plane.pixels.assign(static_cast<size_t>(plane.width) * plane.height, 0);
    FontHandle& font = *a.font;
    bool nativeItalic = (a.style & STYLE_ITALIC) && font.kind != EngineKind::Inbuilt;
    int32_t pen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Glyph* g = getGlyph(font, chars[i], glyphStyle(a.style));
        // A character without a glyph draws nothing and does not move the pen.
        if (!g) continue;
        int32_t gx = pen + g->left - m.inkMinX;
        // The glyph's top counts upwards from the baseline, rows count downwards. With baseline
        // 16, top 12 and inkMinY 4 the glyph starts in plane row 0.
        int32_t gy = font.baseline - g->top - m.inkMinY;
        for (int32_t y = 0; y < g->height; ++y) {
            int32_t py = gy + y;
            if (py < 0 || py >= plane.height) continue;
            const uint8_t* src = g->coverage.data() + static_cast<size_t>(y) * g->width;
            uint8_t* dst = plane.pixels.data() + static_cast<size_t>(py) * plane.width;
            for (int32_t x = 0; x < g->width; ++x) {
                int32_t px = gx + x;
                // Keeps the larger coverage, so where neighbouring glyphs overlap the empty pixels
                // of one do not erase the ink of the other.
                if (px >= 0 && px < plane.width && src[x] > dst[px]) dst[px] = src[x];
            }
        }
        pen += g->advance;
    }
    if (nativeItalic) {
        // Native italic: row r of the line (from its top) moves right by
        // baseline / 2 - r / 2, left once that is negative; the ink box was
        // widened for it on both sides.
        for (int32_t y = 0; y < plane.height; ++y) {
            // With baseline 16 and inkMinY 0, row 0 moves right by 8, row 16 stays and row 19
            // moves left by 1.
            int32_t move = font.baseline / 2 - (y + m.inkMinY) / 2;
            uint8_t* row = plane.pixels.data() + static_cast<size_t>(y) * plane.width;
            // A move beyond the row's width would put the start of the copied range behind its
            // end.
            move = std::clamp(move, -plane.width, plane.width);
            if (move > 0) {
                // Source and target overlap. Moving right has to copy from the end, or pixels
                // would be overwritten before they are read; moving left can copy forwards.
                std::copy_backward(row, row + plane.width - move, row + plane.width);
                std::fill(row, row + std::min(move, plane.width), 0);
            } else if (move < 0) {
                std::copy(row - move, row + plane.width, row);
                std::fill(row + plane.width + move, row + plane.width, 0);
            }
        }
    }
    return plane;
}

// Paints a plane at (x, y) of the image; the top byte of colour is a
// transparency that scales the coverage.
void paintPlane(TextImage& img, const CoveragePlane& p, int32_t x0, int32_t y0, uint32_t color) {
    uint32_t t = color >> 24;
    for (int32_t y = 0; y < p.height; ++y) {
        int32_t iy = y0 + y;
        if (iy < 0 || iy >= img.height) continue;
        const uint8_t* src = p.pixels.data() + static_cast<size_t>(y) * p.width;
        uint32_t* dst = img.pixels.data() + static_cast<size_t>(iy) * img.width;
        for (int32_t x = 0; x < p.width; ++x) {
            uint32_t c = src[x];
            if (!c) continue;
            int32_t ix = x0 + x;
            if (ix < 0 || ix >= img.width) continue;
            // With transparency 128, full coverage 255 becomes 255 * 127 / 255 = 127. Small
            // coverages can fall to 0 and are then skipped, since blendPixel would write the
            // colour into an untouched pixel with alpha 0.
            if (t) c = c * (255 - t) / 255;
            if (c) blendPixel(dst[ix], color & 0xFFFFFF, c);
        }
    }
}

// One glyph pixel: most land on untouched pixels or are fully covered.
inline void paintPixel(uint32_t& dst, uint32_t color, uint32_t c) {
    if (!c) return;
    // The colour's top byte must be 0, because the coverage is ORed into it as alpha.
    if (c == 255 || !(dst >> 24)) dst = c << 24 | color;
    else blendPixel(dst, color, c);
}

#if defined(__SSE2__)
// Four pixels at once where none of them needs a real blend (coverage 0
// keeps, 255 or an untouched pixel takes the colour); false leaves the
// four to paintPixel.
inline bool paintFour(uint32_t c4, uint32_t* dst, __m128i color) {
    if (!c4) return true;
    const __m128i zero = _mm_setzero_si128();
    // Widens the four coverage bytes to 32-bit lanes, the lowest byte going with the first pixel.
    __m128i c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c4)), zero), zero);
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    __m128i blank = _mm_cmpeq_epi32(c, zero);
    __m128i simple = _mm_or_si128(_mm_cmpeq_epi32(c, _mm_set1_epi32(255)), _mm_cmpeq_epi32(_mm_srli_epi32(d, 24), zero));
    // One lane with partial coverage over existing ink is enough to give up. Nothing has been
    // stored by then, so paintPixel still finds the old pixels.
    if (_mm_movemask_epi8(_mm_andnot_si128(_mm_or_si128(simple, blank), _mm_set1_epi32(-1)))) return false;
    __m128i painted = _mm_or_si128(_mm_slli_epi32(c, 24), color);
    // Lanes with coverage 0 get their old pixel back, the others take the colour with the coverage
    // as alpha.
    __m128i out = _mm_or_si128(_mm_and_si128(blank, d), _mm_andnot_si128(blank, painted));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
    return true;
}
#endif

// Plain text straight from the glyph cache, without a run plane.
void paintGlyphs(TextImage& img, const TextAttributes& a, const uint32_t* chars, uint32_t count, int32_t x0,
                 int32_t y0) {
    FontHandle& font = *a.font;
    uint32_t color = a.color & 0xFFFFFF;
    int32_t pen = x0;
    for (uint32_t i = 0; i < count; ++i) {
        const Glyph* g = getGlyph(font, chars[i], glyphStyle(a.style));
        if (!g) continue;
        int32_t gx = pen + g->left, gy = y0 + font.baseline - g->top;
        // Clips to the image's columns: a glyph 10 wide at gx -3 is painted from its column 3.
        // When it lies wholly outside, xb is not above xa and the loops do nothing.
        int32_t xa = std::max(0, -gx), xb = std::min(g->width, img.width - gx);
        for (int32_t y = std::max(0, -gy); y < g->height && gy + y < img.height; ++y) {
            const uint8_t* src = g->coverage.data() + static_cast<size_t>(y) * g->width;
            uint32_t* dst = img.pixels.data() + static_cast<size_t>(gy + y) * img.width + gx;
            int32_t x = xa;
#if defined(__SSE2__)
            const __m128i colorLanes = _mm_set1_epi32(static_cast<int>(color));
            for (; x + 4 <= xb; x += 4) {
                uint32_t c4;
                std::memcpy(&c4, src + x, 4);
                if (!paintFour(c4, dst + x, colorLanes))
                    for (int32_t k = x; k < x + 4; ++k) paintPixel(dst[k], color, src[k]);
            }
            // The last one to three pixels as four with coverage 0 in the
            // lanes past the glyph (they write back what they read), while
            // the four stay inside the image row.
            if (x < xb && gx + x + 4 <= img.width) {
                // Gathered byte by byte, because a four byte load could read past the end of the
                // glyph's coverage.
                uint32_t c4 = src[x];
                if (xb - x > 1) c4 |= uint32_t{src[x + 1]} << 8;
                if (xb - x > 2) c4 |= uint32_t{src[x + 2]} << 16;
                if (paintFour(c4, dst + x, colorLanes)) x = xb;
            }
#endif
            for (; x < xb; ++x) paintPixel(dst[x], color, src[x]);
        }
        pen += g->advance;
    }
}

}  // namespace

void blendPixel(uint32_t& dst, uint32_t color, uint32_t c) {
    uint32_t da = dst >> 24;
    // Taking an untouched pixel here also keeps outA above 0 in the division below, even for
    // coverage 0.
    if (c == 255 || da == 0) {
        dst = c << 24 | color;
        return;
    }
    // Source over destination, both non-premultiplied.
    uint32_t keep = da * (255 - c) / 255;
    // With coverage 128 over alpha 128, keep is 128 * 127 / 255 = 63 and the new alpha 191. White
    // over black then gives (255 * 128 + 95) / 191 = 171 per channel.
    uint32_t outA = c + keep;
    // An average weighted by c and keep. The weights add up to outA, so a channel cannot exceed
    // 255; adding outA / 2 rounds to nearest.
    auto mix = [&](int shift) {
        uint32_t s = color >> shift & 0xFF, d = dst >> shift & 0xFF;
        return ((s * c + d * keep + outA / 2) / outA) << shift;
    };
    dst = outA << 24 | mix(16) | mix(8) | mix(0);
}

namespace {

// Bit order reversed within a byte: movemask gives pixel 0 in bit 0, masks
// keep it in bit 7.
constexpr uint8_t reverseBits(uint32_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((b >> i) & 1) << (7 - i));
    return r;
}
constexpr auto kReversed = [] {
    std::array<uint8_t, 256> t{};
    // For example 0x03, the first two pixels, becomes 0xC0.
    for (uint32_t b = 0; b < 256; ++b) t[b] = reverseBits(b);
    return t;
}();

}  // namespace

void splitImageRow(const uint32_t* src, int32_t width, uint8_t* alpha, uint8_t* maskBits, uint32_t* rgb) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(0x00FFFFFF);
    for (; x + 16 <= width; x += 16) {
        __m128i p[4];
        for (int k = 0; k < 4; ++k) p[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 4 * k));
        // After the shift the lanes hold 0 to 255, so the saturating packs narrow them to bytes
        // without changing a value.
        __m128i a = _mm_packus_epi16(_mm_packs_epi32(_mm_srli_epi32(p[0], 24), _mm_srli_epi32(p[1], 24)),
                                     _mm_packs_epi32(_mm_srli_epi32(p[2], 24), _mm_srli_epi32(p[3], 24)));
        if (alpha) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + x), a);
        } else {
            // The comparison marks pixels with alpha 0, hence the inversion. It also sets the
            // upper 16 bits, which the & 0xFF below drops.
            uint32_t set = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero)));
            // Sixteen pixels fill exactly two mask bytes, so they are assigned whole. The loop for
            // the remaining pixels ORs single bits and needs the row cleared beforehand.
            maskBits[x >> 3] = kReversed[set & 0xFF];
            maskBits[(x >> 3) + 1] = kReversed[(set >> 8) & 0xFF];
        }
        if (rgb)
            for (int k = 0; k < 4; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + x + 4 * k), _mm_and_si128(p[k], colour));
    }
#endif
    for (; x < width; ++x) {
        // A value above 0xFFFFFF means an alpha that is not 0. Pixel 10 sets 0x80 >> 2 = 0x20 in
        // mask byte 1.
        if (alpha) alpha[x] = static_cast<uint8_t>(src[x] >> 24);
        else if (src[x] > 0xFFFFFF) maskBits[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        if (rgb) rgb[x] = src[x] & 0xFFFFFF;
    }
}

int32_t renderText(const StyledText& text, const TextLayout& layout, TextImage& out) {
    // Reset first, so that the early returns below leave an image of size 0 and not the previous
    // text's.
    out.width = out.height = out.originX = out.originY = 0;
    out.antialiased = false;
    out.pixels.clear();  // keeps its capacity for the next text
    Box box;
    // An empty layout gives a right and bottom of -1 here. Without runs to widen it the box stays
    // empty, and the result is ERR_NONE with no pixels.
    box.add(0, 0, layout.width - 1, int64_t{layout.lines} * layout.lineHeight - 1);
    bool antialiased = false;
    for (const TextRun& run : layout.runs) {
        const TextAttributes& a = text.attrs[run.attr];
        const TextMetrics& m = run.metrics;
        antialiased |= (a.style & STYLE_ANTIALIAS) != 0;
        box.add(run.x, run.y, run.x + m.fullWidth - 1, run.y + m.height - 1);
        // Ink may reach beyond the run's advance box, and the ext values are added with their
        // sign: a reach to the left is a negative extLeft.
        if (m.inkMaxX >= m.inkMinX)
            box.add(int64_t{run.x} + m.inkMinX + m.extLeft, int64_t{run.y} + m.inkMinY + m.extTop,
                    int64_t{run.x} + m.inkMaxX + m.extRight, int64_t{run.y} + m.inkMaxY + m.extBottom);
    }
    if (box.right < box.left || box.bottom < box.top) return ERR_NONE;
    int64_t w = box.right - box.left + 1, h = box.bottom - box.top + 1;
    // The sides are tested before the product, so that w * h cannot overflow.
    if (w > 65536 || h > 65536 || w * h > kMaxTextImagePixels) return ERR_MEM;
    out.width = static_cast<int32_t>(w);
    out.height = static_cast<int32_t>(h);
    // The box contains (0, 0), so the origin is not negative: with box.left at -3, block column 0
    // lies in image column 3.
    out.originX = static_cast<int32_t>(-box.left);
    out.originY = static_cast<int32_t>(-box.top);
    out.antialiased = antialiased;
    out.pixels.assign(static_cast<size_t>(w * h), 0);

    for (const TextRun& run : layout.runs) {
        const TextAttributes& a = text.attrs[run.attr];
        const TextMetrics& m = run.metrics;
        const uint32_t* chars = text.chars.data() + run.start;
        int32_t rx = run.x + out.originX, ry = run.y + out.originY;
        // Shadow and edge need the shape of the whole run, and a native slant moves whole rows of
        // it, so these cannot be painted glyph by glyph. An underline is added afterwards in
        // either case.
        bool plain = !(a.style & (STYLE_SHADOW | STYLE_EDGE)) &&
                     !((a.style & STYLE_ITALIC) && a.font->kind != EngineKind::Inbuilt);
        if (plain) {
            paintGlyphs(out, a, chars, run.length, rx, ry);
        } else {
            CoveragePlane plane = runPlane(a, chars, run.length, m);
            bool aa = a.style & STYLE_ANTIALIAS;
            int32_t px = rx + m.inkMinX, py = ry + m.inkMinY;
            CoveragePlane edge;
            if (a.style & STYLE_EDGE) edge = dilateEdge(plane, a.edgeSize, aa);
            // Order matters, as later layers cover earlier ones: shadow, then edge, then text.
            // With an edge the shadow takes the edge's shape, so it matches the widened outline.
            if (a.style & STYLE_SHADOW) {
                int32_t dx, dy;
                shadowOffset(a, dx, dy);
                if (a.style & STYLE_EDGE) paintPlane(out, edge, px + dx - a.edgeSize, py + dy - a.edgeSize, a.shadowColor);
                else paintPlane(out, plane, px + dx, py + dy, a.shadowColor);
            }
            if (a.style & STYLE_EDGE) paintPlane(out, edge, px - a.edgeSize, py - a.edgeSize, a.edgeColor);
            // The top byte is masked off, so the text itself is painted without transparency,
            // unlike shadow and edge.
            paintPlane(out, plane, px, py, a.color & 0xFFFFFF);
        }
        if (a.style & STYLE_UNDERLINED) {
            int32_t uy, thickness;
            underlineRows(*a.font, uy, thickness);
            // Written directly as opaque pixels over the run's advance, replacing glyph parts that
            // reach into these rows. Rows and columns outside the image are skipped.
            for (int32_t y = ry + uy; y < ry + uy + thickness; ++y) {
                if (y < 0 || y >= out.height) continue;
                for (int32_t x = std::max(0, rx); x < std::min(out.width, rx + m.advance); ++x)
                    out.pixels[static_cast<size_t>(y) * out.width + x] = 0xFF000000 | (a.color & 0xFFFFFF);
            }
        }
    }
    return ERR_NONE;
}

}  // namespace text
