// The font commands: opening, selecting and closing fonts, the glyph caches,
// the search path, the font list and kerning.
#include <string>

#include "base/error_codes.h"
#include "framework/args.h"
#include "framework/error_report.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "io/virtual_names.h"
#include "text/font_cache.h"
#include "text/font_list.h"
#include "text/text_handlers.h"
#include "text/text_object.h"
#include "text/text_output.h"
#include "text/utf8.h"

namespace text {
namespace {

// Name, size and the options table at index; raises what opening reports.
FontHandle& openFromArgs(VmState* L, int index) {
    std::string name = fw::checkString(L, index);
    int32_t size = fw::checkInteger(L, index + 1);
    int32_t engine = FONTENGINE_NATIVE;
    bool cache = true;
    // An absent or nil options table keeps the values set above: the native engine, with caching
    // on.
    if (fw::hasArg(L, index + 2) && vm::vmType(L, index + 2) != vm::VT_NIL) {
        fw::checkTable(L, index + 2);
        fw::getIntField(L, index + 2, "engine", engine);
        fw::getBoolField(L, index + 2, "cache", cache);
    }
    // A font linked into the applet becomes its virtual file.
    name = io::resolveLinkedFontName(name);
    FontHandle* font = nullptr;
    int32_t err = openFont(name, size, engine, cache, font);
    // The return below relies on this raise not coming back, since a failed open may leave font
    // null.
    if (err) fw::raiseErrorText(L, err, fw::errorText());
    return *font;
}

// The attributes keep a bare pointer, which holds because cached fonts stay at one address until
// releaseFontCache. The style goes back to normal, so one set for the previous font does not carry
// over.
void makeCurrent(FontHandle& font) {
    textSettings().attributes.font = &font;
    textSettings().attributes.style = STYLE_NORMAL;
}

FontObject& checkFontObject(VmState* L, int index) {
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    // An id or a handle is accepted, and a failed search tells them apart: a handle raises
    // ERR_FINDARRAY, an id raises ERR_FINDFONT2 with its number.
    if (fw::ObjectHeader* h = fw::findInList(fontObjectList(), ref)) return *asFontObject(h);
    if (ref.handle) fw::raiseError(L, ERR_FINDARRAY);
    fw::raiseErrorNumber(L, ERR_FINDFONT2, ref.id);
}

}  // namespace

// The resolver captures L, so it must not outlive that state. Unknown names and text constants
// give false and leave value alone.
ConstantResolver scriptConstants(VmState* L) {
    return [L](std::string_view name, double& value) {
        fw::ConstantLookup c;
        if (!fw::lookupConstant(L, name, c) || c.isText) return false;
        value = c.number;
        return true;
    };
}

FontHandle& checkCurrentFont(VmState* L) {
    // This is a reference into the settings, so openFont fills in the current font directly. On
    // failure it is set back to null and the next call tries again.
    FontHandle*& font = textSettings().attributes.font;
    if (!font && openFont(kBitmapDefault, 8, FONTENGINE_NATIVE, true, font) != ERR_NONE) {
        font = nullptr;
        fw::raiseError(L, ERR_DEFFONT);
    }
    return *font;
}

int cmdSetFont(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    makeCurrent(openFromArgs(L, 1));
    return 0;
}

int cmdOpenFont(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    // The new font is opened before an old object with the same id is freed, so a failed open
    // raises while the old object still exists.
    FontHandle& font = openFromArgs(L, 2);
    if (!id.isNil)
        if (fw::ObjectHeader* old = fw::findById(fontObjectList(), id.id)) freeFontObject(L, asFontObject(old));
    auto* object = new FontObject;
    object->font = &font;
    fw::linkNewObject(fontObjectList(), &object->header, fw::OT_FONT, id);
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, fw::objectHandle(&object->header));
    return 1;
}

int cmdUseFont(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    makeCurrent(*checkFontObject(L, 1).font);
    return 0;
}

int cmdCloseFont(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    freeFontObject(L, &checkFontObject(L, 1));
    return 0;
}

int cmdFreeGlyphCache(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // The number 0 stands for the whole cache and is not looked up as an id.
    if (vm::vmType(L, 1) == vm::VT_NUMBER && fw::checkInteger(L, 1) == 0) {
        forEachCachedFont([](FontHandle& f) { freeGlyphCaches(f); });
        return 0;
    }
    freeGlyphCaches(*checkFontObject(L, 1).font);
    return 0;
}

int cmdAddFontPath(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    return addFontPath(fw::checkString(L, 1));
}

int cmdGetAvailableFonts(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    std::vector<FontListEntry> fonts = scanAvailableFonts();
    vm::vmNewTable(L);
    int n = 0;
    for (const FontListEntry& e : fonts) {
        vm::vmNewTable(L);
        fw::setStringField(L, "name", e.name);
        fw::setStringField(L, "family", e.family);
        fw::setIntField(L, "bitmap", e.bitmap ? 1 : 0);
        fw::setIntField(L, "weight", e.weight);
        fw::setIntField(L, "slant", e.slant);
        // The key goes on the stack before its table, so that vmRawSet finds the pair on top and
        // the font's entry at -3.
        vm::vmPushString(L, "sizes");
        vm::vmNewTable(L);
        for (size_t k = 0; k < e.sizes.size(); ++k) {
            vm::vmPushNumber(L, e.sizes[k]);
            // Sizes are numbered from 0, while the fonts in the outer list are numbered from 1.
            vm::vmRawSetIndex(L, -2, static_cast<int>(k));
        }
        vm::vmRawSet(L, -3);
        vm::vmRawSetIndex(L, -2, ++n);
    }
    return 1;
}

int cmdGetKerningPair(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    std::string pair = std::string(fw::checkStringView(L, 1));
    std::string_view second = fw::checkStringView(L, 2);
    int32_t encoding = fw::optInteger(L, 3, ENCODING_ISO8859_1);
    if (encoding != ENCODING_ISO8859_1 && encoding != ENCODING_UTF8) return ERR_WRONGUSAGE;
    FontHandle& font = checkCurrentFont(L);
    int32_t kerning = 0;
    // Both strings must hold something: "AV" with an empty second string would otherwise decode to
    // two characters and pass as a pair. "AB" with "V" gives three and so a kerning of 0.
    if (!pair.empty() && !second.empty()) {
        pair += second;
        std::vector<uint32_t> chars;
        decodeText(pair, encoding, chars);
        if (chars.size() == 2) kerning = fontKerning(font, chars[0], chars[1]);
    }
    vm::vmPushNumber(L, kerning);
    return 1;
}

}  // namespace text
