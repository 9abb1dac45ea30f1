// The program-wide text attributes (style, colours, shadow, edge, font) and
// the rules of SetFontStyle.
#pragma once

#include <cstdint>

#include "text/font.h"

namespace text {

enum ShadowDirection : int32_t {
    SHDWNORTH = 0, SHDWNORTHEAST, SHDWEAST, SHDWSOUTHEAST, SHDWSOUTH, SHDWSOUTHWEST, SHDWWEST, SHDWNORTHWEST,
};

struct TextAttributes {
    uint32_t style = STYLE_NORMAL;
    uint32_t color = 0xFFFFFF;
    uint32_t shadowColor = 0x000000;
    int32_t shadowSize = 1;                    // 1..64
    int32_t shadowDirection = SHDWSOUTHEAST;  // 0..7
    uint32_t edgeColor = 0x000000;
    int32_t edgeSize = 1;                      // 1..64
    FontHandle* font = nullptr;
};

// Shadow and edge sizes into 1..64, a direction outside 0..7 becomes SHDWSOUTHEAST.
void clampShadowAndEdge(TextAttributes& a);

// SetFontStyle: NORMAL resets to NORMAL alone, other bits are OR-ed in.
// SHADOW takes up to three values (colour, size, direction) and EDGE up to
// two (colour, size); `count` values are given. ERR_TOOMANYARGS when a
// style takes fewer values than given.
int32_t applyFontStyle(TextAttributes& a, uint32_t style, const double* values, int count);

// Shadow offset (dx, dy) for the attributes' size and direction.
void shadowOffset(const TextAttributes& a, int32_t& dx, int32_t& dy);

}  // namespace text
