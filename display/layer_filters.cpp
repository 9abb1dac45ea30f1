// Layer filters: the table, argument storage and application in priority order.
#include "display/layer_filters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "base/error_codes.h"
#include "graphics/filter.h"
#include "graphics/filter_color.h"
#include "graphics/filter_displace.h"
#include "graphics/transform.h"

namespace disp {
namespace {

using A = FilterArg;
// A filter's row number is its identity: applyOne switches on it, a layer's filter slots are
// indexed by it, and tint is recognised as row 16 when its colour is stored or read. Inserting or
// reordering rows therefore means changing those places too. Each row gives the lower-case name,
// the argument kinds, their defaults and whether the filter counts as moving pixels.
const FilterInfo kFilters[kFilterCount] = {
    {"blur", {A::Float}, {5.0}, false},
    {"charcoal", {A::Float}, {2.0}, false},
    {"contrast", {A::Int, A::Int}, {1, 1}, false},
    {"edge", {A::Float}, {5.0}, false},
    {"emboss", {A::Float}, {5.0}, false},
    {"gamma", {A::Float, A::Float, A::Float}, {1.0, 1.0, 1.0}, false},
    {"grayscale", {}, {}, false},
    {"invert", {}, {}, false},
    {"modulate", {A::Float, A::Float, A::Float}, {100.0, 100.0, 100.0}, false},
    {"monochrome", {A::Int}, {1}, false},
    {"oilpaint", {A::Float}, {2.0}, false},
    {"pixelate", {A::Int}, {10}, true},
    {"sepiatone", {A::Level}, {204}, false},
    {"sharpen", {A::Float}, {5.0}, false},
    {"solarize", {A::Level}, {128}, false},
    {"swirl", {A::Int}, {180}, true},
    {"tint", {A::Int, A::Level}, {16777215, 128}, false},
    {"waterripple", {A::Int, A::Int, A::Int, A::Float, A::Float}, {32, 1, 0, 0.5, 0.5}, true},
    {"xflip", {}, {}, true},
    {"yflip", {}, {}, true},
};

// Argument i lives in ints[] or floats[] at its rank among arguments of that kind.
bool slotOf(int32_t index, int32_t argIndex, bool& isFloat, int32_t& rank) {
    const FilterInfo& f = kFilters[index];
    if (argIndex < 0 || argIndex >= 5 || f.kinds[argIndex] == A::None) return false;
    isFloat = f.kinds[argIndex] == A::Float;
    rank = 0;
    // Counts the earlier arguments of the same storage kind; Int and Level share ints[]. For
    // waterripple, argument 2 gets ints[2], while argument 3, the first Float, gets floats[0].
    for (int32_t i = 0; i < argIndex; ++i)
        if ((f.kinds[i] == A::Float) == isFloat) ++rank;
    return true;
}

int32_t applyOne(int32_t index, const FilterSlot& s, gfx::ResultPlanes& p) {
    gfx::Bitmap& b = *p.bitmap;
    const auto& i = s.ints;
    const auto& f = s.floats;
    // The subscripts below are ranks within ints or floats, as slotOf assigns them, not argument
    // numbers.
    switch (index) {
    case 0: return gfx::blurBitmap(b, f[0], -1);
    case 1: return gfx::charcoalBitmap(b, f[0], 1.0);
    // A negative second argument is raised to 0 here, because setFilterArg accepts it.
    case 2: return gfx::contrastBitmap(b, i[0] != 0, std::max(0, i[1]));
    case 3: return gfx::edgeBitmap(b, f[0]);
    case 4: return gfx::embossBitmap(b, f[0], 1.0);
    case 5: return gfx::gammaBitmap(b, f[0], f[1], f[2]);
    case 6: return gfx::grayscaleBitmap(b);
    case 7: return gfx::invertBitmap(b);
    case 8: return gfx::modulateBitmap(b, f[0], f[1], f[2]);
    case 9: return i[0] ? gfx::monochromeDithered(b) : gfx::monochromeThreshold(b);
    case 10: return gfx::oilPaintBitmap(b, f[0]);
    case 11: return gfx::pixelateBitmap(b, i[0]);
    case 12: return gfx::sepiaBitmap(b, i[0]);
    case 13: return gfx::sharpenBitmap(b, f[0], 1.0);
    case 14: return gfx::solarizeBitmap(b, i[0]);
    // Mask and alpha go along with the bitmap so that they keep matching the moved pixels; either
    // may be null.
    case 15: return gfx::swirlPlanes(b, p.mask.get(), p.alpha.get(), i[0]);
    // The stored colour may use all 32 bits, so the top byte is cut off here.
    case 16: return gfx::tintBitmap(b, static_cast<uint32_t>(i[0]) & 0xFFFFFF, i[1]);
    case 17: {
        gfx::RippleParams r{double(i[0]), double(i[1]), double(i[2]), f[0], f[1]};
        return gfx::ripplePlanes(b, p.mask.get(), p.alpha.get(), r);
    }
    case 18: return gfx::flipPlanes(b, p.mask.get(), p.alpha.get(), true);
    default: return gfx::flipPlanes(b, p.mask.get(), p.alpha.get(), false);
    }
}

}  // namespace

// The index is not checked; it must come from findFilter after its -1 has been ruled out, or from
// a loop below kFilterCount.
const FilterInfo& filterInfo(int32_t index) { return kFilters[index]; }

int32_t findFilter(std::string_view name) {
    for (int32_t i = 0; i < kFilterCount; ++i) {
        std::string_view n = kFilters[i].name;
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                // Only the caller's letters are lowered, so table names must be lower case to be
                // found: "XFlip" matches "xflip".
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return i;
    }
    return -1;
}

// Kinds are filled from the front, so the first None ends the list. The bound of 5 is needed for
// waterripple, which uses every place and has no None.
int32_t filterArgCount(int32_t index) {
    int32_t n = 0;
    while (n < 5 && kFilters[index].kinds[n] != A::None) ++n;
    return n;
}

FilterSlot defaultFilterSlot(int32_t index) {
    FilterSlot s;
    s.on = true;
    // Defaults take the same route as script values, so they land in the right array and rank.
    for (int32_t a = 0; a < filterArgCount(index); ++a) setFilterArg(index, s, a, kFilters[index].defaults[a]);
    return s;
}

// On an error the slot keeps its old value, since the checks come before the stores.
int32_t setFilterArg(int32_t index, FilterSlot& slot, int32_t argIndex, double value) {
    bool isFloat;
    int32_t rank;
    if (!slotOf(index, argIndex, isFloat, rank)) return ERR_WRONGUSAGE;
    const bool colour = index == 16 && argIndex == 0;
    // Limiting the size first keeps the casts below within range. A colour has its own limits
    // because it may need all 32 bits.
    if (!std::isfinite(value) || (!colour && std::fabs(value) > 65536) || (colour && (value < 0 || value > 4294967295.0)))
        return ERR_WRONGUSAGE;
    if (isFloat) {
        slot.floats[rank] = value;
    } else if (colour) {
        slot.ints[rank] = static_cast<int32_t>(static_cast<uint32_t>(value));
    } else {
        int32_t v = static_cast<int32_t>(value);
        // Level values are clamped, not refused: 300 becomes 255 and -5 becomes 0. Beyond 65536
        // the check above has already refused them.
        if (kFilters[index].kinds[argIndex] == A::Level) v = std::clamp(v, 0, 255);
        slot.ints[rank] = v;
    }
    return ERR_NONE;
}

double filterArg(int32_t index, const FilterSlot& slot, int32_t argIndex) {
    bool isFloat;
    int32_t rank;
    if (!slotOf(index, argIndex, isFloat, rank)) return 0;
    if (isFloat) return slot.floats[rank];
    // Undoes the signed storage: $FFFFFFFF is kept as -1 and comes back as 4294967295.
    if (index == 16 && argIndex == 0) return static_cast<uint32_t>(slot.ints[rank]);
    return slot.ints[rank];
}

int32_t applyLayerFilters(const Layer& layer, gfx::ResultPlanes& planes) {
    std::vector<int32_t> order;
    for (int32_t i = 0; i < kFilterCount; ++i)
        if (layer.filters[i].on) order.push_back(i);
    // Higher priority runs first, and the stable sort keeps table order among equals. With blur
    // and invert at 0 and tint at 5, the order is tint, blur, invert.
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return layer.filters[a].priority > layer.filters[b].priority; });
    for (int32_t i : order)
        if (int32_t err = applyOne(i, layer.filters[i], planes)) return err;
    return ERR_NONE;
}

// Goes by the table flag of the filters switched on, whatever their arguments: swirl counts even
// with an angle of 0.
bool movesPixels(const Layer& layer) {
    for (int32_t i = 0; i < kFilterCount; ++i)
        if (layer.filters[i].on && kFilters[i].movesPixels) return true;
    return false;
}

}  // namespace disp
