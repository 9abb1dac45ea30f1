// Text layout: measuring, word wrapping, tab stops, runs and alignment.
//
// Block coordinates: x = 0 is the left edge of the block (the left margin
// for Print, the given x for TextOut), y = 0 the top of the first line; line
// n spans y = n * height .. (n + 1) * height - 1. Positions are 32-bit (runs
// once kept 16-bit positions, which wrapped beyond 32767 pixels).
#pragma once

#include <cstdint>
#include <vector>

#include "text/tags.h"

namespace text {

enum Align : int32_t { ALIGN_LEFT = -90000, ALIGN_CENTER = -100000, ALIGN_RIGHT = -80000 };

// Eleven numbers of a piece of text. The extensions say how far shadow and
// edge reach beyond the ink: left and top are 0 or negative, right and
// bottom 0 or positive, so ink min + left extension is the left edge.
struct TextMetrics {
    int32_t advance = 0;
    int32_t height = 0;
    int32_t inkMinX = 0, inkMinY = 0, inkMaxX = -1, inkMaxY = -1;  // max < min: no ink
    int32_t fullWidth = 0;  // max(advance, inkMaxX + 1)
    int32_t extTop = 0, extBottom = 0, extLeft = 0, extRight = 0;
};

// Metrics of characters drawn with one set of attributes.
TextMetrics measureChars(const TextAttributes& a, const uint32_t* chars, size_t count);

struct LayoutRequest {
    int32_t align = ALIGN_LEFT;
    int32_t wrap = 0;                     // 0: no wrapping
    std::vector<int32_t> wrapTable;       // width of line n; wrap for lines beyond it
    std::vector<int32_t> tabs;            // tab stops in block coordinates, ascending
    int32_t startX = 0;                   // pen x of the first line (Print at the cursor)
};

struct TextRun {
    uint32_t start = 0, length = 0;  // characters of the StyledText
    uint32_t attr = 0;
    int32_t line = 0;
    int32_t x = 0, y = 0;
    TextMetrics metrics;
};

struct TextLayout {
    std::vector<TextRun> runs;
    int32_t lines = 1;
    int32_t lineHeight = 0;
    int32_t width = 0;   // W: largest run end + 1
    int32_t endX = 0;    // pen x at the end of the text (where Print leaves the cursor)
    int32_t advanceWidth = 0;  // widest line by pen advance
};

// Pass one measures words and decides line breaks and tab jumps; pass two
// builds runs of equal attributes, drops trailing blanks where they would
// show and aligns the lines. ERR_ANTIALIAS when ANTIALIAS meets a font that
// cannot anti-alias, ERR_DEFFONT without a font.
int32_t layoutText(const StyledText& text, const LayoutRequest& request, TextLayout& out);

}  // namespace text
