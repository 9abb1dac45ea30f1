// Gradient descriptions and draw tags read from script arguments.
#include "graphics/draw_args.h"

#include <algorithm>
#include <cmath>

#include "base/error_codes.h"
#include "framework/args.h"

namespace gfx {

// Fills gradients, draw tags and polygon points from script tables. Both gradient readers pass
// their colour list to readStopsField, which fetches the table and has readGradientStops check it.
// Stops alternate colour and position from index 0, and the target is replaced only once the whole
// list has passed. Bad stops raise a script error, while readPolygonVertices returns a code. Code
// that pushes values on the VM stack pops them again before it returns.
void readGradientStops(vm::VmState* L, int list, const char* key, std::vector<GradientStop>& stops) {
    // A relative index would point elsewhere after the pushes below, so it is made absolute: -1
    // with five values on the stack becomes 5. Indices at or below REGISTRY_INDEX are no stack
    // positions and stay as they are.
    if (list < 0 && list > vm::REGISTRY_INDEX) list = vm::vmGetTop(L) + list + 1;
    std::vector<GradientStop> read;
    for (int i = 0;; i += 2) {
        vm::vmRawGetIndex(L, list, i);
        int colorType = vm::vmType(L, -1);
        double color = vm::vmToNumber(L, -1);
        vm::vmRawGetIndex(L, list, i + 1);
        int positionType = vm::vmType(L, -1);
        double position = vm::vmToNumber(L, -1);
        // Pops both values; their types and numbers were copied out first.
        vm::vmSetTop(L, -3);
        // The first missing colour ends the list, whatever stands in the position after it.
        if (colorType == vm::VT_NIL) break;
        if (colorType != vm::VT_NUMBER) fw::raiseErrorText(L, ERR_NUMTABLEARG, key);
        if (positionType == vm::VT_NIL) fw::raiseError(L, ERR_MISSINGPARAMTR);
        if (positionType != vm::VT_NUMBER) fw::raiseErrorText(L, ERR_NUMTABLEARG, key);
        // Stop counting early: a script's list may be huge.
        if (read.size() == kMaxGradientStops) fw::raiseError(L, ERR_INTERNAL);
        // Written as a negated range so that NaN is refused too.
        if (!(position >= 0.0 && position <= 1.0)) fw::raiseError(L, ERR_WRONGUSAGE);
        // The step through int64_t gives negative numbers a defined result: -1 becomes 0xFFFFFFFF.
        read.push_back({static_cast<uint32_t>(static_cast<int64_t>(color)), position});
    }
    // One stop is no gradient. An empty list passes and clears the stops.
    if (read.size() == 1) fw::raiseError(L, ERR_WRONGUSAGE);
    stops = std::move(read);
}

namespace {

bool readStopsField(vm::VmState* L, int table, const char* key, Gradient& g) {
    // Made absolute before the key is pushed, which would shift a relative index.
    if (table < 0 && table > vm::REGISTRY_INDEX) table = vm::vmGetTop(L) + table + 1;
    vm::vmPushString(L, key);
    vm::vmGetTable(L, table);
    int type = vm::vmType(L, -1);
    if (type == vm::VT_NIL) {
        vm::vmSetTop(L, -2);
        return false;
    }
    if (type != vm::VT_TABLE) fw::raiseErrorText(L, ERR_NUMTABLEARG, key);
    // The fetched table is on top of the stack, hence -1; it is popped only after the stops are
    // read.
    readGradientStops(L, -1, key, g.stops);
    vm::vmSetTop(L, -2);
    return true;
}

}  // namespace

void readGradientOptions(vm::VmState* L, int table, Gradient& g) {
    fw::getNumberField(L, table, "centerx", g.centerX);
    fw::getNumberField(L, table, "centery", g.centerY);
    fw::getNumberField(L, table, "balance", g.balance);
    fw::getNumberField(L, table, "border", g.border);
    readStopsField(L, table, "colors", g);
}

bool readGradientFields(vm::VmState* L, int table, Gradient& g) {
    bool any = false;
    // The getter works on signed integers, so style and colours go through local copies. They
    // start from the present values because they are written back below whether or not a field was
    // found.
    int32_t style = g.style, start = static_cast<int32_t>(g.startColor), end = static_cast<int32_t>(g.endColor);
    // The |= does not short-circuit, so every field is read even after one was found.
    any |= fw::getIntField(L, table, "gradientstyle", style);
    any |= fw::getIntField(L, table, "gradientstartcolor", start);
    any |= fw::getIntField(L, table, "gradientendcolor", end);
    any |= fw::getNumberField(L, table, "gradientangle", g.angle);
    any |= fw::getNumberField(L, table, "gradientcenterx", g.centerX);
    any |= fw::getNumberField(L, table, "gradientcentery", g.centerY);
    any |= fw::getNumberField(L, table, "gradientbalance", g.balance);
    any |= fw::getNumberField(L, table, "gradientborder", g.border);
    any |= readStopsField(L, table, "gradientcolors", g);
    g.style = style;
    g.startColor = static_cast<uint32_t>(start);
    g.endColor = static_cast<uint32_t>(end);
    return any;
}

void readDrawTags(vm::VmState* L, int table, DrawTags& tags) {
    fw::getNumberField(L, table, "anchorx", tags.anchorX);
    fw::getNumberField(L, table, "anchory", tags.anchorY);
    fw::getNumberField(L, table, "rotate", tags.rotate);
    fw::getNumberField(L, table, "scalex", tags.scaleX);
    fw::getNumberField(L, table, "scaley", tags.scaleY);
    fw::getIntField(L, table, "insertpos", tags.insertPos);
    fw::getBoolField(L, table, "hidden", tags.hidden);
    fw::getIntField(L, table, "transparency", tags.transparency);
    fw::getStringField(L, table, "name", false, tags.name);
    bool flag;
    double n, m[4];
    int32_t v;
    // Clamped as a double before the conversion, so 300 becomes 255 and -5 becomes 0. The shared
    // locals n, v, flag and m are used only when the getter reports a value.
    if (fw::getNumberField(L, table, "tint", n)) tags.tint = static_cast<int32_t>(std::clamp(n, 0.0, 255.0));
    if (fw::getNumberField(L, table, "tintcolor", n)) tags.tintColor = static_cast<uint32_t>(n);
    fw::getBoolField(L, table, "smoothscale", tags.smooth);
    if (fw::getFourNumbersField(L, table, "transform", m)) tags.transform = std::array<double, 4>{m[0], m[1], m[2], m[3]};
    if (fw::getIntOrPercentField(L, table, "width", true, v)) tags.width = v;
    if (fw::getIntOrPercentField(L, table, "height", true, v)) tags.height = v;
    DrawTags::Outline& o = tags.outline;
    if (fw::getBoolField(L, table, "shadow", flag)) o.shadow = flag;
    if (fw::getNumberField(L, table, "shadowcolor", n)) o.shadowColor = static_cast<uint32_t>(n);
    if (fw::getIntField(L, table, "shadowdir", v)) o.shadowDir = v;
    if (fw::getIntField(L, table, "shadowsize", v)) o.shadowSize = v;
    if (fw::getNumberField(L, table, "shadowradius", n)) o.shadowRadius = n;
    if (fw::getNumberField(L, table, "shadowsigma", n)) o.shadowSigma = n;
    if (fw::getBoolField(L, table, "border", flag)) o.border = flag;
    // Both keys set the same colour; when a table has both, edgecolor is read last and wins. In
    // the sizes below, outlinethickness wins in the same way.
    for (const char* key : {"bordercolor", "edgecolor"})
        if (fw::getNumberField(L, table, key, n)) o.borderColor = static_cast<uint32_t>(n);
    for (const char* key : {"bordersize", "edgesize", "outlinethickness"})
        if (fw::getIntField(L, table, key, v)) o.borderSize = v;
}

int32_t readPolygonVertices(vm::VmState* L, int table, int32_t count, std::vector<PointF>& out) {
    // Every point the count asks for must be in the table: a count past its
    // end is an error, not a read of whatever follows.
    out.clear();
    for (int32_t i = 0; i < count; ++i) {
        vm::vmRawGetIndex(L, table, 2 * i);
        vm::vmRawGetIndex(L, table, 2 * i + 1);
        bool numbers = vm::vmType(L, -2) == vm::VT_NUMBER && vm::vmType(L, -1) == vm::VT_NUMBER;
        // Coordinates lose their fraction towards zero: 2.7 becomes 2 and -2.7 becomes -2.
        PointF p{std::trunc(vm::vmToNumber(L, -2)), std::trunc(vm::vmToNumber(L, -1))};
        // Popped before the check, so the error return leaves the stack level too. Points read
        // before a bad one stay in out.
        vm::vmSetTop(L, -3);
        if (!numbers || !std::isfinite(p.x) || !std::isfinite(p.y)) return ERR_WRONGUSAGE;
        out.push_back(p);
    }
    // A count of zero or less reads nothing and succeeds with an empty list.
    return ERR_NONE;
}

}  // namespace gfx
