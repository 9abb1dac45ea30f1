// Measurements of faces: the Latin-1 extent (cached per face) and the
// baseline from the reference glyphs.
#include "text/font_metrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <unordered_map>

#include "text/font.h"

namespace text {
namespace {

std::unordered_map<std::string, int32_t>& extents() {
    static std::unordered_map<std::string, int32_t> map;
    return map;
}

// Loads and renders a glyph, refusing outlines whose bitmap would be absurd
// (FreeType allocates it itself; a fuzzed font may ask for gigabytes).
bool loadRendered(FT_Face face, FT_ULong code) {
    if (FT_Load_Char(face, code, FT_LOAD_NO_AUTOHINT)) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // The box is in 1/64 pixel; the 2 extra pixels allow for rounding at both edges. A width
        // of 640 units counts as 12.
        int64_t w = (int64_t{box.xMax} - box.xMin) / 64 + 2, h = (int64_t{box.yMax} - box.yMin) / 64 + 2;
        if (w * h > kMaxGlyphPixels) return false;
    }
    return slot->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

}  // namespace

int32_t latin1Extent(FT_Face face, const std::string& key) {
    // The size is set before the cache is asked, so the face ends up at this size on a hit as well
    // as on a miss.
    if (FT_Set_Char_Size(face, 100 * 64, 0, 72, 72)) return 0;
    auto& map = extents();
    if (auto it = map.find(key); it != map.end()) return it->second;
    int32_t ascent = 0, descent = 0;
    for (FT_ULong code = 33; code <= 255; ++code) {
        // Codes without a glyph are skipped, as FreeType would load the missing-glyph shape for
        // them and that could set the extent.
        if (FT_Get_Char_Index(face, code) == 0) continue;
        if (!loadRendered(face, code)) continue;
        const FT_GlyphSlot slot = face->glyph;
        ascent = std::max(ascent, slot->bitmap_top);
        // Rows below the baseline: 30 rows with a top of 22 give a depth of 8.
        descent = std::max(descent, static_cast<int32_t>(slot->bitmap.rows) - slot->bitmap_top);
    }
    int32_t extent = ascent + descent;
    if (!key.empty()) map[key] = extent;
    return extent;
}

int32_t referenceBaseline(FT_Face face, int32_t height) {
    static const FT_ULong kReference[] = {65, 192, 196, 113};
    int32_t top = 0, depth = 0;
    bool any = false;
    for (FT_ULong code : kReference) {
        if (!loadRendered(face, code)) continue;
        any = true;
        const FT_GlyphSlot slot = face->glyph;
        top = std::max(top, slot->bitmap_top);
        depth = std::max(depth, static_cast<int32_t>(slot->bitmap.rows) - slot->bitmap_top);
    }
    if (!any) return height * 3 / 4;
    // For height 20, top 15 and depth 4 this gives (15 + 1 + 20 - 4) / 2 = 16, which roughly
    // centres the glyphs in the line.
    return (top + 1 + height - depth) / 2;
}

void clearFaceMeasurements() { extents().clear(); }

}  // namespace text
