// The program-wide cache of opened fonts and the opening of fonts by
// specification with either engine.
//
// Invariant: a font, once opened, stays in the cache (and at the same
// address) until releaseFontCache; font objects and the text attributes
// point into it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "text/font.h"

namespace text {

// Reserved specifications (the string values of the script constants).
inline constexpr const char* kBitmapDefault = ":::default_bitmap";
inline constexpr const char* kTrueTypeDefault = ":::default_truetype";
inline constexpr const char* kSansDefault = ":::default_sans";
inline constexpr const char* kSerifDefault = ":::default_serif";
inline constexpr const char* kMonoDefault = ":::default_mono";

// Opens (or finds in the cache) a font. Errors: ERR_FONTPATH, ERR_OPENFONT
// (the error text holds the whole message), ERR_READFILE, ERR_MEM.
int32_t openFont(const std::string& spec, int32_t size, int32_t engine, bool cache, FontHandle*& out);

// Where "Opening font %s" goes (the start-up status sink); none by default.
void setFontStatusSink(void (*sink)(std::string_view line));

// What a cached font was opened with (text layers open it again at another
// size or with another engine); false for a font not in the cache.
struct FontSpec {
    std::string spec;
    int32_t size = 0;
    int32_t engine = FONTENGINE_NATIVE;
    bool cache = true;
};
bool fontSpecOf(const FontHandle* font, FontSpec& out);

void forEachCachedFont(const std::function<void(FontHandle&)>& fn);
// Closes every font and the engines (at the end of the program).
void releaseFontCache();

// Largest pixel size a font is opened with.
inline constexpr int32_t kMaxFontSize = 2048;

// Largest font file read into memory (fonts inside applets and font files).
inline constexpr int64_t kMaxFontFileBytes = 64 << 20;

// Opens a face from bytes with the inbuilt engine's sizing (also the entry of
// the font fuzzer). ERR_OPENFONT when the face is refused.
int32_t openInbuiltFace(std::shared_ptr<FaceSource> source, int32_t size, bool cache, std::unique_ptr<FontHandle>& out);

}  // namespace text
