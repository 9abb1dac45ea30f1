// Text operations below the commands: preparing, measuring, printing at the
// cursor, drawing at a position, and the special positions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/layout.h"
#include "text/render.h"
#include "text/tags.h"
#include "text/text_output.h"

namespace text {

struct TextRequest {
    std::string_view bytes;
    int32_t encoding = 0;
    bool tags = true;
    std::optional<uint32_t> color;  // overrides the text colour
    LayoutRequest layout;
    const TextAttributes* base = nullptr;  // instead of the current attributes (text layers)
};

// Decodes, applies the tags over the current attributes and lays out.
// ERR_DEFFONT when no font is set.
int32_t prepareText(const TextRequest& request, const ConstantResolver& constants, StyledText& styled,
                    TextLayout& layout);

// TextExtent's numbers.
struct TextExtentResult {
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0, width = 0, height = 0;
};
TextExtentResult extentOf(const StyledText& styled, const TextLayout& layout);

// Print: lays the text out from the left margin, its first line starting at
// the cursor, wraps at the right margin and moves the cursor behind it.
int32_t printText(std::string_view bytes, bool tags, const ConstantResolver& constants);

// TextOut at (x, y), special positions allowed; the cursor stays.
int32_t textOutAt(int32_t x, int32_t y, const TextRequest& request, const ConstantResolver& constants);

// Locate: special positions refused (ERR_NOCOORDCST); an x outside the
// margins becomes the left margin.
int32_t locateCursor(int32_t x, int32_t y);
// SetMargins: ERR_WRONGUSAGE unless left < right; clamped to the output.
int32_t setMargins(int32_t left, int32_t right);
// AddTab: ERR_NEGCOORDS for a negative stop, ERR_INTERNAL beyond 32 stops.
int32_t addTabStop(int32_t x);

// A special position (CENTER, LEFT, ..., with its offset) for an object of
// objectSize in the current output; other values unchanged. With an anchor
// the result is where the anchor point goes (gfx::resolvePosition).
int32_t resolveOutputPosition(int32_t v, int32_t objectSize, bool vertical, double anchor = 0);

}  // namespace text
