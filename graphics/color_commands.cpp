// Colour commands: RGB, ARGB, the channels, MixRGB, GetRealColor,
// GetRandomColor and GetPen.
#include <algorithm>

#include "base/error_codes.h"
#include "framework/args.h"
#include "graphics/color.h"
#include "graphics/graphics_handlers.h"
#include "graphics/graphics_library.h"

namespace gfx {
namespace {

// Colours are unsigned 32-bit: $80FF0000 stays positive.
int pushColor(VmState* L, uint32_t color) {
    // A double holds every 32-bit integer exactly, so kNoColor arrives in the script as
    // 4294967295.
    vm::vmPushNumber(L, static_cast<double>(color));
    return 1;
}

uint32_t checkColor(VmState* L, int index) { return static_cast<uint32_t>(fw::checkInteger(L, index)); }

}  // namespace

int cmdRGB(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    return pushColor(L, makeRgb(checkColor(L, 1), checkColor(L, 2), checkColor(L, 3)));
}

int cmdARGB(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    return pushColor(L, makeArgb(checkColor(L, 1), checkColor(L, 2)));
}

int cmdRed(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    return pushColor(L, (checkColor(L, 1) >> 16) & 0xFF);
}

int cmdGreen(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    return pushColor(L, (checkColor(L, 1) >> 8) & 0xFF);
}

int cmdBlue(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    return pushColor(L, checkColor(L, 1) & 0xFF);
}

int cmdMixRGB(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    uint32_t c1 = checkColor(L, 1), c2 = checkColor(L, 2);
    // An omitted ratio means 255, which goes almost all the way to c2: black mixed with white
    // gives 0xFEFEFE.
    int32_t ratio = fw::optInteger(L, 3, 255);
    // mixRgb relies on this range and does not check it itself.
    if (ratio < 0 || ratio > 255) return ERR_WRONGUSAGE;
    return pushColor(L, mixRgb(c1, c2, ratio));
}

int cmdGetRealColor(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    return pushColor(L, realColor(checkColor(L, 1), processPixelFormat()));
}

int cmdGetRandomColor(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    return pushColor(L, randomColor());
}

int cmdGetPen(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    // Clamping comes before the pen is used as an index: 300 selects entry 255 and -1 selects
    // entry 0.
    int32_t pen = std::clamp(fw::checkInteger(L, 1), 0, 255);
    bool screen = fw::optNumber(L, 2, 0) != 0;
    // This stays the answer when no hook is set or no palette is available.
    uint32_t color = kNoColor;
    if (screen) {
        // A failing hook may already have written to color, so the value is set back to kNoColor.
        if (libraryHooks().screenPen && !libraryHooks().screenPen(pen, color)) color = kNoColor;
    } else if (libraryHooks().displayPalette) {
        // The hook may return null, for which the colour stays kNoColor.
        if (const uint32_t* palette = libraryHooks().displayPalette()) color = palette[pen];
    }
    return pushColor(L, color);
}

}  // namespace gfx
