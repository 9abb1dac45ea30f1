// Layer styles: the keys SetLayerStyle reads and GetLayerStyle returns, the
// filter table argument, and the commands that set one style each.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/error_codes.h"
#include "display/layer_content.h"
#include "display/layer_filters.h"
#include "display/layer_handlers.h"
#include "display/layer_redraw.h"
#include "framework/args.h"
#include "graphics/brush_handlers.h"
#include "graphics/graphics_library.h"
#include "graphics/position.h"

namespace disp {
namespace {

// What a style change invalidates.
struct Change {
    // The readers only raise these flags; applyStyleTable acts on them once, after the last key.
    // With place set, the layer is placed again and the other three are not looked at.
    bool move = false;     // position or anchor: the corner follows, caches stay
    bool place = false;    // size or transformation: rendered and placed again
    bool images = false;   // tint or filters: tinted and filtered images
    bool outline = false;  // border or shadow images
};

// Looks a key up raw and gives back only its type, so that callers can tell an absent key (nil)
// from one of the wrong type. `table` must be an absolute stack index: the pushed key would shift
// a relative one.
int fieldType(VmState* L, int table, const char* key) {
    vm::vmPushString(L, key);
    vm::vmRawGet(L, table);
    int t = vm::vmType(L, -1);
    vm::vmSetTop(L, vm::vmGetTop(L) - 1);
    return t;
}

// The fraction is cut off after clamping: 127.5 gives 127, -3 gives 0 and 300 gives 255.
int32_t clampLevel(double v) { return static_cast<int32_t>(std::clamp(v, 0.0, 255.0)); }

// The scale factor that gives `size` pixels from `source` (a negative size is a percentage).
double factorFor(int32_t size, int32_t source) {
    // A size of -150 means 150 % and gives 1.5.
    if (size < 0) return -size / 100.0;
    // 32 pixels from a source of 16 give 2.0. Without a source size the factor is 1.0. A size of 0
    // gives 0, which readTransformKeys refuses.
    return source > 0 ? double(size) / source : 1.0;
}

// The check itself only returns a code, so that it needs no script state. Here the code becomes a
// script error, and a StyleRollback in the caller then puts the layer back.
void validateShadow(VmState* L, const ShadowStyle& s) { raiseIfError(L, shadowStyleError(s)); }

void validateBorder(VmState* L, const BorderStyle& b) { raiseIfError(L, borderStyleError(b)); }

// One entry of the filters table (on top of the stack).
void readFilterEntry(VmState* L, Layer& layer, const std::string& key) {
    // The index is taken as an absolute one, because the code below pushes further values on top
    // of the entry.
    int e = vm::vmGetTop(L);
    if (vm::vmType(L, e) != vm::VT_TABLE) fw::raiseErrorText(L, ERR_TABEXPECTED2, "filters");
    // The type is looked at before the string is read, so that each mistake has its own error: a
    // missing name reports the entry's key, while a name such as 5 is reported as a non-string.
    int nameType = fieldType(L, e, "name");
    if (nameType == vm::VT_NIL) fw::raiseErrorText(L, ERR_NOFILTERNAME, key);
    if (nameType != vm::VT_STRING) fw::raiseErrorText(L, ERR_STRTABLEARG, "name");
    std::string name;
    fw::getStringField(L, e, "name", false, name);
    int32_t index = findFilter(name);
    if (index < 0) fw::raiseErrorText(L, ERR_UNKNOWNFILTER, name);
    // The slot starts from the filter's defaults, not from what the layer had. Naming a filter
    // again therefore resets the arguments and the priority that the new entry leaves out.
    FilterSlot slot = defaultFilterSlot(index);
    bool disable = false;
    fw::getBoolField(L, e, "disable", disable);
    slot.on = !disable;
    int t = fieldType(L, e, "priority");
    // The type is checked by hand so that a priority such as "high" raises an error, while a
    // missing one keeps the default.
    if (t != vm::VT_NIL && t != vm::VT_NUMBER) fw::raiseErrorText(L, ERR_NUMTABLEARG, "priority");
    double priority = 0;
    // Clamped while still a double, because converting a value outside the range of int32_t is
    // undefined.
    if (fw::getNumberField(L, e, "priority", priority)) slot.priority = static_cast<int32_t>(std::clamp(priority, -1e9, 1e9));
    t = fieldType(L, e, "args");
    if (t == vm::VT_TABLE) {
        vm::vmPushString(L, "args");
        vm::vmRawGet(L, e);
        int args = vm::vmGetTop(L);
        // Arguments count from 0, the way pushStyle writes them. Entries past the filter's
        // argument count are not read.
        for (int32_t a = 0; a < filterArgCount(index); ++a) {
            vm::vmRawGetIndex(L, args, a);
            int at = vm::vmType(L, -1);
            double v = 0;
            bool given = true;
            if (at == vm::VT_NUMBER) v = vm::vmToNumber(L, -1);
            else if (at == vm::VT_STRING && filterInfo(index).kinds[a] == FilterArg::Level) {
                // A level may be a percentage of 255.
                std::string_view s = vm::vmToString(L, -1);
                char* end = nullptr;
                // strtod needs terminated text, which a string_view does not promise, hence the
                // copy.
                std::string text(s);
                // strtod stops at the first character that is no part of the number, and that one
                // has to be the percent sign. "50%" gives 50 * 255 / 100 = 127.5; "x" stops at
                // once and is refused.
                v = std::strtod(text.c_str(), &end);
                if (!end || *end != '%') fw::raiseErrorText(L, ERR_NUMTABLEARG, "args");
                v = v * 255 / 100;
            } else if (at == vm::VT_NIL) given = false;
            else fw::raiseErrorText(L, ERR_NUMTABLEARG, "args");
            // Drops the argument just read, so that the args table is on top again for the next
            // round. An argument that was nil keeps its default, so a table may have gaps.
            vm::vmSetTop(L, args);
            if (given) raiseIfError(L, setFilterArg(index, slot, a, v));
        }
        // Takes the args table off and leaves the entry on top, as it was on the way in.
        vm::vmSetTop(L, e);
    } else if (t != vm::VT_NIL) {
        fw::raiseErrorText(L, ERR_NUMTABLEARG, "args");
    }
    // Stored only once the whole entry has passed. There is one slot for each filter, so if a
    // table names a filter twice, the entry visited last wins.
    layer.filters[index] = slot;
}

// Merges the entries into the layer's filters: a slot that the table does not name stays as it
// was. Callers that want a fresh set empty the filters first. An error in a later entry leaves the
// earlier ones written, so callers need a rollback or a scratch layer.
void readFilters(VmState* L, int table, Layer& layer) {
    if (vm::vmType(L, table) != vm::VT_TABLE) fw::raiseErrorText(L, ERR_TABEXPECTED2, "filters");
    int top = vm::vmGetTop(L);
    // A nil key starts the traversal.
    vm::vmPushNil(L);
    while (vm::vmNext(L, table)) {
        // The key is copied before it is read as a string, so that the original, which vmNext
        // continues from, is left untouched.
        vm::vmPushValue(L, -2);
        std::string key = vm::vmToString(L, -1) ? vm::vmToString(L, -1) : "";
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
        readFilterEntry(L, layer, key);
        vm::vmSetTop(L, top + 1);  // the key stays for vmNext
    }
    vm::vmSetTop(L, top);
}

// The caller has already found the key not to be nil; a value that is no table is refused by
// readFilters. The value sits on top of the stack, so vmGetTop is its absolute index.
void readSubtableFilters(VmState* L, int table, Layer& layer) {
    int top = vm::vmGetTop(L);
    vm::vmPushString(L, "filters");
    vm::vmRawGet(L, table);
    readFilters(L, vm::vmGetTop(L), layer);
    vm::vmSetTop(L, top);
}

// Edits a copy and stores it only after the check, so a combination is judged as a whole: a new
// radius is checked together with the sigma the layer already has.
void readShadowKeys(VmState* L, int t, Layer& l, Change& c) {
    ShadowStyle s = l.shadow;
    double n;
    bool any = false;
    const ContentKeys* content = contentKeysOf(l);
    const bool ownKeys = !(content && content->ownsShadowKeys);  // a text's shadow takes these three
    if (fw::getBoolField(L, t, "shadow", s.on)) any = true;
    // Colours are read as numbers, not integers, because $80000000 is 2147483648 and does not fit
    // into int32_t.
    if (ownKeys && fw::getNumberField(L, t, "shadowcolor", n)) s.color = static_cast<uint32_t>(n), any = true;
    if (ownKeys && fw::getIntField(L, t, "shadowdir", s.direction)) any = true;
    if (ownKeys && fw::getIntField(L, t, "shadowsize", s.size)) any = true;
    if (fw::getNumberField(L, t, "shadowradius", s.radius)) any = true;
    if (fw::getNumberField(L, t, "shadowsigma", s.sigma)) any = true;
    // Without a shadow key nothing is checked, and the cached images stay.
    if (!any) return;
    // Unlike the border's check, this one also applies while the shadow is off.
    validateShadow(L, s);
    l.shadow = s;
    c.outline = true;
}

// Works like readShadowKeys: copy, check, store. The size is checked only while the border is on,
// so a size of 0 passes together with border = False and is refused once the border is switched
// on.
void readBorderKeys(VmState* L, int t, Layer& l, Change& c) {
    BorderStyle b = l.border;
    double n;
    int32_t size;
    bool any = false;
    if (fw::getBoolField(L, t, "border", b.on)) any = true;
    // The keys are aliases. If a table gives several, the last one in this list wins, so edgecolor
    // beats bordercolor.
    for (const char* key : {"bordercolor", "edgecolor"})
        if (fw::getNumberField(L, t, key, n)) b.color = static_cast<uint32_t>(n), any = true;
    // The same rule applies here: outlinethickness beats edgesize, which beats bordersize.
    for (const char* key : {"bordersize", "edgesize", "outlinethickness"})
        if (fw::getIntField(L, t, key, size)) b.size = size, any = true;
    if (!any) return;
    validateBorder(L, b);
    l.border = b;
    c.outline = true;
}

// Writes straight into the layer's state and checks afterwards, so it relies on the StyleRollback
// of applyStyleTable to undo a refused value.
void readTransformKeys(VmState* L, int t, Layer& l, Change& c) {
    LayerState& s = l.state;
    SourcePlanes sp;
    bool hasSource = sourcePlanesOf(l, sp);
    int32_t v;
    double n, m[4];
    if (fw::getNumberField(L, t, "scalex", n)) s.scaleX = n, c.place = true;
    if (fw::getNumberField(L, t, "scaley", n)) s.scaleY = n, c.place = true;
    // Read after scalex, so width wins when both are given. Pixels are measured against the
    // source: width = 32 on a brush 16 wide sets scaleX to 2.0.
    if (fw::getIntOrPercentField(L, t, "width", true, v)) s.scaleX = factorFor(v, hasSource ? sp.width : 0), c.place = true;
    if (fw::getIntOrPercentField(L, t, "height", true, v)) s.scaleY = factorFor(v, hasSource ? sp.height : 0), c.place = true;
    if (fw::getNumberField(L, t, "rotate", n)) s.rotate = n, c.place = true;
    if (fw::getFourNumbersField(L, t, "transform", m)) s.matrix = {m[0], m[1], m[2], m[3]}, c.place = true;
    if (fw::getNumberField(L, t, "anchorx", n)) s.anchorX = std::clamp(n, 0.0, 1.0), c.move = true;
    if (fw::getNumberField(L, t, "anchory", n)) s.anchorY = std::clamp(n, 0.0, 1.0), c.move = true;
    if (fw::getBoolField(L, t, "smoothscale", s.smooth)) c.place = true;
    // Not a number passes std::clamp: an anchor of NaN is refused with the rest.
    for (double f : {s.scaleX, s.scaleY, s.rotate, s.matrix.a, s.matrix.b, s.matrix.c, s.matrix.d, s.anchorX, s.anchorY})
        if (!std::isfinite(f)) fw::raiseError(L, ERR_WRONGUSAGE);
    // This also catches width = 0 or height = 0, which factorFor turned into a factor of 0.
    if (s.scaleX <= 0 || s.scaleY <= 0) fw::raiseError(L, ERR_WRONGUSAGE);
}

void readSourceKeys(VmState* L, int t, Layer& l, Change& c) {
    LayerState& s = l.state;
    // Other layer types ignore the key instead of refusing it, since GetLayerStyle also returns an
    // id for a BGPic part and that table has to go back.
    if (fieldType(L, t, "id") != vm::VT_NIL && (l.type == LT_BRUSH || l.type == LT_BRUSHPART) && !l.ownBrush) {
        fw::ObjectRef ref;
        fw::getObjectRefField(L, t, "id", ref);
        // The identifier it already shows (0 once detached) changes nothing.
        if (ref.handle || ref.id != l.sourceId) {
            // The brush is looked up before the layer is touched, so an unknown identifier leaves
            // the old source in place.
            gfx::Brush* b = gfx::findBrush(ref);
            if (!b) fw::raiseError(L, ERR_FINDBRUSH);
            setLayerSource(l, &b->header);
            c.place = true;
        }
    }
    if (l.type == LT_BRUSHPART || l.type == LT_BGPICPART) {
        if (fw::getIntField(L, t, "partx", s.partX)) c.place = true;
        if (fw::getIntField(L, t, "party", s.partY)) c.place = true;
        if (fw::getIntField(L, t, "partwidth", s.partWidth)) c.place = true;
        if (fw::getIntField(L, t, "partheight", s.partHeight)) c.place = true;
        // Refuses a negative corner or an empty part. Whether the part fits into its source is not
        // part of this test.
        if (s.partX < 0 || s.partY < 0 || s.partWidth < 1 || s.partHeight < 1) fw::raiseError(L, ERR_WRONGUSAGE);
    }
}

// A content layer's picture (its own brush's planes) with what it was drawn from.
struct ContentSnapshot {
    // Shared pointers: taking the snapshot copies no pixels, and it keeps the old planes alive
    // even after the layer has let go of them.
    std::shared_ptr<const gfx::LayerParams> params;
    int32_t drawnX = 0, drawnY = 0;
    std::shared_ptr<gfx::Bitmap> bitmap;
    std::shared_ptr<gfx::Mask> mask;
    std::shared_ptr<gfx::AlphaChannel> alpha;
    int32_t width = 0, height = 0;

    // For a layer without content or without a brush of its own, the planes stay null and the
    // sizes 0.
    explicit ContentSnapshot(const Layer& l) : params(l.content), drawnX(l.drawnX), drawnY(l.drawnY) {
        if (!l.content || !l.ownBrush) return;
        const gfx::Brush& b = *l.ownBrush;
        bitmap = b.bitmap, mask = b.mask, alpha = b.alpha;
        width = b.width, height = b.height;
    }
    void restore(Layer& l) const {
        // The same params pointer means that the picture was not drawn anew, so there is nothing
        // to put back. This relies on content being replaced as a whole, never edited in place;
        // the pointer to const enforces that here.
        if (l.content == params) return;
        l.content = params;
        l.drawnX = drawnX, l.drawnY = drawnY;
        if (!l.ownBrush) return;
        gfx::Brush& b = *l.ownBrush;
        b.bitmap = bitmap, b.mask = mask, b.alpha = alpha;
        b.width = width, b.height = height;
        // Images cached from the refused picture would no longer match the planes just put back.
        l.clearCaches();
    }
};

// A refused key leaves the layer as it was: the styles read before it are
// put back when the handler unwinds.
class StyleRollback {
public:
    // Copies the styles up front. A style added to Layer that a handler can change needs a member
    // here and a line in both the constructor and the destructor, or a refused table would leave
    // it changed.
    explicit StyleRollback(Layer& l)
        : l_(l), state_(l.state), filters_(l.filters), shadow_(l.shadow), border_(l.border),
          transparency_(l.transparency), hidden_(l.hidden), noClip_(l.noClipTransform), name_(l.name), group_(l.group),
          content_(l) {}
    // Runs on every way out, so an error raised between the constructor and keep() restores the
    // layer without any code at the place that raised it.
    ~StyleRollback() {
        if (kept_) return;
        // The content goes first because restoring it may clear the caches. The saved state, which
        // carries the border and shadow images, is then assigned over that.
        content_.restore(l_);
        l_.state = state_;
        l_.filters = filters_;
        l_.shadow = shadow_;
        l_.border = border_;
        l_.transparency = transparency_;
        l_.hidden = hidden_;
        l_.noClipTransform = noClip_;
        l_.name = name_;
        l_.group = group_;
    }
    // To be called after the last step that can refuse the change.
    void keep() { kept_ = true; }

private:
    Layer& l_;
    LayerState state_;
    std::array<FilterSlot, kFilterCount> filters_;
    ShadowStyle shadow_;
    BorderStyle border_;
    int32_t transparency_;
    bool hidden_, noClip_;
    std::string name_, group_;
    ContentSnapshot content_;
    bool kept_ = false;
};

}  // namespace

// Allowed are a size of 0 to 65536, a radius of 1 to 65536, a finite sigma above 0 and a direction
// of 0 to 7. The negated comparisons are deliberate: NaN fails every comparison, so !(radius >=
// 1.0) refuses it where radius < 1.0 would let it through.
int32_t shadowStyleError(const ShadowStyle& s) {
    if (s.size < 0 || !(s.radius >= 1.0) || !(s.sigma > 0) || s.direction < 0 || s.direction > 7 ||
        !std::isfinite(s.radius) || s.radius > 65536 || !std::isfinite(s.sigma) || s.size > 65536)
        return ERR_WRONGUSAGE;
    return ERR_NONE;
}

// A border that is on needs a size of 1 to 65536; one that is off passes with whatever size it
// has.
int32_t borderStyleError(const BorderStyle& b) {
    return b.on && (b.size < 1 || b.size > 65536) ? ERR_WRONGUSAGE : ERR_NONE;
}

// Reads every key first, then does the costly work once according to the flags in Change. An error
// on the way unwinds through the rollback. The redraw is left to the caller, which has to take the
// old bounding box before calling this.
void applyStyleTable(VmState* L, int t, LayerStack& stack, Layer& l, bool inserting) {
    LayerState& s = l.state;
    StyleRollback rollback(l);
    Change c;
    int32_t v;
    double n;
    bool flag;
    // "type" is read only: a table from GetLayerStyle goes back unchanged.
    if (fw::getIntField(L, t, "x", s.x)) c.move = true;
    if (fw::getIntField(L, t, "y", s.y)) c.move = true;
    readTransformKeys(L, t, l, c);
    readSourceKeys(L, t, l, c);
    // These come after x and y and therefore win over them. A picture drawn at 10 with translatex
    // = 5 gets x = 15. The sum is taken in 64 bits and clamped to a thousand million either way,
    // so it cannot overflow.
    if (l.content && contentKeysOf(l)) {
        // The translation from where the picture was drawn is another way to say x and y.
        if (fw::getIntField(L, t, "translatex", v)) s.x = static_cast<int32_t>(std::clamp<int64_t>(int64_t{l.drawnX} + v, -1000000000, 1000000000)), c.move = true;
        if (fw::getIntField(L, t, "translatey", v)) s.y = static_cast<int32_t>(std::clamp<int64_t>(int64_t{l.drawnY} + v, -1000000000, 1000000000)), c.move = true;
        if (applyContentKeys(L, t, l)) c.place = true;
    }
    // Raises no flag: the placement and the cached images stay as they are, and the caller's
    // redraw shows the new level.
    if (fw::getNumberField(L, t, "transparency", n)) l.transparency = clampLevel(n);
    if (fw::getNumberField(L, t, "tint", n)) s.tint = clampLevel(n), c.images = true;
    if (fw::getNumberField(L, t, "tintcolor", n)) s.tintColor = static_cast<uint32_t>(n), c.images = true;
    // Has to come before the filters key: together the two replace the whole set, while filters
    // alone merges into it. clearfilters = False does nothing.
    if (fw::getBoolField(L, t, "clearfilters", flag) && flag) l.filters = {}, c.images = true;
    if (fieldType(L, t, "filters") != vm::VT_NIL) readSubtableFilters(L, t, l), c.images = true;
    if (fw::getBoolField(L, t, "hidden", flag)) l.hidden = flag;
    readShadowKeys(L, t, l, c);
    readBorderKeys(L, t, l, c);
    if (fw::getIntField(L, t, "clipregion", v)) {
        // Both -1 and 0 mean no clip region and skip the lookup. They are stored as 0, which
        // pushStyle turns back into -1.
        if (v != -1 && v != 0 && !gfx::findClipRegion({v, nullptr})) fw::raiseError(L, ERR_FINDCLIPREGION);
        s.clipRegionId = v == -1 ? 0 : v;
    }
    fw::getBoolField(L, t, "nocliptransform", l.noClipTransform);
    std::string text;
    if (fw::getStringField(L, t, "name", false, text)) l.name = text;
    if (fw::getStringField(L, t, "group", false, text)) l.group = text;
    int32_t z = 0;
    // Checked while the rollback is still armed, though the move itself comes last. For a layer
    // being inserted the key is not read at all, since insertpos decides the position.
    if (!inserting && fw::getIntField(L, t, "z", z) && z < 1) fw::raiseError(L, ERR_WRONGUSAGE);
    if (c.place) {
        raiseIfError(L, placeLayer(stack, l));
    } else {
        // clearCaches drops the tinted and filtered images too. If only the outline changed, those
        // are still good, and just the border and shadow images go.
        if (c.images) l.clearCaches();
        else if (c.outline) l.state.border.clear(), l.state.shadow.clear();
        // Works out the placed corner again from the new x, y or anchor, without rendering
        // anything.
        if (c.move) resolvePlacedCorner(stack, s);
    }
    // Nothing below can refuse the table any more. The order in the stack is not something the
    // rollback could restore, so the move has to follow this line.
    rollback.keep();
    // z is still 0 if the key was absent or the layer is being inserted, and then the layer stays
    // where it is.
    if (z > 0) moveLayer(stack, &l, z);
}

// Without insertpos, out.position keeps what the caller put there. A negative position is refused
// before any style is read.
void readInsertOptions(VmState* L, int t, LayerStack& stack, Layer& layer, InsertOptions& out) {
    int32_t v;
    if (fw::getIntField(L, t, "insertpos", v)) {
        if (v < 0) fw::raiseError(L, ERR_INVINSERT);
        out.position = v;
    }
    applyStyleTable(L, t, stack, layer, true);
}

namespace {

// Applies one change to every layer an argument names, with one redraw.
template <typename F>
void restyle(VmState* L, int layerArg, F&& apply) {
    // `apply` returns whether it changed anything. If it raises an error, the layer it was working
    // on is rolled back, while layers handled before it keep their change.
    Display& d = checkLayerDisplay(L);
    LayerStack& stack = layerTargetStack(d);
    LayerBatch batch;
    for (Layer* l : checkLayers(L, layerArg, stack)) {
        // Taken before the change: a layer that moves or shrinks has to be redrawn where it was as
        // well as where it is now. A hidden layer counts as an empty rectangle.
        Rect before = l->hidden ? Rect{} : boundingBox(*l);
        StyleRollback rollback(*l);
        bool changed = apply(stack, *l);
        rollback.keep();
        if (!changed) continue;
        invalidateLayers(d, unite(before, l->hidden ? Rect{} : boundingBox(*l)));
    }
}

// Leaves one new table on the stack. What is written here should be accepted by applyStyleTable,
// because scripts hand the table straight back.
void pushStyle(VmState* L, const Layer& l) {
    const LayerState& s = l.state;
    vm::vmNewTable(L);
    fw::setIntField(L, "type", l.type);
    // Where the anchor point is: what SetLayerStyle takes back.
    fw::setIntField(L, "x", int64_t{s.placed.x} + anchorOffset(s.placed.width, s.anchorX));
    // As x and y are worked out from the placed corner, a layer shown at #CENTER reports the pixel
    // it landed on, not the special coordinate.
    fw::setIntField(L, "y", int64_t{s.placed.y} + anchorOffset(s.placed.height, s.anchorY));
    fw::setIntField(L, "width", s.width);
    fw::setIntField(L, "height", s.height);
    fw::setNumberField(L, "scalex", s.scaleX);
    fw::setNumberField(L, "scaley", s.scaleY);
    fw::setNumberField(L, "rotate", s.rotate);
    fw::setNumberField(L, "anchorx", s.anchorX);
    fw::setNumberField(L, "anchory", s.anchorY);
    // Flags go out as 0 or 1, not as booleans.
    fw::setIntField(L, "smoothscale", s.smooth);
    fw::setIntField(L, "transparency", l.transparency);
    fw::setIntField(L, "tint", s.tint);
    fw::setIntField(L, "tintcolor", s.tintColor);
    fw::setIntField(L, "hidden", l.hidden);
    fw::setIntField(L, "shadow", l.shadow.on);
    fw::setIntField(L, "shadowcolor", l.shadow.color);
    fw::setIntField(L, "shadowdir", l.shadow.direction);
    fw::setIntField(L, "shadowsize", l.shadow.size);
    fw::setNumberField(L, "shadowradius", l.shadow.radius);
    fw::setNumberField(L, "shadowsigma", l.shadow.sigma);
    fw::setIntField(L, "border", l.border.on);
    fw::setIntField(L, "bordercolor", l.border.color);
    fw::setIntField(L, "bordersize", l.border.size);
    fw::setIntField(L, "clipregion", s.clipRegionId ? s.clipRegionId : -1);
    fw::setIntField(L, "nocliptransform", l.noClipTransform);
    fw::setStringField(L, "name", l.name);
    fw::setStringField(L, "group", l.group);
    if (l.type == LT_BRUSH || l.type == LT_BRUSHPART || l.type == LT_BGPICPART) fw::setIntField(L, "id", l.sourceId);
    if (l.type == LT_BRUSHPART || l.type == LT_BGPICPART) {
        fw::setIntField(L, "partx", s.partX);
        fw::setIntField(L, "party", s.partY);
        fw::setIntField(L, "partwidth", s.partWidth);
        fw::setIntField(L, "partheight", s.partHeight);
    }
    pushContentKeys(L, l);
    // The index is taken after pushContentKeys, which has to leave the style table on top.
    int styleTable = vm::vmGetTop(L);
    vm::vmPushString(L, "transform");
    vm::vmNewTable(L);
    const double m[4] = {s.matrix.a, s.matrix.b, s.matrix.c, s.matrix.d};
    for (int i = 0; i < 4; ++i) {
        vm::vmPushNumber(L, m[i]);
        // Stored under 0 to 3 in the order a, b, c, d, the order in which readTransformKeys takes
        // them.
        vm::vmRawSetIndex(L, -2, i);
    }
    vm::vmSetTable(L, styleTable);
    vm::vmPushString(L, "filters");
    vm::vmNewTable(L);
    // Counts the filters written, apart from the slot number: if only slots 2 and 7 are on, they
    // become entries 0 and 1. The entries follow the slots, not the priorities, which is why each
    // carries its own priority.
    int32_t k = 0;
    for (int32_t i = 0; i < kFilterCount; ++i) {
        if (!l.filters[i].on) continue;
        vm::vmNewTable(L);
        fw::setStringField(L, "name", filterInfo(i).name);
        fw::setIntField(L, "priority", l.filters[i].priority);
        vm::vmPushString(L, "args");
        vm::vmNewTable(L);
        for (int32_t a = 0; a < filterArgCount(i); ++a) {
            vm::vmPushNumber(L, filterArg(i, l.filters[i], a));
            vm::vmRawSetIndex(L, -2, a);
        }
        vm::vmSetTable(L, -3);
        vm::vmRawSetIndex(L, -2, k++);
    }
    vm::vmSetTable(L, styleTable);
}

}  // namespace

int cmdGetLayerStyle(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Display& d = checkLayerDisplay(L);
    pushStyle(L, checkOneLayer(L, 1, layerTargetStack(d)));
    return 1;
}

// Takes pairs of a layer and a table. The pairs are worked through in order, so if a later one is
// refused, the earlier ones stay applied.
int cmdSetLayerStyle(VmState* L) {
    int top = vm::vmGetTop(L);
    // An odd count is turned into an error by asking for one argument less than there is: with 3
    // arguments at most 2 are allowed.
    if (top < 2 || top % 2) fw::checkArgCount(L, 2, top < 2 ? 2 : top - 1);
    Display& d = checkLayerDisplay(L);
    LayerStack& stack = layerTargetStack(d);
    LayerBatch batch;
    for (int a = 1; a + 1 <= top; a += 2) {
        fw::checkTable(L, a + 1);
        // Layers are looked up pair by pair, so after a z key in one pair, a number in the next
        // refers to the new order.
        for (Layer* l : checkLayers(L, a, stack)) {
            Rect before = l->hidden ? Rect{} : boundingBox(*l);
            applyStyleTable(L, a + 1, stack, *l, false);
            invalidateLayers(d, unite(before, l->hidden ? Rect{} : boundingBox(*l)));
        }
    }
    return 0;
}

int cmdSetLayerTransparency(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    // Arguments are read before restyle starts, so a bad one is refused while no layer has been
    // touched.
    int32_t level = clampLevel(fw::checkNumberOrPercent(L, 2, 255, false));
    restyle(L, 1, [&](LayerStack&, Layer& l) {
        l.transparency = level;
        return true;
    });
    return 0;
}

int cmdSetLayerTint(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    int32_t level = clampLevel(fw::checkNumberOrPercent(L, 2, 255, false));
    uint32_t color = static_cast<uint32_t>(fw::checkNumber(L, 3));
    restyle(L, 1, [&](LayerStack&, Layer& l) {
        l.state.tint = level;
        l.state.tintColor = color;
        // The tint is part of the cached images, unlike the transparency, so they have to be made
        // again.
        l.clearCaches();
        return true;
    });
    return 0;
}

int cmdSetLayerAnchor(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    double ax = std::clamp(fw::checkNumber(L, 2), 0.0, 1.0), ay = std::clamp(fw::checkNumber(L, 3), 0.0, 1.0);
    if (std::isnan(ax) || std::isnan(ay)) return ERR_WRONGUSAGE;
    restyle(L, 1, [&](LayerStack& stack, Layer& l) {
        l.state.anchorX = ax;
        l.state.anchorY = ay;
        // An anchor moves the layer without changing its picture, so the corner is enough and the
        // caches stay.
        resolvePlacedCorner(stack, l.state);
        return true;
    });
    return 0;
}

int cmdRotateLayer(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    double angle = fw::checkNumber(L, 2);
    bool smooth = fw::optFlag(L, 3, false);
    if (!std::isfinite(angle)) return ERR_WRONGUSAGE;
    restyle(L, 1, [&](LayerStack& stack, Layer& l) {
        // The angle replaces the old one and does not add to it. Leaving out the third argument
        // also switches smoothing off again.
        l.state.rotate = angle;
        l.state.smooth = smooth;
        raiseIfError(L, placeLayer(stack, l));
        return true;
    });
    return 0;
}

int cmdScaleLayer(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    double w = fw::checkNumberOrPercent(L, 2, 0, true), h = fw::checkNumberOrPercent(L, 3, 0, true);
    bool smooth = fw::optFlag(L, 4, false);
    bool wPercent = false, hPercent = false;
    w = fw::checkNumberOrPercent(L, 2, 0, true, &wPercent);
    h = fw::checkNumberOrPercent(L, 3, 0, true, &hPercent);
    restyle(L, 1, [&](LayerStack& stack, Layer& l) {
        SourcePlanes sp;
        bool has = sourcePlanesOf(l, sp);
        // A percentage is already a factor; pixels are divided by the source width, so 32 on a 16
        // pixel brush gives 2. This is done for each layer because a group may hold sources of
        // different sizes. Without a source the factor is 1.
        double fx = wPercent ? w : (has && sp.width > 0 ? w / sp.width : 1);
        double fy = hPercent ? h : (has && sp.height > 0 ? h / sp.height : 1);
        // Written as a negation so that NaN is refused along with zero, negative and infinite
        // factors.
        if (!(fx > 0 && fy > 0 && std::isfinite(fx) && std::isfinite(fy))) fw::raiseError(L, ERR_WRONGUSAGE);
        l.state.scaleX = fx;
        l.state.scaleY = fy;
        l.state.smooth = smooth;
        raiseIfError(L, placeLayer(stack, l));
        return true;
    });
    return 0;
}

int cmdTransformLayer(VmState* L) {
    fw::checkArgCount(L, 5, 6);
    gfx::Matrix2 m{fw::checkNumber(L, 2), fw::checkNumber(L, 3), fw::checkNumber(L, 4), fw::checkNumber(L, 5)};
    bool smooth = fw::optFlag(L, 6, false);
    restyle(L, 1, [&](LayerStack& stack, Layer& l) {
        // Only the matrix is replaced; the layer's scale and angle stay. If placeLayer refuses the
        // matrix, the rollback in restyle brings the old one back.
        l.state.matrix = m;
        l.state.smooth = smooth;
        raiseIfError(L, placeLayer(stack, l));
        return true;
    });
    return 0;
}

int cmdTranslateLayer(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    double dx = fw::checkNumber(L, 2), dy = fw::checkNumber(L, 3);
    if (std::fabs(dx) > 1e9 || std::fabs(dy) > 1e9) return ERR_WRONGUSAGE;
    restyle(L, 1, [&](LayerStack& stack, Layer& l) {
        // A special coordinate becomes the plain one it stands for.
        LayerState& s = l.state;
        // The distance loses its fraction: 2.9 moves by 2. The sum is made in double and clamped
        // before the conversion, so it fits into int32_t.
        s.x = static_cast<int32_t>(
            std::clamp(double(s.placed.x) + anchorOffset(s.placed.width, s.anchorX) + std::trunc(dx), -1e9, 1e9));
        s.y = static_cast<int32_t>(
            std::clamp(double(s.placed.y) + anchorOffset(s.placed.height, s.anchorY) + std::trunc(dy), -1e9, 1e9));
        resolvePlacedCorner(stack, s);
        return true;
    });
    return 0;
}

int cmdSetLayerFilter(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    bool clear = fw::optFlag(L, 3, false);
    restyle(L, 1, [&](LayerStack&, Layer& l) {
        Layer probe;
        // Without the third argument the new entries join the filters the layer has; with it they
        // start from an empty set.
        probe.filters = clear ? std::array<FilterSlot, kFilterCount>{} : l.filters;
        readFilters(L, 2, probe);  // nothing changes when the table is refused
        l.filters = probe.filters;
        l.clearCaches();
        return true;
    });
    return 0;
}

int cmdSetLayerShadow(VmState* L) {
    fw::checkArgCount(L, 2, 7);
    bool on = fw::optFlag(L, 2, false);
    ShadowStyle s;
    s.on = on;
    s.color = static_cast<uint32_t>(fw::optNumber(L, 3, 0x80000000u));
    s.radius = fw::optNumber(L, 4, 5);
    s.size = fw::optInteger(L, 5, 4);
    s.direction = fw::optInteger(L, 6, SHDWSOUTHEAST);
    // Divided in single precision: the default radius of 5 gives 5.0f / 3.0f, which is not the
    // same number as 5.0 / 3.0.
    s.sigma = fw::optNumber(L, 7, static_cast<float>(s.radius) / 3.0f);
    if (on) validateShadow(L, s);
    restyle(L, 1, [&](LayerStack&, Layer& l) {
        if (!on) {
            // Switching off only clears the flag. Colour, size and the rest stay, so a later
            // shadow = True brings the same shadow back. A shadow that is already off causes no
            // redraw.
            if (!l.shadow.on) return false;
            l.shadow.on = false;
        } else {
            l.shadow = s;
        }
        // Only the shadow's image is out of date; the border does not depend on it.
        l.state.shadow.clear();
        return true;
    });
    return 0;
}

int cmdSetLayerBorder(VmState* L) {
    fw::checkArgCount(L, 2, 4);
    bool on = fw::optFlag(L, 2, false);
    BorderStyle b;
    b.on = on;
    b.color = static_cast<uint32_t>(fw::optNumber(L, 3, 0));
    double size = fw::optNumber(L, 4, 2);
    // Checked as a double before the conversion: 0.5 and NaN are refused, while 1.9 passes and
    // becomes 1.
    if (on && !(size >= 1 && size <= 65536)) return ERR_WRONGUSAGE;
    b.size = on ? static_cast<int32_t>(size) : 2;
    restyle(L, 1, [&](LayerStack&, Layer& l) {
        if (!on) {
            if (!l.border.on) return false;
            l.border.on = false;
        } else {
            l.border = b;
        }
        l.state.border.clear();
        // The shadow is cast by the layer including its border, so its image goes too.
        l.state.shadow.clear();
        return true;
    });
    return 0;
}

}  // namespace disp
