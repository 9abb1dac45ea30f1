// The font search path, the list of available fonts (search path, the
// platform's fonts through fontconfig, the "Fonts" directory) and the lookup
// of a font file by name or family.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FT_FaceRec_;

namespace text {

struct FontListEntry {
    std::string name;     // family, plus style unless plain
    std::string family;
    bool bitmap = false;
    int32_t weight = 80;  // fontconfig scale (FONTWEIGHT_...)
    int32_t slant = 0;    // FONTSLANT_...
    std::vector<uint8_t> sizes;  // bitmap fonts: the pixel sizes
    std::string file;
    long faceIndex = 0;
    bool fromSearchPath = false;
};

// Appends a directory as its full path; a directory already listed is
// ignored. ERR_LOCK2 (with the name as error text) when it is no directory.
int32_t addFontPath(const std::string& directory);
const std::vector<std::string>& fontSearchPath();
// Ends the use of fontconfig (at the end of the program).
void releasePlatformFonts();
void clearFontSearchPath();

// Builds the list anew: every face of the search path's font files, then
// the platform's fonts, then the "Fonts" directory of the working directory.
// A face with a plain style is listed under its family alone as well.
std::vector<FontListEntry> scanAvailableFonts();

// The entry whose name or family equals name (without case), search-path
// entries first, preferring a plain style. The list used here is kept until
// the search path changes.
bool findFontFile(const std::string& name, FontListEntry& out);

// Whether a style name is one of the plain ones ("regular", "plain", ...).
bool isPlainStyle(const std::string& style);
// "Family Style", or the family alone for a plain style.
std::string displayFontName(const std::string& family, const std::string& style);

// Weight and slant on the fontconfig scale from a face's own data (OS/2
// weight class, style flags and style name).
int32_t faceWeight(FT_FaceRec_* face);
int32_t faceSlant(FT_FaceRec_* face);

}  // namespace text
