// Text layout: measuring, word wrapping, tab stops, runs and alignment.
#include "text/layout.h"

#include <algorithm>

#include "base/error_codes.h"

namespace text {
namespace {

bool isSeparator(uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The style bits a glyph depends on.
uint32_t glyphStyle(uint32_t style) { return style & (STYLE_BOLD | STYLE_ITALIC | STYLE_ANTIALIAS); }

int32_t advanceOf(const TextAttributes& a, uint32_t c) {
    const Glyph* g = getGlyph(*a.font, c, glyphStyle(a.style));
    return g ? g->advance : 0;
}

// One placed piece of pass one: characters [start, end) at x on a line.
struct Placement {
    uint32_t start, end;
    int32_t line, x;
};

}  // namespace

TextMetrics measureChars(const TextAttributes& a, const uint32_t* chars, size_t count) {
    TextMetrics m;
    FontHandle& font = *a.font;
    m.height = font.height;
    int32_t pen = 0;
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    uint32_t style = glyphStyle(a.style);
    for (size_t i = 0; i < count; ++i) {
        const Glyph* g = getGlyph(font, chars[i], style);
        if (!g) continue;
        if (g->width > 0 && g->height > 0) {
            minX = std::min(minX, pen + g->left);
            maxX = std::max(maxX, pen + g->left + g->width - 1);
            minY = std::min(minY, font.baseline - g->top);
            maxY = std::max(maxY, font.baseline - g->top + g->height - 1);
        }
        pen += g->advance;
    }
    m.advance = pen;
    if (maxX >= minX) {
        m.inkMinX = minX, m.inkMaxX = maxX, m.inkMinY = minY, m.inkMaxY = maxY;
        // Native fonts get bold and italic drawn by us, not by the font engine.
        if (font.kind != EngineKind::Inbuilt) {
            if ((a.style & STYLE_BOLD) && !font.hasBoldFace && !(a.style & STYLE_ANTIALIAS)) m.inkMaxX += 1;
            if (a.style & STYLE_ITALIC) {
                m.inkMaxX += font.baseline / 2;
                m.inkMinX -= (font.height - font.baseline) / 2;
            }
        }
    }
    m.fullWidth = std::max(m.advance, m.inkMaxX + 1);
    auto extend = [&](int32_t top, int32_t bottom, int32_t left, int32_t right) {
        m.extTop = std::min(m.extTop, -top);
        m.extBottom = std::max(m.extBottom, bottom);
        m.extLeft = std::min(m.extLeft, -left);
        m.extRight = std::max(m.extRight, right);
    };
    int32_t edge = (a.style & STYLE_EDGE) ? a.edgeSize : 0;
    if (edge) extend(edge, edge, edge, edge);
    if (a.style & STYLE_SHADOW) {
        int32_t dx, dy;
        shadowOffset(a, dx, dy);
        // With an edge the shadow is the edged shape, moved.
        extend(std::max(0, edge - dy), std::max(0, edge + dy), std::max(0, edge - dx), std::max(0, edge + dx));
    }
    return m;
}

int32_t layoutText(const StyledText& text, const LayoutRequest& request, TextLayout& out) {
    out.runs.clear();  // keeps its capacity for the next text
    out.lines = 1, out.lineHeight = 0, out.width = 0, out.endX = 0, out.advanceWidth = 0;
    const std::vector<uint32_t>& ch = text.chars;
    const TextAttributes& first = text.attrs.front();
    if (!first.font) return ERR_DEFFONT;
    for (const TextAttributes& a : text.attrs)
        if ((a.style & STYLE_ANTIALIAS) && !a.font->antialiasCapable) return ERR_ANTIALIAS;
    out.lineHeight = first.font->height;

    // Pass one: words, blanks, tabs and line breaks.
    std::vector<Placement> placed;
    int32_t line = 0;
    int64_t x = request.startX;
    auto wrapOf = [&](int32_t n) {
        return n < static_cast<int32_t>(request.wrapTable.size()) ? request.wrapTable[n] : request.wrap;
    };
    size_t i = 0;
    while (i < ch.size()) {
        uint32_t c = ch[i];
        out.advanceWidth = static_cast<int32_t>(std::max<int64_t>(out.advanceWidth, x));
        if (c == '\r') {
            ++i;
        } else if (c == '\n') {
            ++line, x = 0, ++i;
        } else if (c == '\t') {
            int32_t wrap = wrapOf(line);
            auto stop = std::upper_bound(request.tabs.begin(), request.tabs.end(), x);
            if (stop == request.tabs.end() || (wrap > 0 && *stop > wrap)) ++line, x = 0;
            else x = *stop;
            ++i;
        } else if (c == ' ') {
            int64_t adv = advanceOf(text.attrs[text.attrOf[i]], c);
            placed.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(i + 1), line, static_cast<int32_t>(x)});
            x += adv, ++i;
        } else {
            size_t end = i;
            int64_t width = 0;
            for (; end < ch.size() && !isSeparator(ch[end]); ++end) width += advanceOf(text.attrs[text.attrOf[end]], ch[end]);
            int32_t wrap = wrapOf(line);
            // A word that would end beyond the wrap width starts a new line,
            // unless it is the first thing on its line.
            if (wrap > 0 && x > 0 && x + width > wrap) ++line, x = 0;
            placed.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(end), line, static_cast<int32_t>(x)});
            x += width, i = end;
        }
        if (x > INT32_MAX / 2) return ERR_MEM;  // no plane could hold it
    }
    out.lines = line + 1;
    out.endX = static_cast<int32_t>(x);
    out.advanceWidth = std::max(out.advanceWidth, out.endX);

    // Pass two: runs of equal attributes and contiguous characters.
    for (const Placement& p : placed) {
        int32_t px = p.x;
        for (uint32_t k = p.start; k < p.end;) {
            uint32_t attr = text.attrOf[k];
            uint32_t end = k;
            while (end < p.end && text.attrOf[end] == attr) ++end;
            TextRun* last = out.runs.empty() ? nullptr : &out.runs.back();
            int32_t width = 0;
            for (uint32_t j = k; j < end; ++j) width += advanceOf(text.attrs[attr], ch[j]);
            if (last && last->line == p.line && last->attr == attr && last->start + last->length == k &&
                last->x + last->metrics.advance == px) {
                last->length += end - k;
                last->metrics.advance += width;
            } else {
                TextRun run;
                run.start = k, run.length = end - k, run.attr = attr, run.line = p.line, run.x = px;
                run.y = p.line * out.lineHeight;
                run.metrics.advance = width;
                out.runs.push_back(run);
            }
            px += width;
            k = end;
        }
    }

    // Trailing blanks of a line go where they would show: with another
    // alignment than left, or under an underline.
    for (size_t r = 0; r < out.runs.size(); ++r) {
        bool lastOfLine = r + 1 == out.runs.size() || out.runs[r + 1].line != out.runs[r].line;
        if (!lastOfLine) continue;
        for (;;) {
            TextRun& run = out.runs[r];
            bool underlined = text.attrs[run.attr].style & STYLE_UNDERLINED;
            if (request.align == ALIGN_LEFT && !underlined) break;
            while (run.length > 0 && ch[run.start + run.length - 1] == ' ') --run.length;
            if (run.length > 0) break;
            int32_t lineNo = run.line;
            out.runs.erase(out.runs.begin() + static_cast<ptrdiff_t>(r));
            if (r == 0 || out.runs[r - 1].line != lineNo) break;
            --r;
        }
    }
    for (TextRun& run : out.runs) run.metrics = measureChars(text.attrs[run.attr], &ch[run.start], run.length);

    // Alignment against the widest line.
    std::vector<int32_t> lineEnd(static_cast<size_t>(out.lines), -1);
    int32_t widest = -1;
    for (const TextRun& run : out.runs) {
        int32_t end = run.x + run.metrics.fullWidth - 1;
        lineEnd[static_cast<size_t>(run.line)] = end;  // runs of a line come in order: the last wins
        widest = std::max(widest, end);
    }
    out.width = widest + 1;
    if (request.align == ALIGN_CENTER || request.align == ALIGN_RIGHT) {
        for (TextRun& run : out.runs) {
            int32_t end = lineEnd[static_cast<size_t>(run.line)];
            run.x += request.align == ALIGN_CENTER ? (widest - end) / 2 : widest - end;
        }
    }
    return ERR_NONE;
}

}  // namespace text
