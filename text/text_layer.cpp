// PRINT, TEXTOUT and TEXTOBJECT layers keep their text with its attributes
// and layout; their style keys (text, font, size, style, colour, alignment,
// wrap width, margins, cursor, tabs, encoding and the text's shadow) lay it
// out and draw it again.
#include "text/text_layer.h"

#include <algorithm>
#include <memory>

#include "base/error_codes.h"
#include "display/layer_content.h"
#include "display/layer_handlers.h"
#include "framework/args.h"
#include "framework/error_report.h"
#include "io/virtual_names.h"
#include "text/font_cache.h"
#include "text/render.h"
#include "text/text_handlers.h"
#include "text/text_object.h"
#include "text/text_ops.h"
#include "text/text_output.h"
#include "text/utf8.h"

namespace text {

// Draws a text layer from its stored parameters and lets scripts read and change them.
// layoutTextLayer builds a TextRequest and renders it, renderTextLayer places the image and
// transforms that of a text object, and textLayerPlanes turns it into bitmap and alpha. Two
// callbacks are registered for the three layer types: pushTextKeys reports the parameters, and
// readTextKeys edits a copy, draws it and hands both back. The layer's current parameters are not
// edited in place, so a refused key or a failed drawing leaves them unchanged.
int32_t layoutTextLayer(const TextLayerParams& p, const ConstantResolver& constants, TextLayout& layout,
                        TextImage& image, int32_t& blockX, int32_t& blockY) {
    TextRequest r;
    r.bytes = p.bytes;
    r.encoding = p.encoding;
    r.tags = p.tags;
    r.base = &p.attributes;
    r.layout.align = p.align;
    r.layout.wrap = p.wrap;
    r.layout.wrapTable = p.wrapTable;
    // Tab stops count from the left margin.
    for (int32_t stop : p.tabs) r.layout.tabs.push_back(stop - p.leftMargin);
    blockX = p.blockX, blockY = p.blockY;
    if (p.print) {
        // Layout coordinates count from the left margin, so a cursor at 50 with a margin of 10
        // starts the first line at 40.
        r.layout.startX = p.cursorX - p.leftMargin;
        // Both margins are inclusive: 10 and 109 give a width of 100. This replaces p.wrap, and
        // the lower bound of 1 keeps reversed margins from giving a zero or negative width.
        r.layout.wrap = std::max(1, p.rightMargin - p.leftMargin + 1);
        // The block sits at the margin, not the cursor, because startX already holds the first
        // line's indent.
        blockX = p.leftMargin, blockY = p.cursorY;
    }
    StyledText styled;
    if (int32_t err = prepareText(r, constants, styled, layout)) return err;
    return renderText(styled, layout, image);
}

namespace {

// A new picture of a text object keeps the object's scale factors and angle.
int32_t transformObjectPicture(const TextLayerParams& p, TextImage& image) {
    // Zero for both means no scaling, leaving just the angle.
    int32_t w = 0, h = 0;
    if (p.scaledWidth > 0 && p.baseWidth > 0 && p.baseHeight > 0) {
        // Scales by the old ratio: an object of base width 100 shown at 200 makes a new image 150
        // wide 300 wide. The product is taken in 64 bits, and the result stays within 1 to 65536.
        w = static_cast<int32_t>(std::clamp<int64_t>(int64_t{p.scaledWidth} * image.width / p.baseWidth, 1, 65536));
        h = static_cast<int32_t>(std::clamp<int64_t>(int64_t{p.scaledHeight} * image.height / p.baseHeight, 1, 65536));
    }
    TextImage shown;
    if (int32_t err = transformAsObject(image, w, h, p.angle, shown)) return err;
    // An empty result leaves the untransformed image in place.
    if (shown.width > 0) image = std::move(shown);
    return ERR_NONE;
}

}  // namespace

int32_t renderTextLayer(const TextLayerParams& p, const ConstantResolver& constants, gfx::PixelFormat format,
                        gfx::ShapeImage& out) {
    TextLayout layout;
    TextImage image;
    int32_t blockX, blockY;
    if (int32_t err = layoutTextLayer(p, constants, layout, image, blockX, blockY)) return err;
    // Clears what the caller passed in, including params, so params must be set after this
    // function returns. A layout error returns earlier and leaves out untouched.
    out = gfx::ShapeImage{};
    out.type = p.print ? disp::LT_PRINT : disp::LT_TEXTOUT;
    // The image's origin is the block's corner inside the picture: a block at 100 with originX 3
    // puts the picture at 97. Limiting to half the int32 range leaves room for later offsets.
    out.x = static_cast<int32_t>(std::clamp<int64_t>(int64_t{blockX} - image.originX, INT32_MIN / 2, INT32_MAX / 2));
    out.y = static_cast<int32_t>(std::clamp<int64_t>(int64_t{blockY} - image.originY, INT32_MIN / 2, INT32_MAX / 2));
    if (p.object) {
        out.type = disp::LT_TEXTOBJECT;
        // A text object's position is already its picture's corner, so the origin is not
        // subtracted.
        out.x = blockX, out.y = blockY;
        if (int32_t err = transformObjectPicture(p, image)) return err;
    }
    return textLayerPlanes(image, format, out);
}

int32_t textLayerPlanes(const TextImage& image, gfx::PixelFormat format, gfx::ShapeImage& out) {
    if (image.width > 0 && image.height > 0) return textImagePlanes(image, format, out);
    out.bitmap = gfx::AllocBitmap(1, 1, format);
    out.alpha = gfx::AllocAlphaChannel(1, 1, true);
    // Either plane may fail to allocate, so both are tested.
    return out.bitmap && out.alpha ? ERR_NONE : ERR_MEM;
}

namespace {

// The cast is unchecked: it holds only for layers whose content is a TextLayerParams, which is why
// the callbacks are registered for text layer types alone.
const TextLayerParams& paramsOf(const disp::Layer& l) { return static_cast<const TextLayerParams&>(*l.content); }

// Expects the table being filled on top of the stack. Entries are numbered from 0, as readTabs
// reads them.
void pushTabs(VmState* L, const std::vector<int32_t>& tabs) {
    vm::vmPushString(L, "tabs");
    vm::vmNewTable(L);
    for (size_t k = 0; k < tabs.size(); ++k) {
        vm::vmPushNumber(L, tabs[k]);
        vm::vmRawSetIndex(L, -2, static_cast<int64_t>(k));
    }
    vm::vmSetTable(L, -3);
}

void pushTextKeys(VmState* L, const disp::Layer& l) {
    const TextLayerParams& p = paramsOf(l);
    const TextAttributes& a = p.attributes;
    fw::setStringField(L, "text", p.bytes);
    FontSpec spec;
    // A font without a known spec, or none at all, leaves out these three keys; fontsize is still
    // reported.
    if (fontSpecOf(a.font, spec)) {
        fw::setStringField(L, "font", spec.spec);
        fw::setIntField(L, "fontengine", spec.engine);
        fw::setIntField(L, "fontcache", spec.cache);
    }
    fw::setIntField(L, "fontsize", a.font ? a.font->size : 0);
    fw::setIntField(L, "fontstyle", a.style);
    fw::setIntField(L, "encoding", p.encoding);
    fw::setIntField(L, "color", a.color);
    fw::setIntField(L, "align", p.align);
    // Print wraps at its margins; TextOut and text objects at their width.
    if (!p.print) fw::setIntField(L, "wordwrap", p.wrap);
    if (!p.object) {
        fw::setIntField(L, "leftmargin", p.leftMargin);
        fw::setIntField(L, "rightmargin", p.rightMargin);
        pushTabs(L, p.tabs);
    }
    if (p.print) {
        // Where the text began, as the layer shows it now.
        fw::setIntField(L, "cursorx", int64_t{p.cursorX} + disp::movedX(l));
        // readLayout subtracts the same move, so a value read and written back changes nothing: a
        // stored 40 moved by 15 reads as 55 and is stored as 40 again. The sum is 64-bit to avoid
        // overflow.
        fw::setIntField(L, "cursory", int64_t{p.cursorY} + disp::movedY(l));
    }
    fw::setIntField(L, "shadowcolor", a.shadowColor);
    fw::setIntField(L, "shadowdir", a.shadowDirection);
    fw::setIntField(L, "shadowsize", a.shadowSize);
}

// The font keys: a new name, size, engine or cache flag opens the font
// again as SetFont would.
bool readFont(VmState* L, int t, TextAttributes& a) {
    FontSpec spec;
    // The spec starts from the current font, so a single key changes only its own part. When no
    // spec is known, the default bitmap font stands in, at the current size or 8.
    if (!fontSpecOf(a.font, spec)) spec = FontSpec{kBitmapDefault, a.font ? a.font->size : 8, FONTENGINE_NATIVE, true};
    bool any = fw::getStringField(L, t, "font", false, spec.spec);
    if (fw::getIntField(L, t, "fontsize", spec.size)) any = true;
    if (fw::getIntField(L, t, "fontengine", spec.engine)) any = true;
    if (fw::getBoolField(L, t, "fontcache", spec.cache)) any = true;
    // Without a font key nothing is opened and the present handle stays.
    if (!any) return false;
    FontHandle* font = nullptr;
    if (int32_t err = openFont(io::resolveLinkedFontName(spec.spec), spec.size, spec.engine, spec.cache, font))
        fw::raiseErrorText(L, err, fw::errorText());
    a.font = font;
    return true;
}

bool readStyle(VmState* L, int t, TextAttributes& a) {
    constexpr uint32_t kStyleBits = STYLE_NORMAL | STYLE_BOLD | STYLE_ITALIC | STYLE_UNDERLINED | STYLE_ANTIALIAS |
                                    STYLE_SHADOW | STYLE_EDGE;
    bool any = false;
    int32_t v;
    if (fw::getIntField(L, t, "fontstyle", v)) {
        if (uint32_t(v) & ~kStyleBits) fw::raiseError(L, ERR_WRONGUSAGE);
        // No values are passed, which applyFontStyle allows as it reads them only for a positive
        // count; colour, size and direction have keys of their own below.
        disp::raiseIfError(L, applyFontStyle(a, uint32_t(v), nullptr, 0));
        any = true;
    }
    if (fw::getIntField(L, t, "fontstyleclear", v)) {
        a.style &= ~uint32_t(v);
        // Clearing comes after setting, so it wins for a bit named in both keys. When the last
        // style bit goes, the style falls back to NORMAL: bold cleared from bold alone gives
        // NORMAL.
        if (!(a.style & ~STYLE_NORMAL)) a.style = STYLE_NORMAL;
        any = true;
    }
    double n;
    // Read as a double because a colour with its top bit set does not fit a signed 32-bit integer.
    if (fw::getNumberField(L, t, "shadowcolor", n)) a.shadowColor = static_cast<uint32_t>(static_cast<int64_t>(n)), any = true;
    if (fw::getIntField(L, t, "shadowdir", a.shadowDirection)) any = true;
    if (fw::getIntField(L, t, "shadowsize", a.shadowSize)) any = true;
    // The keys above write straight into the attributes, so the ranges are restored here; a
    // shadowsize of 100 becomes 64.
    clampShadowAndEdge(a);
    // Tests the font as it will be, so readFont has to run first. It also catches a new font that
    // cannot carry an antialias style set earlier.
    if ((a.style & STYLE_ANTIALIAS) && a.font && !a.font->antialiasCapable) fw::raiseError(L, ERR_ANTIALIAS);
    return any;
}

void readTabs(VmState* L, int t, std::vector<int32_t>& tabs) {
    vm::vmPushString(L, "tabs");
    vm::vmRawGet(L, t);
    // An absolute index, which stays valid while entries are pushed and dropped above the list.
    const int list = vm::vmGetTop(L);
    if (vm::vmType(L, list) != vm::VT_TABLE) fw::raiseErrorText(L, ERR_TABEXPECTED2, "tabs");
    std::vector<int32_t> read;
    for (int k = 0;; ++k) {
        vm::vmRawGetIndex(L, list, k);
        int type = vm::vmType(L, -1);
        double v = vm::vmToNumber(L, -1);
        vm::vmSetTop(L, list);
        if (type == vm::VT_NIL) break;
        if (type != vm::VT_NUMBER) fw::raiseErrorText(L, ERR_NUMTABLEARG, "tabs");
        if (v < 0) fw::raiseError(L, ERR_NEGCOORDS);
        // Up to 32 stops are accepted; the thirty-third raises the error.
        if (read.size() >= 32) fw::raiseError(L, ERR_INTERNAL);
        read.push_back(static_cast<int32_t>(std::min(v, 2147483647.0)));
    }
    vm::vmSetTop(L, list - 1);
    // The parameters keep tabs in ascending order, so a script may list them in any order;
    // duplicates remain.
    std::stable_sort(read.begin(), read.end());
    // Replaced only once the whole list has passed its checks.
    tabs = std::move(read);
}

bool readLayout(VmState* L, int t, const disp::Layer& l, TextLayerParams& p) {
    bool any = false;
    int32_t v;
    if (fw::getIntField(L, t, "encoding", v)) {
        if (v != ENCODING_ISO8859_1 && v != ENCODING_UTF8) fw::raiseError(L, ERR_WRONGUSAGE);
        p.encoding = v, any = true;
    }
    if (fw::getIntField(L, t, "align", p.align)) any = true;
    if (!p.print && fw::getIntField(L, t, "wordwrap", v)) {
        // One width for every line: it takes the place of a wordwraptable.
        if (v < 0) fw::raiseError(L, ERR_WRONGUSAGE);
        p.wrap = v, p.wrapTable.clear(), any = true;
    }
    if (p.object) return any;  // text objects have no margins, cursor or tabs
    bool margins = false;
    if (fw::getIntField(L, t, "leftmargin", p.leftMargin)) margins = true;
    if (fw::getIntField(L, t, "rightmargin", p.rightMargin)) margins = true;
    // Checked as a pair after both are read, so margins 0 and 99 can move to 200 and 299 in one
    // call, though 200 alone would be refused.
    if (margins && (p.leftMargin < 0 || p.leftMargin >= p.rightMargin)) fw::raiseError(L, ERR_WRONGUSAGE);
    any = any || margins;
    if (p.print) {
        // Given where the layer shows the text now.
        if (fw::getIntField(L, t, "cursorx", v)) p.cursorX = v - disp::movedX(l), any = true;
        if (fw::getIntField(L, t, "cursory", v)) p.cursorY = v - disp::movedY(l), any = true;
    }
    vm::vmPushString(L, "tabs");
    vm::vmRawGet(L, t);
    // readTabs raises an error for anything but a table, so an absent key has to be told apart
    // first.
    bool hasTabs = vm::vmType(L, -1) != vm::VT_NIL;
    vm::vmSetTop(L, vm::vmGetTop(L) - 1);
    if (hasTabs) readTabs(L, t, p.tabs), any = true;
    return any;
}

bool readTextKeys(VmState* L, int t, const disp::Layer& l, gfx::ShapeImage& out) {
    // A full copy, so keys the script leaves out keep their values in the new picture.
    auto p = std::make_shared<TextLayerParams>(paramsOf(l));
    bool any = false;
    std::string bytes;
    if (fw::getStringField(L, t, "text", false, bytes)) p->bytes = std::move(bytes), any = true;
    if (readFont(L, t, p->attributes)) any = true;
    if (readStyle(L, t, p->attributes)) any = true;
    double n;
    if (fw::getNumberField(L, t, "color", n)) p->attributes.color = static_cast<uint32_t>(static_cast<int64_t>(n)) & 0xFFFFFF, any = true;
    if (readLayout(L, t, l, *p)) any = true;
    // Tells the caller that no text key was given, and skips the redraw.
    if (!any) return false;
    const gfx::Bitmap* old = l.ownBrush ? l.ownBrush->bitmap.get() : nullptr;
    // The new picture keeps the old bitmap's pixel format; without an old one the process-wide
    // format is used.
    gfx::PixelFormat format = old ? old->format : gfx::processPixelFormat();
    disp::raiseIfError(L, renderTextLayer(*p, scriptConstants(L), format, out));
    // Has to follow renderTextLayer, which resets out and would drop the parameters.
    out.params = std::move(p);
    return true;
}

}  // namespace

void registerTextLayerKeys() {
    disp::ContentKeys keys;
    keys.push = pushTextKeys;
    keys.read = readTextKeys;
    // shadowcolor, shadowdir and shadowsize are handled by the callbacks here and mean the text's
    // shadow.
    keys.ownsShadowKeys = true;
    // One pair of callbacks serves the three types; the print and object flags in the parameters
    // tell them apart.
    disp::setContentKeys(disp::LT_PRINT, keys);
    disp::setContentKeys(disp::LT_TEXTOUT, keys);
    disp::setContentKeys(disp::LT_TEXTOBJECT, keys);
}

}  // namespace text
