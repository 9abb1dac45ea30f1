// Opening fonts with the two engines and the program-wide font cache.
#include "text/font_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "base/error_codes.h"
#include "framework/error_report.h"
#include "io/stream.h"
#include "io/virtual_names.h"
#include "text/embedded_fonts.h"
#include "text/font_list.h"
#include "text/font_metrics.h"

namespace text {
namespace {

// Opens fonts by name and keeps each successfully opened one until releaseFontCache. openFont maps
// the reserved names, checks the request and searches the list; on a miss it calls openInbuilt or
// openNative, and a font the inbuilt engine cannot open is tried natively. Both find the font's
// bytes as a FaceSource, let newFace make a face from them and fill a FontHandle. The list then
// owns that handle, and callers share it through a plain pointer.
struct CachedFont {
    std::string spec;
    int32_t size;
    int32_t engine;
    bool cache;
    std::unique_ptr<FontHandle> font;
};

// Entries may move when the vector grows, but each FontHandle lives on the heap, so pointers
// handed out by openFont remain valid.
std::vector<CachedFont>& fontCache() {
    static std::vector<CachedFont> cache;
    return cache;
}

void (*gStatusSink)(std::string_view) = nullptr;

bool equalNoCase(std::string_view a, std::string_view b) {
    // Lengths are compared first, so std::equal cannot run past b. The casts are needed because
    // tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool endsWithNoCase(std::string_view s, std::string_view end) {
    // Without the length check the subtraction would wrap for a string shorter than the ending.
    return s.size() >= end.size() && equalNoCase(s.substr(s.size() - end.size()), end);
}

// The embedded Vera faces by family name.
std::shared_ptr<FaceSource> veraSource(const std::string& name) {
    static const struct {
        const char* family;
        VeraFace face;
    } kVera[] = {{"Bitstream Vera Sans", VeraFace::Sans},
                 {"Bitstream Vera Serif", VeraFace::Serif},
                 {"Bitstream Vera Sans Mono", VeraFace::Mono}};
    for (const auto& v : kVera) {
        if (!equalNoCase(name, v.family)) continue;
        auto src = std::make_shared<FaceSource>();
        std::span<const uint8_t> bytes = veraFontData(v.face);
        // The key identifies the face for the measurement cache, so it must differ for each
        // embedded face.
        src->key = std::string("embedded:") + v.family;
        src->data = bytes.data();
        src->size = bytes.size();
        return src;
    }
    return nullptr;
}

// Reads a whole font file or applet chunk, capped. ERR_READFILE when it
// cannot be read, ERR_OPENFONT when it is empty or too big.
int32_t readFontFile(const std::string& name, long faceIndex, std::shared_ptr<FaceSource>& out) {
    io::StreamPtr s(io::openStream(name, io::StreamMode::Read));
    if (!s) return ERR_READFILE;
    int64_t length = io::streamLength(s.get());
    // Tested before the buffer is sized, so a huge reported length causes no allocation.
    if (length <= 0 || length > kMaxFontFileBytes) return ERR_OPENFONT;
    auto src = std::make_shared<FaceSource>();
    src->owned.resize(static_cast<size_t>(length));
    if (io::readStream(s.get(), src->owned.data(), length) != length) return ERR_READFILE;
    // The index is part of the key because one file can hold several faces that measure
    // differently.
    src->key = "file:" + name + "#" + std::to_string(faceIndex);
    // Points into this object's own buffer. A copied FaceSource would still point at the
    // original's bytes, which is why sources are passed on by shared_ptr.
    src->data = src->owned.data();
    src->size = src->owned.size();
    src->faceIndex = faceIndex;
    out = std::move(src);
    return ERR_NONE;
}

// FreeType keeps reading from src.data while the face is open, so the bytes must outlive it.
// FontHandle holds the source for this reason, and its destructor closes the face before the
// members go.
FT_Face newFace(const FaceSource& src) {
    FT_Library lib = freeTypeLibrary();
    FT_Face face = nullptr;
    if (!lib || FT_New_Memory_Face(lib, src.data, static_cast<FT_Long>(src.size), src.faceIndex, &face)) return nullptr;
    // Latin-1 codes are Unicode code points; bitmap fonts may only have their own map.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) && face->num_charmaps > 0)
        FT_Set_Charmap(face, face->charmaps[0]);
    return face;
}

std::string faceName(FT_Face face) {
    // FreeType leaves the names null when a font has none, and a std::string must not be built
    // from null.
    std::string family = face->family_name ? face->family_name : "";
    return displayFontName(family, face->style_name ? face->style_name : "");
}

// The native engine's bitmap default: the largest fixed strike not taller
// than the request, else the smallest.
int32_t openTopaz(int32_t size, bool cache, std::unique_ptr<FontHandle>& out) {
    std::span<const BitmapStrike> strikes = fixedBitmapStrikes();
    // Starting with the smallest strike covers requests that none fits: size 7 gets the 8-pixel
    // strike, while size 19 ends at 18.
    const BitmapStrike* pick = &strikes[0];
    for (const BitmapStrike& s : strikes)
        if (s.height <= size) pick = &s;
    auto src = std::make_shared<FaceSource>();
    src->key = "embedded:fixed" + std::to_string(pick->height);
    src->data = pick->data.data();
    src->size = pick->data.size();
    FT_Face face = newFace(*src);
    if (!face) return ERR_OPENFONT;
    auto font = std::make_unique<FontHandle>();
    // From here the handle closes the face, so the error returns below need no cleanup.
    font->face = face;
    if (face->num_fixed_sizes < 1 || FT_Select_Size(face, 0)) return ERR_OPENFONT;
    font->source = src;
    font->name = "topaz";
    font->cache = cache;
    font->kind = EngineKind::Bitmap;
    // The font reports the height of the strike, not the request: asking for 16 gives size and
    // height 15.
    font->size = font->height = pick->height;
    font->pixelSize = pick->height;
    font->baseline = font->unscaledBaseline = static_cast<int32_t>(face->size->metrics.ascender >> 6);
    out = std::move(font);
    return ERR_NONE;
}

// Native engine: a platform font (search path first, then fontconfig) at
// the requested pixel size.
int32_t openNative(const std::string& requested, int32_t size, bool cache, std::unique_ptr<FontHandle>& out) {
    std::string name = requested;
    // Drops the five characters of the ending, so "topaz.font" also reaches the bitmap default
    // below.
    if (endsWithNoCase(name, ".font")) name.resize(name.size() - 5);
    if (equalNoCase(name, "topaz")) return openTopaz(size, cache, out);
    FontListEntry entry;
    if (!findFontFile(name, entry)) return ERR_OPENFONT;
    std::shared_ptr<FaceSource> src;
    // The caller asked for a font name, not a file, so an unreadable file is reported as a font
    // that cannot be opened.
    if (int32_t err = readFontFile(entry.file, entry.faceIndex, src)) return err == ERR_READFILE ? ERR_OPENFONT : err;
    FT_Face face = newFace(*src);
    if (!face) return ERR_OPENFONT;
    auto font = std::make_unique<FontHandle>();
    font->face = face;
    font->source = src;
    font->name = faceName(face);
    font->cache = cache;
    font->size = font->height = size;
    font->hasBoldFace = face->style_flags & FT_STYLE_FLAG_BOLD;
    if (FT_IS_SCALABLE(face)) {
        font->kind = EngineKind::Outline;
        font->antialiasCapable = font->scalable = true;
        // Size 0 passes the check in openFont, but the face is set to at least 1 pixel.
        font->pixelSize = std::max(1, size);
        if (FT_Set_Pixel_Sizes(face, 0, font->pixelSize)) return ERR_OPENFONT;
        font->baseline = referenceBaseline(face, size);
    } else {
        if (face->num_fixed_sizes < 1) return ERR_OPENFONT;
        int pick = 0;
        // Takes the last strike not taller than the request, or the first if none fits: heights
        // 10, 12, 14 and a request for 13 give index 1.
        for (int i = 0; i < face->num_fixed_sizes; ++i)
            if (face->available_sizes[i].height <= size) pick = i;
        if (FT_Select_Size(face, pick)) return ERR_OPENFONT;
        font->kind = EngineKind::Bitmap;
        font->size = font->height = font->pixelSize = face->available_sizes[pick].height;
        font->baseline = static_cast<int32_t>(face->size->metrics.ascender >> 6);
    }
    // setFontScale computes from this value, so it must be taken after the baseline is final.
    font->unscaledBaseline = font->baseline;
    out = std::move(font);
    return ERR_NONE;
}

int32_t openInbuilt(const std::string& name, int32_t size, bool cache, std::unique_ptr<FontHandle>& out) {
    std::shared_ptr<FaceSource> src = veraSource(name);
    if (!src) {
        if (io::isChunkName(name)) {
            if (int32_t err = readFontFile(name, 0, src)) return err;
        } else if (endsWithNoCase(name, ".ttf") || endsWithNoCase(name, ".otf")) {
            // A file that cannot be read is a font that cannot be opened (then tried natively).
            if (readFontFile(name, 0, src)) return ERR_OPENFONT;
        } else {
            FontListEntry entry;
            if (!findFontFile(name, entry)) return ERR_OPENFONT;
            if (int32_t err = readFontFile(entry.file, entry.faceIndex, src)) return err == ERR_READFILE ? ERR_OPENFONT : err;
        }
    }
    return openInbuiltFace(std::move(src), size, cache, out);
}

}  // namespace

int32_t openInbuiltFace(std::shared_ptr<FaceSource> source, int32_t size, bool cache, std::unique_ptr<FontHandle>& out) {
    FT_Face face = newFace(*source);
    if (!face) return ERR_OPENFONT;
    auto font = std::make_unique<FontHandle>();
    font->face = face;  // owned from here on
    font->source = source;
    if (!FT_IS_SCALABLE(face)) return ERR_OPENFONT;
    // The extent acts as glyph height per 100 pixels of face size. With an extent of 116, a
    // request for 20 gives 2000 / 116 = 17 pixels.
    int32_t extent = latin1Extent(face, source->key);
    if (extent <= 0) return ERR_OPENFONT;
    // Pixel size so that the tallest Latin-1 glyph spans the requested size.
    // Taking one pixel less, as once done, leaves every size short by one or
    // two pixels (Vera Sans 20 spans 19) and gives 0 for tiny sizes; at least 1.
    int64_t pixels = int64_t{std::max(size, 1)} * 100 / extent;
    // Tiny requests divide down to 0: size 0 counts as 1, and 100 / 116 is 0, which the clamp
    // raises to 1.
    font->pixelSize = static_cast<int32_t>(std::clamp<int64_t>(pixels, 1, 0xFFFF));
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font->pixelSize))) return ERR_OPENFONT;
    font->name = faceName(face);
    // The line height is the requested size, not the smaller or larger pixel size set on the face.
    font->size = font->height = size;
    font->baseline = font->unscaledBaseline = referenceBaseline(face, size);
    font->kind = EngineKind::Inbuilt;
    font->antialiasCapable = font->scalable = true;
    font->hasBoldFace = face->style_flags & FT_STYLE_FLAG_BOLD;
    font->cache = cache;
    out = std::move(font);
    return ERR_NONE;
}

// Sets out only on success. The result is owned by the cache and shared by callers who ask with
// the same name, size, engine and cache flag, so it must not be deleted.
int32_t openFont(const std::string& specIn, int32_t size, int32_t engine, bool cache, FontHandle*& out) {
    if (gStatusSink) gStatusSink("Opening font " + specIn + "\n");
    std::string name = specIn;
    if (equalNoCase(specIn, kBitmapDefault)) {
        name = "topaz";
    } else if (equalNoCase(specIn, kTrueTypeDefault) || equalNoCase(specIn, kSansDefault)) {
        name = "Bitstream Vera Sans", engine = FONTENGINE_INBUILT;
    } else if (equalNoCase(specIn, kSerifDefault)) {
        name = "Bitstream Vera Serif", engine = FONTENGINE_INBUILT;
    } else if (equalNoCase(specIn, kMonoDefault)) {
        name = "Bitstream Vera Sans Mono", engine = FONTENGINE_INBUILT;
    }
    // Done before the search, so that every engine number other than the inbuilt one finds the
    // same native entry.
    if (engine != FONTENGINE_INBUILT) engine = FONTENGINE_NATIVE;
    // Glyph bitmaps grow with the square of the size; nothing beyond this is drawn.
    if (size < 0 || size > kMaxFontSize) {
        fw::setErrorText("Cannot open font " + io::displayNameOf(name) + " with size " + std::to_string(size) + "!");
        return ERR_OPENFONT;
    }
    if (engine == FONTENGINE_NATIVE && !io::isChunkName(name) && name.find('/') != std::string::npos)
        return ERR_FONTPATH;
    for (CachedFont& c : fontCache()) {
        // Compares the name as given, not the mapped one, so a reserved name and the family behind
        // it have separate entries.
        if (c.size == size && c.engine == engine && c.cache == cache && equalNoCase(c.spec, specIn)) {
            // An earlier user may have scaled the shared handle; a reopened font starts at scale 1
            // again.
            setFontScale(*c.font, 1.0, 1.0);
            out = c.font.get();
            return ERR_NONE;
        }
    }
    std::unique_ptr<FontHandle> font;
    int32_t err;
    if (engine == FONTENGINE_INBUILT) {
        err = openInbuilt(name, size, cache, font);
        // One more try with the platform's fonts under the same name.
        if (err == ERR_OPENFONT) err = openNative(name, size, cache, font);
    } else if (io::isChunkName(name)) {
        // Chunks go through the inbuilt loader even for the native engine, since openNative only
        // looks names up in the font list. The entry is still stored as native.
        err = openInbuilt(name, size, cache, font);
    } else {
        err = openNative(name, size, cache, font);
    }
    // A read error carries just the name as its text, unlike the other failures below.
    if (err == ERR_READFILE) {
        fw::setErrorText(io::displayNameOf(name));
        return err;
    }
    if (err || !font) {
        fw::setErrorText("Cannot open font " + io::displayNameOf(name) + " with size " + std::to_string(size) + "!");
        return ERR_OPENFONT;
    }
    // Taken before the move empties font; the handle itself keeps its address.
    out = font.get();
    fontCache().push_back({specIn, size, engine, cache, std::move(font)});
    return ERR_NONE;
}

void setFontStatusSink(void (*sink)(std::string_view)) { gStatusSink = sink; }

// The callback must not open fonts, because an added entry can reallocate the list during the
// loop.
void forEachCachedFont(const std::function<void(FontHandle&)>& fn) {
    for (CachedFont& c : fontCache()) fn(*c.font);
}

// Finds the entry by address, not by name. For a font that is not in the list, null included, it
// returns false and leaves out unchanged.
bool fontSpecOf(const FontHandle* font, FontSpec& out) {
    for (const CachedFont& c : fontCache()) {
        if (c.font.get() != font) continue;
        out = {c.spec, c.size, c.engine, c.cache};
        return true;
    }
    return false;
}

// The order matters: clearing the list closes the faces, which needs the library that goes last.
// Pointers from openFont are invalid afterwards.
void releaseFontCache() {
    fontCache().clear();
    clearFaceMeasurements();
    releasePlatformFonts();
    releaseFontEngines();
}

}  // namespace text
