// The text output commands: Print, TextOut and the cursor, margins, tabs,
// colours and styles, encodings, metrics and line input.
#include <string>

#include "base/error_codes.h"
#include "display/display.h"
#include "display/layer.h"
#include "display/layer_switch.h"
#include "framework/args.h"
#include "framework/error_report.h"
#include "framework/value_text.h"
#include "graphics/output.h"
#include "text/line_input.h"
#include "text/text_handlers.h"
#include "text/text_ops.h"
#include "text/utf8.h"

namespace text {
namespace {

// Turns script arguments into calls on shared text state: the cursor, the attributes, the default
// encoding and the current font. Output commands hand a string or a TextRequest to printText or
// textOutAt, while the width and extent commands run a request through prepareText without drawing
// it. InKeyStr feeds keys to a LineInput, echoes them through printText and takes the echoes back
// before it prints the final text. checkCurrentFont comes before layout because it opens the
// default font on first use.
int32_t checkEncoding(VmState* L, int index) {
    int32_t e = fw::optInteger(L, index, textSettings().encoding);
    if (e != ENCODING_ISO8859_1 && e != ENCODING_UTF8) fw::raiseError(L, ERR_WRONGUSAGE);
    return e;
}

void checkWrap(VmState* L, int32_t wrap) {
    if (wrap < 0) fw::raiseError(L, ERR_WRONGUSAGE);
}

// The arguments of every value joined by one blank.
std::string joinedValues(VmState* L) {
    std::string text;
    // Without arguments the result is empty, so NPrint then sends just its newline; "a" and "b"
    // give "a b".
    for (int i = 1, n = vm::vmGetTop(L); i <= n; ++i) {
        if (i > 1) text += ' ';
        text += fw::valueToText(L, i);
    }
    return text;
}

// TextOut's and CreateTextObject's layout: an options table at index, or
// align and wordwrap (and for text objects the encoding) as plain values.
void readLayoutArgs(VmState* L, int index, bool withTable, TextRequest& r) {
    // Set first so that a missing argument, or a table without "encoding", leaves the default in
    // force.
    r.encoding = textSettings().encoding;
    if (!fw::hasArg(L, index)) return;
    if (vm::vmType(L, index) == vm::VT_TABLE) {
        fw::getIntField(L, index, "align", r.layout.align);
        fw::getIntField(L, index, "wordwrap", r.layout.wrap);
        checkWrap(L, r.layout.wrap);
        int32_t encoding = r.encoding;
        if (fw::getIntField(L, index, "encoding", encoding)) {
            if (encoding != ENCODING_ISO8859_1 && encoding != ENCODING_UTF8) fw::raiseError(L, ERR_WRONGUSAGE);
            r.encoding = encoding;
        }
        int32_t color;
        if (fw::getIntField(L, index, "color", color)) r.color = static_cast<uint32_t>(color);
        if (!withTable) return;
        vm::vmPushString(L, "wordwraptable");
        vm::vmGetTable(L, index);
        if (vm::vmType(L, -1) == vm::VT_TABLE) {
            // Widths are read from index 0 up to the first nil, so an entry after a gap is not
            // seen. Index 32766 is already refused, which allows 32766 widths at most.
            for (int k = 0;; ++k) {
                vm::vmRawGetIndex(L, -1, k);
                bool present = vm::vmType(L, -1) != vm::VT_NIL;
                double w = vm::vmToNumber(L, -1);
                // Drops the entry just read, leaving the width table on top for the next round;
                // its type and number must be taken before this.
                vm::vmSetTop(L, -2);
                if (!present) break;
                if (k >= 32766) fw::raiseError(L, ERR_INTERNAL);
                if (w < 0) fw::raiseError(L, ERR_WRONGUSAGE);
                // Capped before the cast because a script number can exceed int32.
                r.layout.wrapTable.push_back(static_cast<int32_t>(std::min(w, 2147483647.0)));
            }
        }
        vm::vmSetTop(L, -2);
        return;
    }
    r.layout.align = fw::optInteger(L, index, ALIGN_LEFT);
    r.layout.wrap = fw::optInteger(L, index + 1, 0);
    checkWrap(L, r.layout.wrap);
    // Only callers without a width table take a plain encoding; TextOut's plain form ends at
    // wordwrap.
    if (!withTable) r.encoding = checkEncoding(L, index + 2);
}

int print(VmState* L, bool newline) {
    checkCurrentFont(L);
    std::string text = joinedValues(L);
    if (newline) text += '\n';
    return printText(text, true, scriptConstants(L));
}

// Prepares text with the current attributes for measuring.
void measure(VmState* L, std::string_view bytes, int32_t encoding, StyledText& styled, TextLayout& layout) {
    checkCurrentFont(L);
    TextRequest r;
    r.bytes = bytes;
    r.encoding = encoding;
    if (int32_t err = prepareText(r, scriptConstants(L), styled, layout)) fw::raiseError(L, err);
}

}  // namespace

int cmdPrint(VmState* L) { return print(L, false); }
int cmdNPrint(VmState* L) { return print(L, true); }

int cmdTextOut(VmState* L) {
    // Three to five arguments: position and text, then either one options table or align and
    // wordwrap.
    fw::checkArgCount(L, 3, 5);
    int32_t x = fw::checkInteger(L, 1), y = fw::checkInteger(L, 2);
    std::string text = fw::checkString(L, 3);
    checkCurrentFont(L);
    TextRequest r;
    readLayoutArgs(L, 4, true, r);
    r.bytes = text;
    return textOutAt(x, y, r, scriptConstants(L));
}

int cmdLocate(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    return locateCursor(fw::checkInteger(L, 1), fw::checkInteger(L, 2));
}

int cmdSetMargins(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    return setMargins(fw::checkInteger(L, 1), fw::checkInteger(L, 2));
}

int cmdAddTab(VmState* L) {
    fw::checkArgCount(L, 1, -1);
    // Stops are added one at a time and not undone: if the third value fails, the first two stay
    // set.
    for (int i = 1, n = vm::vmGetTop(L); i <= n; ++i)
        if (int32_t err = addTabStop(fw::checkInteger(L, i))) return err;
    return 0;
}

int cmdResetTabs(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    textCursor().tabs.clear();
    return 0;
}

int cmdSetFontColor(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // Keeps the low 24 bits, so 0xFF123456 is stored as 0x123456.
    textSettings().attributes.color = static_cast<uint32_t>(fw::checkInteger(L, 1)) & 0xFFFFFF;
    return 0;
}

int cmdSetFontStyle(VmState* L) {
    fw::checkArgCount(L, 1, 4);
    uint32_t style = static_cast<uint32_t>(fw::checkInteger(L, 1));
    // Three slots are enough because the argument check allows at most four arguments, the first
    // being the style.
    double values[3];
    int count = vm::vmGetTop(L) - 1;
    for (int i = 0; i < count; ++i) values[i] = fw::checkNumber(L, i + 2);
    TextAttributes& a = textSettings().attributes;
    // Tested before applyFontStyle so that a refusal leaves the attributes as they were. The font
    // is looked up only when antialiasing is asked for.
    if ((style & STYLE_ANTIALIAS) && !checkCurrentFont(L).antialiasCapable) return ERR_ANTIALIAS;
    return applyFontStyle(a, style, values, count);
}

int cmdSetDefaultEncoding(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t e = fw::checkInteger(L, 1);
    if (e != ENCODING_ISO8859_1 && e != ENCODING_UTF8) return ERR_WRONGUSAGE;
    textSettings().encoding = e;
    return 0;
}

int cmdTextWidth(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    std::string text = fw::checkString(L, 1);
    StyledText styled;
    TextLayout layout;
    measure(L, text, checkEncoding(L, 2), styled, layout);
    vm::vmPushNumber(L, layout.advanceWidth);
    return 1;
}

int cmdTextHeight(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // The string is checked but not measured: the height is the font's own, so a text of several
    // lines gives the same number.
    fw::checkString(L, 1);
    vm::vmPushNumber(L, checkCurrentFont(L).height);
    return 1;
}

int cmdTextExtent(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    std::string text = fw::checkString(L, 1);
    StyledText styled;
    TextLayout layout;
    measure(L, text, checkEncoding(L, 2), styled, layout);
    TextExtentResult e = extentOf(styled, layout);
    vm::vmNewTable(L);
    fw::setIntField(L, "minx", e.minX);
    fw::setIntField(L, "maxx", e.maxX);
    fw::setIntField(L, "miny", e.minY);
    fw::setIntField(L, "maxy", e.maxY);
    fw::setIntField(L, "width", e.width);
    fw::setIntField(L, "height", e.height);
    return 1;
}

namespace {

// While the line input runs, the display has layers on so that every echo
// is a PRINT layer that backspace and the end of the input take back; the
// display's own setting returns when the input ends, however it ends.
class EchoLayers {
public:
    // Without a display as the current output, display_ stays null: echoes are still counted, but
    // no layer setting is touched and no layer removed.
    EchoLayers() {
        gfx::OutputDevice* out = gfx::currentOutput();
        if (!out || out->kind != gfx::OUTPUT_DISPLAY || !out->owner) return;
        display_ = static_cast<disp::Display*>(out->owner);
        // Must be read before layers are switched on, or end() would restore the wrong setting.
        wasOn_ = display_->layersEnabled;
        disp::setLayersEnabled(*display_, true);
    }
    // Covers the early returns of InKeyStr, which leave without calling end() themselves.
    ~EchoLayers() { end(); }
    EchoLayers(const EchoLayers&) = delete;
    EchoLayers& operator=(const EchoLayers&) = delete;

    void added() { ++count_; }
    // Removes the newest PRINT layer, so it counts on nothing else having printed since the last
    // echo.
    void takeBack() {
        if (count_ == 0) return;
        --count_;
        if (display_) disp::removeNewestLayer(*display_, disp::LT_PRINT);
    }
    // Takes the echoes back while layers are still on, then restores the setting. A second call,
    // such as the destructor's after an explicit one, finds a zero count and a null display and
    // does nothing.
    void end() {
        while (count_ > 0) takeBack();
        if (display_) disp::setLayersEnabled(*display_, wasOn_);
        display_ = nullptr;
    }

private:
    disp::Display* display_ = nullptr;
    bool wasOn_ = false;
    int32_t count_ = 0;
};

}  // namespace

int cmdInKeyStr(VmState* L) {
    fw::checkArgCount(L, 1, 3);
    int32_t type = fw::checkInteger(L, 1);
    int32_t maxLength = fw::optInteger(L, 2, 0);
    // A numeric 0 counts as false here, whatever vmToBoolean says of it.
    bool password = fw::hasArg(L, 3) && vm::vmToBoolean(L, 3) && !(vm::vmType(L, 3) == vm::VT_NUMBER && vm::vmToNumber(L, 3) == 0);
    checkCurrentFont(L);
    // Asked before any key is read, so the user does not type a line that could not be shown.
    if (int32_t err = cursorTextRefusal()) return err;
    LineInputKeySource source = lineInputKeySource();
    // Keys come from the event queue; without it there is no keyboard to read.
    if (!source) return ERR_WRONGUSAGE;
    EchoLayers echoLayers;
    TextCursor& cursor = textCursor();
    // Echoing moves the cursor; the final text has to start again from here.
    const int32_t startX = cursor.x, startY = cursor.y;
    std::vector<std::pair<int32_t, int32_t>> echoes;  // cursor before each echo
    LineInput input(type, maxLength, password);
    for (;;) {
        int32_t key = 0, error = 0;
        // A source that has no more keys ends the input like a finished line: the text so far is
        // printed and returned.
        if (!source(L, key, error)) break;
        if (key < 0) {
            // Quit request: the echoes go, the quit error ends the input.
            return error ? error : ERR_WRONGUSAGE;
        }
        LineInput::Step step = input.feed(key);
        if (step == LineInput::Step::Finished) break;
        if (step == LineInput::Step::Appended) {
            // Saved before printing, one entry for each appended character. If echoes start at x
            // 10 and each is 8 wide, "ab" stores 10 and 18, and a backspace returns to 18.
            echoes.emplace_back(cursor.x, cursor.y);
            if (int32_t err = printText(std::string(1, input.echo()), false, nullptr)) return err;
            // Counted only after printText succeeded, so the count matches the echoes that were
            // drawn.
            echoLayers.added();
        } else if (step == LineInput::Step::Removed) {
            // Needs a non-empty list: a Removed step must answer an earlier Appended one.
            cursor.x = echoes.back().first, cursor.y = echoes.back().second;
            echoes.pop_back();
            echoLayers.takeBack();
        }
    }
    // The echoes go before the whole line is printed, so that print runs under the display's own
    // layer setting and appears as one text instead of one per key.
    echoLayers.end();
    cursor.x = startX, cursor.y = startY;
    if (int32_t err = printText(input.shownText(), false, nullptr)) return err;
    // Returns text(), not the shownText() that was printed, and passes the length so that zero
    // bytes survive.
    vm::vmPushBytes(L, input.text().data(), input.text().size());
    return 1;
}

}  // namespace text
