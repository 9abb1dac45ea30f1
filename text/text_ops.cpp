// Text operations below the commands: prepare, measure, print, draw.
#include "text/text_ops.h"

#include <algorithm>

#include "base/error_codes.h"
#include "graphics/output.h"
#include "graphics/position.h"
#include "text/text_layer.h"
#include "text/utf8.h"

namespace text {

// Turns text bytes into laid-out text and carries out printing, positioned drawing, cursor moves,
// margins and tab stops. Printing and positioned drawing fill a parameter record, lay it out and
// render it, and hand the image to the output code. The same record goes along when the output
// keeps layers, so a layer can draw its text again. Margins, tabs and cursor are shared state that
// shapes later printing.
int32_t prepareText(const TextRequest& request, const ConstantResolver& constants, StyledText& styled,
                    TextLayout& layout) {
    TextAttributes base = request.base ? *request.base : textSettings().attributes;
    if (!base.font) return ERR_DEFFONT;
    if (request.color) base.color = *request.color;
    std::vector<uint32_t> chars;
    decodeText(request.bytes, request.encoding, chars);
    if (int32_t err = parseTags(chars, base, request.tags, constants, styled)) return err;
    return layoutText(styled, request.layout, layout);
}

// The ink box joins the boxes of all runs that have ink, while width and height come from the
// advance and the first character's font. styled.attrs must not be empty.
TextExtentResult extentOf(const StyledText& styled, const TextLayout& layout) {
    TextExtentResult r;
    r.width = layout.advanceWidth;
    r.height = styled.attrs.front().font ? styled.attrs.front().font->height : 0;
    bool any = false;
    for (const TextRun& run : layout.runs) {
        const TextMetrics& m = run.metrics;
        // A run without ink, such as blanks, has its maximum below its minimum and must not
        // stretch the box.
        if (m.inkMaxX < m.inkMinX) continue;
        int32_t minX = run.x + m.inkMinX + m.extLeft, maxX = run.x + m.inkMaxX + m.extRight;
        int32_t minY = run.y + m.inkMinY + m.extTop, maxY = run.y + m.inkMaxY + m.extBottom;
        // The first inked run sets the box; starting from the zeros would stretch a box that
        // begins at x 5 back to 0.
        if (!any) r.minX = minX, r.maxX = maxX, r.minY = minY, r.maxY = maxY;
        r.minX = std::min(r.minX, minX), r.maxX = std::max(r.maxX, maxX);
        r.minY = std::min(r.minY, minY), r.maxY = std::max(r.maxY, maxY);
        any = true;
    }
    return r;
}

// The cursor moves only after layout and drawing have succeeded, so a failed print leaves it where
// it was.
int32_t printText(std::string_view bytes, bool tags, const ConstantResolver& constants) {
    if (int32_t err = cursorTextRefusal()) return err;
    TextCursor& cursor = textCursor();
    TextLayerParams p;
    p.print = true;
    p.bytes = bytes;
    p.encoding = textSettings().encoding;
    p.tags = tags;
    p.attributes = textSettings().attributes;
    textMargins(p.leftMargin, p.rightMargin);
    p.cursorX = cursor.x, p.cursorY = cursor.y;
    p.tabs = cursor.tabs;
    TextLayout layout;
    TextImage image;
    int32_t blockX, blockY;
    if (int32_t err = layoutTextLayer(p, constants, layout, image, blockX, blockY)) return err;
    // Text without ink leaves no layer, yet the cursor still moves past it below.
    if (image.width > 0) {
        // A layer keeps what its text was drawn from.
        std::shared_ptr<const gfx::LayerParams> params;
        // The record is moved from here, so nothing after this may read p.
        if (textLayersOn()) params = std::make_shared<TextLayerParams>(std::move(p));
        if (int32_t err = drawTextImage(image, blockX, blockY, TextDrawKind::Print, std::move(params))) return err;
    }
    cursor.x = blockX + layout.endX;
    // Three lines of height 16 move the cursor down by 32, to the start of the last line.
    cursor.y += (layout.lines - 1) * layout.lineHeight;
    return ERR_NONE;
}

int32_t textOutAt(int32_t x, int32_t y, const TextRequest& request, const ConstantResolver& constants) {
    TextLayerParams p;
    p.bytes = request.bytes;
    p.encoding = request.encoding;
    p.tags = request.tags;
    p.attributes = request.base ? *request.base : textSettings().attributes;
    if (request.color) p.attributes.color = *request.color;
    p.align = request.layout.align;
    p.wrap = request.layout.wrap;
    p.wrapTable = request.layout.wrapTable;
    textMargins(p.leftMargin, p.rightMargin);
    p.tabs = textCursor().tabs;
    TextLayout layout;
    TextImage image;
    int32_t unused;
    // The block position is not wanted here: it can be worked out only once the layout's size is
    // known.
    if (int32_t err = layoutTextLayer(p, constants, layout, image, unused, unused)) return err;
    // The resolved position is stored in the record as well, so a layer holds plain coordinates
    // and not a special position.
    p.blockX = x = resolveOutputPosition(x, layout.width, false);
    p.blockY = y = resolveOutputPosition(y, layout.lines * layout.lineHeight, true);
    if (image.width == 0) return ERR_NONE;
    std::shared_ptr<const gfx::LayerParams> params;
    if (textLayersOn()) params = std::make_shared<TextLayerParams>(std::move(p));
    return drawTextImage(image, x, y, TextDrawKind::TextOut, std::move(params));
}

int32_t locateCursor(int32_t x, int32_t y) {
    if (gfx::isSpecialPosition(x, gfx::Axis::X) || gfx::isSpecialPosition(y, gfx::Axis::Y)) return ERR_NOCOORDCST;
    TextCursor& c = textCursor();
    int32_t leftMargin, rightMargin;
    textMargins(leftMargin, rightMargin);
    // With margins 20 and 120, an x of 150 becomes 20, while 120 itself is kept. y is taken as
    // given.
    if (x < leftMargin || x > rightMargin) x = leftMargin;
    c.x = x;
    c.y = y;
    return ERR_NONE;
}

int32_t setMargins(int32_t left, int32_t right) {
    if (left >= right) return ERR_WRONGUSAGE;
    int32_t w, h;
    outputSize(w, h);
    TextCursor& c = textCursor();
    left = std::max(0, left);
    // The right margin is the last usable column: on an output 160 wide, 500 becomes 159.
    setTextMargins(left, std::min(w - 1, right));
    // New margins also send the cursor to the left margin of the top line.
    c.x = left;
    c.y = 0;
    return ERR_NONE;
}

int32_t addTabStop(int32_t x) {
    if (x < 0) return ERR_NEGCOORDS;
    std::vector<int32_t>& tabs = textCursor().tabs;
    if (tabs.size() >= 32) return ERR_INTERNAL;
    // Behind any equal stop.
    tabs.insert(std::upper_bound(tabs.begin(), tabs.end(), x), x);
    return ERR_NONE;
}

int32_t resolveOutputPosition(int32_t v, int32_t objectSize, bool vertical, double anchor) {
    int32_t w, h, ex, ey;
    outputSize(w, h);
    outputEdge(ex, ey);
    // Size and edge must belong to the same axis; the edge is the clip's corner, or 0 without a
    // clip.
    gfx::PositionTarget target{vertical ? h : w, vertical ? ey : ex};
    return gfx::resolvePosition(v, vertical ? gfx::Axis::Y : gfx::Axis::X, objectSize, target, anchor);
}

}  // namespace text
