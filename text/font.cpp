// Glyph retrieval, the glyph caches, scaling and kerning of opened fonts.
#include "text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "text/font_metrics.h"

namespace text {
namespace {

// Turns characters into coverage glyphs through FreeType and keeps the plain ones per font.
// getGlyph looks in the cache for the render mode and on a miss calls renderGlyph, which
// rasterizes and passes the bitmap to copyCoverage. setFontScale changes what a face renders, so
// it empties the caches of a scalable font. The library held here is shared by the faces and must
// outlive them.
FT_Library gLibrary = nullptr;

bool copyCoverage(const FT_Bitmap& bm, Glyph& g) {
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    if (int64_t{bm.width} * bm.rows > kMaxGlyphPixels) return false;
    g.width = static_cast<int32_t>(bm.width);
    g.height = static_cast<int32_t>(bm.rows);
    g.coverage.assign(static_cast<size_t>(g.width) * g.height, 0);
    for (int32_t y = 0; y < g.height; ++y) {
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        uint8_t* out = g.coverage.data() + static_cast<size_t>(y) * g.width;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::copy(row, row + g.width, out);
        } else {
            // Monochrome rows hold eight pixels per byte, highest bit first: x = 10 reads byte 1,
            // shifted right by 5.
            for (int32_t x = 0; x < g.width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
        }
    }
    return true;
}

std::unique_ptr<Glyph> renderGlyph(FontHandle& font, uint32_t code, uint32_t style) {
    FT_Face face = font.face;
    bool aa = style & STYLE_ANTIALIAS;
    FT_Int32 flags = FT_LOAD_NO_AUTOHINT | (aa ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    if (FT_Load_Char(face, code, flags)) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (style & STYLE_BOLD) FT_GlyphSlot_Embolden(slot);
    // Native fonts get their italic as a row shear of the whole run.
    if ((style & STYLE_ITALIC) && font.kind == EngineKind::Inbuilt) FT_GlyphSlot_Oblique(slot);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // FreeType allocates the bitmap itself: refuse absurd outlines first.
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // Outline coordinates are in 1/64 pixel, and 2 pixels are added for partly covered
        // borders: a box 640 units wide counts as 12. The control box encloses the outline, so the
        // estimate does not fall short of it.
        int64_t w = (int64_t{box.xMax} - box.xMin) / 64 + 2, h = (int64_t{box.yMax} - box.yMin) / 64 + 2;
        if (w * h > kMaxGlyphPixels) return nullptr;
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, aa ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO))
        return nullptr;
    auto g = std::make_unique<Glyph>();
    if (!copyCoverage(slot->bitmap, *g)) {
        // An unusable bitmap still yields a glyph, without pixels but with its advance, so the pen
        // moves on.
        g->width = g->height = 0;
        g->coverage.clear();
    }
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    // Rounds 1/64 pixels to the nearest whole one: 480 (7.5 pixels) becomes 512 >> 6 = 8.
    g->advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    return g;
}

}  // namespace

void GlyphCache::clear() {
    for (auto& g : latin1) g.reset();
    beyond.clear();
}

FontHandle::~FontHandle() {
    if (face) FT_Done_Face(face);
}

FT_Library freeTypeLibrary() {
    // After a failed start the pointer is null again, so the next call retries.
    if (!gLibrary && FT_Init_FreeType(&gLibrary)) gLibrary = nullptr;
    return gLibrary;
}

// Close the faces first: FreeType destroys those still open along with the library, and
// ~FontHandle would then close them a second time.
void releaseFontEngines() {
    if (gLibrary) FT_Done_FreeType(gLibrary);
    gLibrary = nullptr;
}

// A cached glyph stays valid until the font's caches are cleared, an uncached one only until the
// next uncached request, whichever font that is for.
const Glyph* getGlyph(FontHandle& font, uint32_t code, uint32_t style) {
    if (!font.face) return nullptr;
    bool cacheable = font.cache && !(style & (STYLE_BOLD | STYLE_ITALIC));
    if (!cacheable) {
        // One scratch glyph per thread of use: the caller draws it before asking again.
        static std::unique_ptr<Glyph> scratch;
        scratch = renderGlyph(font, code, style);
        return scratch.get();
    }
    GlyphCache& cache = (style & STYLE_ANTIALIAS) ? font.antialiased : font.monochrome;
    std::unique_ptr<Glyph>* slot;
    if (code < 256) {
        slot = &cache.latin1[code];
    } else {
        slot = &cache.beyond[code];
    }
    // A failed render leaves the slot empty, so the character is tried again next time.
    if (!*slot) *slot = renderGlyph(font, code, style);
    return slot->get();
}

void setFontScale(FontHandle& font, double sx, double sy) {
    if (sx == font.scaleX && sy == font.scaleY) return;
    font.scaleX = sx;
    font.scaleY = sy;
    // Rounded up: size 15 at scale 1.5 gives 22.5 and so a height of 23.
    font.height = static_cast<int32_t>(std::ceil(font.size * sy));
    // From the baseline of the unscaled font, so that scaling back restores it.
    font.baseline = static_cast<int32_t>(std::ceil(font.unscaledBaseline * sy));
    if (!font.face || font.kind == EngineKind::Bitmap) return;
    // Cached glyphs were rendered at the old scale and would otherwise be returned unchanged.
    freeGlyphCaches(font);
    if (font.kind == EngineKind::Inbuilt) {
        FT_Matrix m{static_cast<FT_Fixed>(sx * 65536.0), 0, 0, static_cast<FT_Fixed>(sy * 65536.0)};
        FT_Set_Transform(font.face, &m, nullptr);
        font.baseline = referenceBaseline(font.face, font.height);
    } else {
        // At 72 dpi one point is one pixel, so the scale goes in as resolution: pixel size 20 with
        // factor 1.5 is set at 108 dpi and comes out as 30. The minimum of 1 matters because
        // FreeType replaces a resolution of 0 by another value.
        FT_Set_Char_Size(font.face, 0, static_cast<FT_F26Dot6>(font.pixelSize) * 64,
                         static_cast<FT_UInt>(std::max(1.0, 72 * sx)), static_cast<FT_UInt>(std::max(1.0, 72 * sy)));
    }
}

int32_t fontKerning(FontHandle& font, uint32_t first, uint32_t second) {
    FT_Face face = font.face;
    if (!face || !FT_HAS_KERNING(face) || face->units_per_EM == 0) return 0;
    FT_UInt a = FT_Get_Char_Index(face, first), b = FT_Get_Char_Index(face, second);
    FT_Vector v{0, 0};
    // The value comes in font units: -150 at pixel size 20 with 2048 units per em is about -1.46
    // pixels, returned as -1. The scale factors do not enter.
    if (FT_Get_Kerning(face, a, b, FT_KERNING_UNSCALED, &v)) return 0;
    // 16.16 fixed point, truncated toward zero.
    int64_t fixed = (static_cast<int64_t>(v.x) * 65536 * font.pixelSize) / face->units_per_EM;
    return static_cast<int32_t>(fixed / 65536);
}

void freeGlyphCaches(FontHandle& font) {
    font.antialiased.clear();
    font.monochrome.clear();
}

}  // namespace text
