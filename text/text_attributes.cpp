// SetFontStyle's rules and the shadow offsets.
#include "text/text_attributes.h"

#include <algorithm>

#include "base/error_codes.h"

namespace text {

// Applies style changes to text attributes and works out where a shadow falls. applyFontStyle
// refuses surplus values before it changes anything, and after storing new ones runs
// clampShadowAndEdge over the result. That keeps sizes and direction in the range shadowOffset
// works with.
void clampShadowAndEdge(TextAttributes& a) {
    a.shadowSize = std::clamp(a.shadowSize, 1, 64);
    a.edgeSize = std::clamp(a.edgeSize, 1, 64);
    if (a.shadowDirection < 0 || a.shadowDirection > 7) a.shadowDirection = SHDWSOUTHEAST;
}

int32_t applyFontStyle(TextAttributes& a, uint32_t style, const double* values, int count) {
    // SHADOW wins when both bits are set, so the values then go to the shadow alone.
    int accepted = (style & STYLE_SHADOW) ? 3 : (style & STYLE_EDGE) ? 2 : 0;
    if (count > accepted) return ERR_TOOMANYARGS;
    if (style & STYLE_NORMAL) {
        a.style = STYLE_NORMAL;
        return ERR_NONE;
    }
    a.style = (a.style & ~STYLE_NORMAL) | style;
    if (style & STYLE_SHADOW) {
        if (count > 0) a.shadowColor = static_cast<uint32_t>(static_cast<int64_t>(values[0]));
        // Limited before the cast, as a double outside int32 has no defined conversion; 5000
        // passes here and ends as 64.
        if (count > 1) a.shadowSize = static_cast<int32_t>(std::clamp(values[1], -1e9, 1e9));
        if (count > 2) a.shadowDirection = static_cast<int32_t>(std::clamp(values[2], -1e9, 1e9));
    } else if (style & STYLE_EDGE) {
        if (count > 0) a.edgeColor = static_cast<uint32_t>(static_cast<int64_t>(values[0]));
        if (count > 1) a.edgeSize = static_cast<int32_t>(std::clamp(values[1], -1e9, 1e9));
    }
    clampShadowAndEdge(a);
    return ERR_NONE;
}

void shadowOffset(const TextAttributes& a, int32_t& dx, int32_t& dy) {
    static const int8_t kDirections[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    int32_t d = a.shadowSize;
    int dir = a.shadowDirection >= 0 && a.shadowDirection < 8 ? a.shadowDirection : SHDWSOUTHEAST;
    // Diagonals move the full size on both axes: size 4 to the south-east gives (4, 4).
    dx = kDirections[dir][0] * d;
    dy = kDirections[dir][1] * d;
}

}  // namespace text
