// An opened font: its measurements, its FreeType face and its glyph caches;
// glyph retrieval, scaling and kerning.
//
// Both engines render through FreeType: the inbuilt engine sizes a face so
// that the tallest Latin-1 glyph spans the requested size; the native engine
// takes the platform's font (fontconfig) at the requested pixel size, or a
// bitmap strike. Glyphs always come out as 8-bit coverage (0 or 255 for
// monochrome) in buffers of our own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace text {

enum FontEngine : int32_t { FONTENGINE_NATIVE = 0, FONTENGINE_INBUILT = 4 };
enum class EngineKind { Bitmap, Outline, Inbuilt };

// Style bits (the script constants).
enum StyleBits : uint32_t {
    STYLE_NORMAL = 1, STYLE_BOLD = 2, STYLE_ITALIC = 4, STYLE_UNDERLINED = 8, STYLE_ANTIALIAS = 16,
    STYLE_SHADOW = 32, STYLE_EDGE = 64,
};

// A fuzzed font may ask for absurd glyph sizes; glyphs whose bitmap would
// exceed this many pixels are not rendered (FreeType allocates the bitmap).
inline constexpr int64_t kMaxGlyphPixels = int64_t{1} << 22;

// A rendered glyph: coverage rows (width bytes each), the offset of its top
// left pixel from the pen position on the baseline (left, -top), and the
// pen advance in pixels.
struct Glyph {
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t advance = 0;
    std::vector<uint8_t> coverage;
};

// Rendered glyphs of one render mode: a table for codes 0..255 and a map for
// the rest. Only plain glyphs are kept (synthetic bold/italic bypass it).
struct GlyphCache {
    std::array<std::unique_ptr<Glyph>, 256> latin1;
    std::unordered_map<uint32_t, std::unique_ptr<Glyph>> beyond;
    void clear();
};

// The bytes a face reads from: embedded data (not owned) or a copy we keep.
struct FaceSource {
    std::string key;                 // identifies the face for the measurement cache
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<uint8_t> owned;      // when the bytes were read from a file
    long faceIndex = 0;
};

struct FontHandle {
    std::string name;       // family, plus the style unless it is a plain one
    int32_t size = 0;       // requested pixel size
    int32_t height = 0;     // line height: size * scale y, rounded up
    int32_t baseline = 0;   // from the top of a line
    int32_t unscaledBaseline = 0;
    EngineKind kind = EngineKind::Inbuilt;
    bool antialiasCapable = false;
    bool scalable = false;
    bool hasBoldFace = false;  // false: bold is synthetic
    double scaleX = 1.0, scaleY = 1.0;
    bool cache = true;
    int32_t pixelSize = 0;     // the size set on the face
    std::shared_ptr<FaceSource> source;
    FT_FaceRec_* face = nullptr;
    GlyphCache antialiased;
    GlyphCache monochrome;

    FontHandle() = default;
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;
    ~FontHandle();
};

// The glyph of a character with style bits (BOLD, ITALIC, ANTIALIAS count),
// from the cache or rendered now. Null when the face cannot render it; a
// character without a glyph gets the face's missing-glyph shape.
const Glyph* getGlyph(FontHandle& font, uint32_t code, uint32_t style);

// Changes the scale factors; the same factors as before do nothing.
void setFontScale(FontHandle& font, double sx, double sy);

// Kerning of exactly two characters in pixels (0 otherwise or without data).
int32_t fontKerning(FontHandle& font, uint32_t first, uint32_t second);

void freeGlyphCaches(FontHandle& font);

// The FreeType library, created on first use and kept until releaseFontEngines.
FT_LibraryRec_* freeTypeLibrary();
void releaseFontEngines();

}  // namespace text
