// Reading display option tables: sizes, flags, regions, scaling and fill.
#include "display/display_options.h"

#include "base/error_codes.h"
#include "framework/args.h"

namespace disp {
namespace {

// Copies the keys of an option table into a DisplaySettings. An absent key generally leaves its
// setting alone, so one reader serves both creation, starting from defaults, and later changes,
// starting from a copy of the current settings. kFlagKeys maps the on/off keys to flag bits, while
// readRegions and readGradient take the nested tables. A wrong value ends the reading with earlier
// keys already stored, so callers should pass settings they can discard. The table index must be
// absolute, because the helpers push values before they use it.
struct FlagKey {
    const char* key;
    uint32_t bit;
    bool createOnly;
};

const FlagKey kFlagKeys[] = {
    {"borderless", DISP_BORDERLESS, false},     {"sizeable", DISP_SIZEABLE, false},
    {"fixed", DISP_FIXED, false},               {"nomodeswitch", DISP_NOMODESWITCH, false},
    {"hidepointer", DISP_HIDEPOINTER, false},   {"nohide", DISP_NOHIDE, false},
    {"smoothscale", DISP_SMOOTHSCALE, false},   {"active", DISP_ACTIVE, false},
    {"hidden", DISP_HIDDEN, true},              {"layers", DISP_LAYERS, true},
    {"usequartz", DISP_USEQUARTZ, false},       {"noclose", DISP_NOCLOSE, false},
    {"keepproportions", DISP_KEEPPROPORTIONS, false}, {"fitscale", DISP_FITSCALE, false},
    {"keepscreenon", DISP_KEEPSCREENON, false}, {"hidefromtaskbar", DISP_HIDEFROMTASKBAR, false},
    {"hideoptionsmenu", DISP_HIDEOPTIONSMENU, false}, {"nohardwarescale", DISP_NOHARDWARESCALE, false},
};

// A table of regions: entries at 0, 1, ..., each with type, x, y, width, height.
void readRegions(vm::VmState* L, int table, const char* key, std::vector<RegionRect>& out) {
    // The lookup replaces the key with its value, so one slot is to be dropped on every way out;
    // vmSetTop with -2 does that.
    vm::vmPushString(L, key);
    vm::vmGetTable(L, table);
    if (vm::vmType(L, -1) != vm::VT_TABLE) {
        vm::vmSetTop(L, -2);
        return;
    }
    int regions = vm::vmGetTop(L);
    // Cleared only once a table is found: a missing key keeps the old regions, an empty table
    // removes them.
    out.clear();
    // Ends at kMaxRegions or at the first entry that isn't a table, so regions after a gap are not
    // read.
    for (int i = 0; out.size() < kMaxRegions; ++i) {
        vm::vmRawGetIndex(L, regions, i);
        if (vm::vmType(L, -1) != vm::VT_TABLE) {
            vm::vmSetTop(L, -2);
            break;
        }
        int entry = vm::vmGetTop(L);
        RegionRect r;
        fw::getIntField(L, entry, "type", r.type);
        fw::getIntField(L, entry, "x", r.x);
        fw::getIntField(L, entry, "y", r.y);
        fw::getIntField(L, entry, "width", r.width);
        fw::getIntField(L, entry, "height", r.height);
        out.push_back(r);
        vm::vmSetTop(L, -2);
    }
    vm::vmSetTop(L, -2);
}

void readGradient(vm::VmState* L, int table, gfx::Gradient& g) {
    int32_t v = 0;
    double d = 0;
    if (fw::getIntField(L, table, "gradientstyle", v)) g.style = v;
    if (fw::getIntField(L, table, "gradientstartcolor", v)) g.startColor = static_cast<uint32_t>(v);
    if (fw::getIntField(L, table, "gradientendcolor", v)) g.endColor = static_cast<uint32_t>(v);
    if (fw::getNumberField(L, table, "gradientangle", d)) g.angle = d;
    if (fw::getNumberField(L, table, "gradientcenterx", d)) g.centerX = d;
    if (fw::getNumberField(L, table, "gradientcentery", d)) g.centerY = d;
    if (fw::getNumberField(L, table, "gradientbalance", d)) g.balance = d;
    if (fw::getNumberField(L, table, "gradientborder", d)) g.border = d;
    vm::vmPushString(L, "gradientcolors");
    vm::vmGetTable(L, table);
    if (vm::vmType(L, -1) == vm::VT_TABLE) {
        int colors = vm::vmGetTop(L);
        g.stops.clear();
        // The list is flat, in pairs of colour and position: indices 0 and 1 make the first stop,
        // 2 and 3 the second.
        for (int i = 0; static_cast<int>(g.stops.size()) < gfx::kMaxGradientStops; i += 2) {
            vm::vmRawGetIndex(L, colors, i);
            vm::vmRawGetIndex(L, colors, i + 1);
            bool present = vm::vmType(L, -2) == vm::VT_NUMBER && vm::vmType(L, -1) == vm::VT_NUMBER;
            // The colour goes through int64_t because converting a negative double straight to
            // uint32_t is undefined; this way -1 becomes 0xFFFFFFFF.
            if (present)
                g.stops.push_back({static_cast<uint32_t>(static_cast<int64_t>(vm::vmToNumber(L, -2))), vm::vmToNumber(L, -1)});
            // Drops both values of the pair, also when one is missing; a colour without a position
            // ends the list and is not stored.
            vm::vmSetTop(L, -3);
            if (!present) break;
        }
    }
    vm::vmSetTop(L, -2);
}

}  // namespace

int32_t readDisplayOptions(vm::VmState* L, int table, DisplaySettings& s, bool creating) {
    // Read before width and height, which are ignored once a BGPic sets the size.
    if (fw::getObjectRefField(L, table, "bgpic", s.bgpic)) s.hasBgpic = true;
    int32_t v = 0;
    if (fw::getIntField(L, table, "width", v)) {
        // Checked before the BGPic test, so a width of 0 is refused even where the value would not
        // be used.
        if (v < 1) return ERR_WRONGUSAGE;
        if (!s.hasBgpic) s.width = v;
    }
    if (fw::getIntField(L, table, "height", v)) {
        if (v < 1) return ERR_WRONGUSAGE;
        if (!s.hasBgpic) s.height = v;
    }
    std::string text;
    if (fw::getStringField(L, table, "title", false, text)) s.title = cutText(text, kMaxTitle);
    if (fw::getStringField(L, table, "pubscreen", false, text)) s.pubScreen = cutText(text, kMaxPubScreen);
    readRegions(L, table, "dragregion", s.dragRegions);
    readRegions(L, table, "sizeregion", s.sizeRegions);
    for (const FlagKey& f : kFlagKeys) {
        // Keys for creation only are passed over without an error, and their bits keep their
        // state.
        if (f.createOnly && !creating) continue;
        bool on = false;
        // Absent and false differ: an absent key keeps the bit, false clears it.
        if (!fw::getBoolField(L, table, f.key, on)) continue;
        s.flags = on ? (s.flags | f.bit) : (s.flags & ~f.bit);
    }
    fw::getIntField(L, table, "x", s.x);
    fw::getIntField(L, table, "y", s.y);
    if (fw::getIntOrPercentField(L, table, "scalewidth", true, s.scaleWidth)) s.scaleExplicit = true;
    if (fw::getIntOrPercentField(L, table, "scaleheight", true, s.scaleHeight)) s.scaleExplicit = true;
    if (fw::getIntField(L, table, "scalemode", v)) {
        if (v < SCALEMODE_NONE || v > SCALEMODE_LAYER) return ERR_WRONGUSAGE;
        // The old mode's bits go first, so changing from automatic to layer scaling doesn't leave
        // both set.
        s.flags &= ~kScaleModeFlags;
        if (v == SCALEMODE_AUTO) s.flags |= DISP_AUTOSCALE;
        if (v == SCALEMODE_LAYER) s.flags |= DISP_LAYERSCALE;
        // Comes after the scale sizes were read, so it overrides them: scalewidth 640 together
        // with SCALEMODE_NONE ends as 0 and not explicit.
        if (v == SCALEMODE_NONE) {
            s.scaleWidth = s.scaleHeight = 0;
            s.scaleExplicit = false;
        }
    }
    fw::getIntField(L, table, "orientation", s.orientation);
    // Edited as a copy and stored only after the style has passed its range check.
    DisplayFill fill = s.fill;
    bool fillGiven = fw::getIntField(L, table, "fillstyle", fill.style);
    int32_t color = 0;
    if (fw::getIntField(L, table, "color", color)) {
        fill.color = static_cast<uint32_t>(color);
        fillGiven = true;
    }
    // readGradient doesn't report whether it found a key, so a new gradient is recognised by
    // comparing with this copy.
    gfx::Gradient before = fill.gradient;
    readGradient(L, table, fill.gradient);
    fw::ObjectRef texture;
    if (fw::getObjectRefField(L, table, "texturebrush", texture)) {
        fill.textureBrush = texture;
        fillGiven = true;
    }
    if (fw::getIntField(L, table, "texturex", fill.textureX)) fillGiven = true;
    if (fw::getIntField(L, table, "texturey", fill.textureY)) fillGiven = true;
    if (fill.style < FILLNONE || fill.style > FILLTEXTURE) return ERR_WRONGUSAGE;
    // No style counts as a plain colour, so the stored style is never FILLNONE.
    if (fill.style == FILLNONE) fill.style = FILLCOLOR;
    fillGiven = fillGiven || fill.gradient.stops.size() != before.stops.size() ||
                fill.gradient.startColor != before.startColor || fill.gradient.endColor != before.endColor ||
                fill.gradient.style != before.style || fill.gradient.angle != before.angle;
    s.fill = fill;
    // Only raised here, never lowered; a caller reusing settings must clear it first.
    s.fillChanged = s.fillChanged || fillGiven;
    if (creating) {
        fw::getIntField(L, table, "private1", s.private1);
        fw::getIntField(L, table, "private2", s.private2);
        fw::getIntField(L, table, "private3", s.private3);
    }
    return ERR_NONE;
}

}  // namespace disp
