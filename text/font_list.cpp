// The font search path, the available-font scan and font lookup by name.
#include "text/font_list.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/error_codes.h"
#include "framework/error_report.h"
#include "io/virtual_names.h"
#include "text/font.h"

namespace text {
namespace {

namespace fs = std::filesystem;

// Full paths without duplicates, in the order they were added; that order decides which of two
// equal names a lookup finds first.
std::vector<std::string> gSearchPath;
bool gFontconfigUp = false;
std::optional<std::vector<FontListEntry>> gLookupList;  // kept for findFontFile

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool containsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
        if (equalNoCase(text.substr(i, word.size()), word)) return true;
    return false;
}

bool hasFontEnding(const std::string& file) {
    static const char* kEndings[] = {".ttf", ".otf", ".ttc", ".dfont", ".pcf", ".pcf.gz", ".bdf", ".otb"};
    for (const char* e : kEndings) {
        std::string_view end(e);
        // The strict comparison asks for at least one character before the ending. Since the tail
        // of the path is compared, ".pcf.gz" has to be listed as a whole.
        if (file.size() > end.size() && equalNoCase(std::string_view(file).substr(file.size() - end.size()), end))
            return true;
    }
    return false;
}

// Every face of one file, read with FreeType.
void scanFile(const std::string& path, bool fromSearchPath, std::vector<FontListEntry>& list) {
    FT_Library lib = freeTypeLibrary();
    FT_Face face = nullptr;
    // Index -1 makes FreeType open the file just to report how many faces it holds; that face is
    // closed again before the real ones are loaded.
    if (!lib || FT_New_Face(lib, path.c_str(), -1, &face)) return;
    long count = std::min<long>(face->num_faces, 256);
    FT_Done_Face(face);
    for (long i = 0; i < count; ++i) {
        if (FT_New_Face(lib, path.c_str(), i, &face)) continue;
        if (face->family_name) {
            std::string family = face->family_name;
            std::string style = face->style_name ? face->style_name : "";
            FontListEntry e;
            e.family = family;
            e.name = displayFontName(family, style);
            e.bitmap = !FT_IS_SCALABLE(face);
            e.weight = faceWeight(face);
            e.slant = faceSlant(face);
            // Sizes are stored as bytes, so a strike 300 pixels high is listed as 255.
            for (int k = 0; k < face->num_fixed_sizes && k < 256; ++k)
                e.sizes.push_back(static_cast<uint8_t>(std::clamp<int>(face->available_sizes[k].height, 0, 255)));
            e.file = path;
            e.faceIndex = i;
            e.fromSearchPath = fromSearchPath;
            list.push_back(e);
            if (isPlainStyle(style) && e.name != family) {
                e.name = family;
                list.push_back(e);
            }
        }
        FT_Done_Face(face);
    }
}

void scanDirectory(const std::string& dir, bool fromSearchPath, std::vector<FontListEntry>& list) {
    // A missing directory sets ec and so adds nothing, without an exception. Subdirectories are
    // not entered.
    std::error_code ec;
    std::vector<std::string> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string path = it->path().string();
        if (it->is_regular_file(ec) && hasFontEnding(path)) files.push_back(path);
    }
    // Directory order is unspecified; sorting makes the listing repeatable, and with it the first
    // match of findFontFile.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) scanFile(f, fromSearchPath, list);
}

// The platform's fonts as fontconfig lists them.
void scanPlatformFonts(std::vector<FontListEntry>& list) {
    // Without fontconfig the platform's fonts are left out and the scan goes on with the rest.
    if (!FcInit()) return;
    gFontconfigUp = true;
    // An empty pattern matches every font; the object set names the properties to be returned.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                            FC_OUTLINE, FC_PIXEL_SIZE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::vector<FontListEntry> found;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8 *family = nullptr, *style = nullptr, *file = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch ||
            FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetString(p, FC_STYLE, 0, &style);
        // These values stand when fontconfig lacks the property, since a failed get leaves its
        // variable untouched.
        int index = 0, weight = 80, slant = 0;
        FcBool outline = FcTrue;
        double pixels = 0;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        FcPatternGetBool(p, FC_OUTLINE, 0, &outline);
        std::string styleText = style ? reinterpret_cast<const char*>(style) : "";
        FontListEntry e;
        // The strings belong to the font set, so they are copied into the entry before
        // FcFontSetDestroy frees them.
        e.family = reinterpret_cast<const char*>(family);
        e.name = displayFontName(e.family, styleText);
        e.bitmap = !outline;
        e.weight = weight;
        e.slant = slant;
        for (int k = 0; FcPatternGetDouble(p, FC_PIXEL_SIZE, k, &pixels) == FcResultMatch && k < 256; ++k)
            e.sizes.push_back(static_cast<uint8_t>(std::clamp(pixels, 0.0, 255.0)));
        e.file = reinterpret_cast<const char*>(file);
        e.faceIndex = index & 0xFFFF;  // the upper bits name a variation instance
        found.push_back(e);
        if (isPlainStyle(styleText) && e.name != e.family) {
            e.name = e.family;
            found.push_back(e);
        }
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // fontconfig lists in no fixed order; sort so that listings repeat.
    std::stable_sort(found.begin(), found.end(), [](const FontListEntry& a, const FontListEntry& b) {
        return a.name != b.name ? a.name < b.name : a.file < b.file;
    });
    list.insert(list.end(), found.begin(), found.end());
}

}  // namespace

int32_t addFontPath(const std::string& directory) {
    std::error_code ec;
    // The path is made absolute so that a later change of working directory does not move it.
    // "Fonts" in scanAvailableFonts stays relative and is resolved at each scan.
    fs::path path = fs::absolute(io::normalizePath(directory), ec);
    if (ec || !fs::is_directory(path, ec)) {
        fw::setErrorText(directory);
        return ERR_LOCK2;
    }
    std::string full = path.lexically_normal().string();
    // lexically_normal keeps a trailing slash, so "/a/b/" is cut to "/a/b" and both forms count as
    // one directory. The length test keeps the root "/" whole.
    if (full.size() > 1 && full.back() == '/') full.pop_back();
    if (std::find(gSearchPath.begin(), gSearchPath.end(), full) == gSearchPath.end()) gSearchPath.push_back(full);
    // Dropped even when the directory was already listed, so adding it again makes the next lookup
    // rescan.
    gLookupList.reset();
    return ERR_NONE;
}

const std::vector<std::string>& fontSearchPath() { return gSearchPath; }

// FcFini runs only if a scan has started fontconfig. Clearing the flag makes a second call skip
// it.
void releasePlatformFonts() {
    gLookupList.reset();
    if (gFontconfigUp) FcFini();
    gFontconfigUp = false;
}

void clearFontSearchPath() {
    gSearchPath.clear();
    gLookupList.reset();
}

std::vector<FontListEntry> scanAvailableFonts() {
    std::vector<FontListEntry> list;
    for (const std::string& dir : gSearchPath) scanDirectory(dir, true, list);
    scanPlatformFonts(list);
    scanDirectory("Fonts", false, list);
    return list;
}

// An exact name returns at once, while the first family match is held back until the whole list
// has been seen. For "DejaVu Sans" a Bold face listed earlier matches by family, but the Book
// face, whose name is the family alone, still wins. An exact name among the platform's fonts thus
// also beats a family match from the search path. When nothing matches, out is left unchanged.
bool findFontFile(const std::string& name, FontListEntry& out) {
    if (!gLookupList) gLookupList = scanAvailableFonts();
    const FontListEntry* best = nullptr;
    for (const FontListEntry& e : *gLookupList) {
        bool byName = equalNoCase(e.name, name);
        if (!byName && !equalNoCase(e.family, name)) continue;
        // An exact name beats a family match; the first of each kind wins.
        if (byName) {
            out = e;
            return true;
        }
        if (!best) best = &e;
    }
    if (!best) return false;
    out = *best;
    return true;
}

bool isPlainStyle(const std::string& style) {
    static const char* kPlain[] = {"regular", "plain", "normal", "book", "roman"};
    for (const char* p : kPlain)
        if (equalNoCase(style, p)) return true;
    return false;
}

std::string displayFontName(const std::string& family, const std::string& style) {
    if (style.empty() || isPlainStyle(style)) return family;
    return family + " " + style;
}

int32_t faceWeight(FT_Face face) {
    // OpenType weight classes against the fontconfig scale, interpolated
    // between the named points.
    static const int kPoints[][2] = {{100, 0},   {200, 40},  {300, 50},  {350, 55},  {380, 75},  {400, 80},
                                     {500, 100}, {600, 180}, {700, 200}, {800, 205}, {900, 210}, {1000, 215}};
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType gives no OS/2 table for formats without one, and version 0xFFFF marks a table that
    // was absent from the font; both fall through to the style name.
    if (os2 && os2->version != 0xFFFF && os2->usWeightClass > 0) {
        int w = os2->usWeightClass;
        if (w < 10) w *= 100;  // some old fonts give 1..9
        w = std::clamp(w, 100, 1000);
        for (size_t i = 1; i < std::size(kPoints); ++i) {
            // The first point not below w closes the segment. For 450 that is 500, so the result
            // is 80 + 50 * 20 / 100 = 90. After the clamp every w lies in some segment, so the
            // loop returns.
            if (w > kPoints[i][0]) continue;
            int x0 = kPoints[i - 1][0], y0 = kPoints[i - 1][1], x1 = kPoints[i][0], y1 = kPoints[i][1];
            return y0 + (w - x0) * (y1 - y0) / (x1 - x0);
        }
    }
    std::string style = face->style_name ? face->style_name : "";
    // Any style containing the word counts as bold, "Semibold" included.
    if (containsNoCase(style, "bold")) return 200;
    return (face->style_flags & FT_STYLE_FLAG_BOLD) ? 200 : 80;
}

int32_t faceSlant(FT_Face face) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Bit 0x200 means oblique from table version 4 on. Oblique is tested before italic, by bit and
    // by name, because such a face may carry the italic bit too: "Bold Oblique" gives 110 even
    // then.
    if (os2 && os2->version != 0xFFFF && os2->version >= 4 && (os2->fsSelection & 0x200)) return 110;
    std::string style = face->style_name ? face->style_name : "";
    if (containsNoCase(style, "oblique")) return 110;
    if (containsNoCase(style, "italic")) return 100;
    if (os2 && os2->version != 0xFFFF && (os2->fsSelection & 1)) return 100;
    return (face->style_flags & FT_STYLE_FLAG_ITALIC) ? 100 : 0;
}

}  // namespace text
