// PRINT, TEXTOUT and TEXTOBJECT layers keep their text: their style keys
// read back what was set and draw the text again as Print, TextOut or the
// text object would have drawn it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

// The script runner comes before the fixture that uses it.
#include "tests/support/applet_builder.h"
#include "display/layer_test_fixture.h"
#include "text/text_library.h"
#include "text/text_output.h"

namespace text {
namespace {

// Runs scripts on a small layered display and compares either the style values they print or the
// pixels of the whole window. SetUp registers the text library, opens the display and fixes font
// and colour, because frame comparisons need both drawings to start from the same state. Most
// tests walk a table of cases: draw a text, change its layer, then read the style or the frame.
// Layers are freed between cases so that the text under test is layer 1 again.
class TextLayerTest : public disp::LayerLibrariesTest {
protected:
    void SetUp() override {
        LayerLibrariesTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so this one has to stop
        // by itself before it uses L.
        if (HasFatalFailure()) return;
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        ASSERT_EQ(registerTextLibrary(L), ERR_NONE);
        // Registration started with the globals table pushed; the scripts start from an empty
        // stack.
        vm::vmSetTop(L, 0);
        disp::DisplaySettings s;
        s.width = 160;
        s.height = 60;
        s.fill.color = 0xFFFFFF;
        // Without layers the text commands would only paint pixels, and GetLayerStyle(1) would
        // have nothing to read.
        s.flags = disp::DISP_LAYERS;
        disp::Display* d = nullptr;
        ASSERT_EQ(disp::createDisplay({1, false}, s, d), ERR_NONE);
        ASSERT_EQ(disp::openDisplay(*d, true), ERR_NONE);
        // Set only once the display is created and open, so frame() must not be called before
        // SetUp has succeeded.
        display = d;
        ASSERT_EQ(run("SetFont(#SANS, 14, {engine = #FONTENGINE_INBUILT})\nSetFontColor($000000)"), "");
    }

    // The text settings, page cursor and page margins are globals that outlive the fixture, so
    // they are reset here for the next test. resetTextState keeps the font pointer; the next SetUp
    // chooses its font again.
    void TearDown() override {
        LayerLibrariesTest::TearDown();
        resetTextState();
    }

    // Returns a copy, so a frame taken earlier stays as it was while later scripts draw.
    std::vector<uint32_t> frame() {
        const platform::NullWindowState& w = *platform::nullWindows().window(display->window);
        std::vector<uint32_t> f(w.pixels);
        // Drops the top byte; two frames are equal when their colours are, whatever the fourth
        // byte holds.
        for (uint32_t& p : f) p &= 0xFFFFFF;
        return f;
    }
    // Counts the pixels that differ from the white fill chosen in SetUp. It needs a frame with the
    // top byte masked off, and white text would count as no ink.
    size_t inked(const std::vector<uint32_t>& f) {
        size_t n = 0;
        for (uint32_t p : f) n += p != 0xFFFFFF;
        return n;
    }

    disp::Display* display = nullptr;
};

// Each case makes layer 1, sets keys on it in the same script and prints them from a second
// script, so the values come from the layer and not from script variables.
TEST_F(TextLayerTest, KeysReadBackWhatWasSet) {
    // Some values are adjusted before they are read back: shadowdir 9 gives 3, shadowsize 100
    // gives 64, and tabs {50, 40} come back sorted as 40 and 50. Setting italic and underlined
    // while clearing italic leaves 8, the underline alone.
    struct Case {
        const char* draw;
        const char* set;
        const char* show;
        // The exact output of DebugPrint, with a space between values and a newline at the end.
        const char* want;
    } cases[] = {
        {"TextOut(10, 10, \"Hello\")", "{text = \"Bye\", color = $FF0000}", "s.text, s.color, s.type", "Bye 16711680 9\n"},
        {"TextOut(10, 10, \"Hello\")", "{fontsize = 20, fontstyle = #BOLD}", "s.font, s.fontsize, s.fontstyle, s.fontengine",
         ":::default_sans 20 2 4\n"},
        {"TextOut(10, 10, \"Hello\")", "{fontstyle = #ITALIC + #UNDERLINED, fontstyleclear = #ITALIC}", "s.fontstyle", "8\n"},
        {"TextOut(10, 10, \"Hello\", {align = #RIGHT})", "{align = #CENTER, encoding = #ENCODING_UTF8}", "s.align, s.encoding",
         "-100000 1\n"},
        {"TextOut(10, 10, \"Hello\")", "{shadowcolor = $FF, shadowdir = 9, shadowsize = 100}",
         "s.shadowcolor, s.shadowdir, s.shadowsize, s.shadow", "255 3 64 0\n"},
        {"Locate(20, 5)\nPrint(\"Hi\")", "{cursorx = 30, cursory = 12, tabs = {50, 40}}", "s.cursorx, s.cursory, s.tabs[0], s.tabs[1], s.type",
         "30 12 40 50 11\n"},
        {"SetMargins(10, 100)\nPrint(\"Hi\")", "{leftmargin = 5, rightmargin = 80}", "s.leftmargin, s.rightmargin", "5 80\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw + std::string(" / ") + c.set);
        ASSERT_EQ(run(std::string(c.draw) + "\nSetLayerStyle(1, " + c.set + ")"), "");
        EXPECT_EQ(run(std::string("local s = GetLayerStyle(1)\nDebugPrint(") + c.show + ")"), c.want);
        // Undoes what a case can leave behind. The margins 0 and 159 span the 160 pixel display,
        // as the right margin is the last usable column.
        run("FreeLayers()\nSetMargins(0, 159)\nLocate(0, 0)");
    }
}

// The change is right when it gives the same pixels as a fresh drawing with the new values. For
// example, a TextOut at (10, 10) moved by (7, 3) and given a new text must match that text drawn
// at (17, 13).
TEST_F(TextLayerTest, ChangedKeysDrawWhatTheCommandWouldDraw) {
    struct Case {
        const char* before;
        const char* change;
        const char* after;
    } cases[] = {
        {"TextOut(10, 10, \"Hello\")", "SetLayerStyle(1, {text = \"World!\"})", "TextOut(10, 10, \"World!\")"},
        {"TextOut(10, 10, \"Hello\")", "TranslateLayer(1, 7, 3)\nSetLayerStyle(1, {text = \"[b]Wo[/b]rld\"})",
         "TextOut(17, 13, \"[b]Wo[/b]rld\")"},
        {"TextOut(10, 10, \"Hello\")", "SetLayerStyle(1, {color = $0000FF, fontsize = 22})",
         "SetFont(#SANS, 22, {engine = #FONTENGINE_INBUILT})\nTextOut(10, 10, \"Hello\", {color = $0000FF})"},
        {"TextOut(10, 10, \"Hello\")", "SetLayerStyle(1, {fontstyle = #SHADOW, shadowcolor = $00FF00, shadowsize = 3})",
         "SetFontStyle(#SHADOW, $00FF00, 3)\nTextOut(10, 10, \"Hello\")"},
        {"Locate(30, 4)\nPrint(\"one two three\")", "SetLayerStyle(1, {text = \"four five six seven\"})",
         "Locate(30, 4)\nPrint(\"four five six seven\")"},
        {"TextOut(10, 4, \"one two three\")", "SetLayerStyle(1, {wordwrap = 40})",
         "TextOut(10, 4, \"one two three\", {wordwrap = 40})"},
        {"TextOut(10, 4, \"one two three\", {wordwraptable = {30, 90}})", "SetLayerStyle(1, {wordwrap = 60})",
         "TextOut(10, 4, \"one two three\", {wordwrap = 60})"},
        {"CreateTextObject(1, \"one two three\")\nDisplayTextObject(1, 10, 4)", "SetLayerStyle(1, {wordwrap = 40})",
         "CreateTextObject(1, \"one two three\", {wordwrap = 40})\nDisplayTextObject(1, 10, 4)"},
        {"CreateTextObject(1, \"one two\", {wordwrap = 40, align = #RIGHT})\nDisplayTextObject(1, 10, 4)",
         "SetLayerStyle(1, {wordwrap = 0, text = \"[u]one[/u] two\"})",
         "CreateTextObject(1, \"[u]one[/u] two\", {align = #RIGHT})\nDisplayTextObject(1, 10, 4)"},
        // An object without ink still leaves a layer that a text can fill.
        {"CreateTextObject(1, \"\")\nDisplayTextObject(1, 10, 4)", "SetLayerStyle(1, {text = \"Hello\"})",
         "CreateTextObject(1, \"Hello\")\nDisplayTextObject(1, 10, 4)"},
        // A new picture of a turned or scaled object keeps its angle and scale factors.
        {"CreateTextObject(1, \"Hello\")\nRotateTextObject(1, 30)\nDisplayTextObject(1, 10, 4)",
         "SetLayerStyle(1, {color = $0000FF, fontstyle = #BOLD})",
         "SetFontStyle(#BOLD)\nCreateTextObject(1, \"Hello\", {color = $0000FF})\nRotateTextObject(1, 30)\n"
         "DisplayTextObject(1, 10, 4)"},
        {"CreateTextObject(1, \"Hi\")\nScaleTextObject(1, \"200%\", \"150%\")\nDisplayTextObject(1, 10, 4)",
         "TranslateLayer(1, 5, 2)\nSetLayerStyle(1, {text = \"Hello\"})",
         "CreateTextObject(1, \"Hello\")\nScaleTextObject(1, \"200%\", \"150%\")\nDisplayTextObject(1, 15, 6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Both drawings start from this state, since a case's own SetFont or SetFontStyle would
        // otherwise carry over into the next drawing. The margins are narrower than the display,
        // so Print depends on them, and SetMargins also puts the cursor at (20, 0).
        const char* reset = "FreeLayers()\nSetFont(#SANS, 14, {engine = #FONTENGINE_INBUILT})\nSetFontStyle(#NORMAL)\n"
                            "SetMargins(20, 120)\n";
        // The expected picture is drawn first and copied; the reset before the second drawing then
        // removes its layers.
        ASSERT_EQ(run(std::string(reset) + c.after), "");
        std::vector<uint32_t> want = frame();
        ASSERT_EQ(run(std::string(reset) + c.before), "");
        std::vector<uint32_t> old = frame();
        ASSERT_EQ(run(c.change), "");
        // Without this check a change that did nothing could pass whenever both drawings happened
        // to look alike.
        EXPECT_NE(frame(), old);
        EXPECT_EQ(frame(), want);
        // Two blank frames would be equal too, so the expected one must contain ink.
        EXPECT_GT(inked(want), 0u);
    }
}

// A refused SetLayerStyle must change nothing, neither the stored style nor the picture.
TEST_F(TextLayerTest, RefusedKeysLeaveTheLayerAsItWas) {
    // Several tables pair a valid text with a bad value, such as text \"x\" with encoding 2. If
    // keys were applied one at a time, the new text would remain after the error.
    struct Case {
        const char* table;
        int32_t code;
    } cases[] = {
        {"{text = \"x\", encoding = 2}", ERR_WRONGUSAGE},
        {"{text = \"a]b\"}", ERR_TEXTSYNTAX},
        {"{font = \"no such font\"}", ERR_OPENFONT},
        {"{fontsize = 100000}", ERR_OPENFONT},
        {"{fontstyle = 1024}", ERR_WRONGUSAGE},
        {"{leftmargin = 90, rightmargin = 80}", ERR_WRONGUSAGE},
        {"{tabs = {10, -1}}", ERR_NEGCOORDS},
        {"{tabs = 5}", ERR_TABEXPECTED2},
        {"{text = \"x\", shadowradius = 0.5}", ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(run("Locate(20, 5)\nPrint(\"Hello\")"), "");
        std::vector<uint32_t> before = frame();
        // Prints a sample of text, font, margin, tab and position values; the same script runs
        // before and after the refusal.
        const char* show = "local s = GetLayerStyle(1)\nDebugPrint(s.text, s.fontsize, s.leftmargin, s.tabs[0], s.x)";
        std::string style = run(show);
        EXPECT_EQ(fails(std::string("SetLayerStyle(1, ") + c.table + ")"), code(c.code));
        EXPECT_EQ(run(show), style);
        // Hiding and showing makes the display draw the layer again, so a picture damaged by the
        // refused call would appear in the frame even if that call had drawn nothing.
        run("HideLayer(1)\nShowLayer(1)");
        EXPECT_EQ(frame(), before);
        run("FreeLayers()");
    }
}

// The layer of a text object shows what DisplayTextObject draws without
// layers: the object as it is now, scaled and turned, at the same corner.
TEST_F(TextLayerTest, TextObjectLayerShowsTheObjectAsDrawnNow) {
    // The cases cover plain, turned and scaled objects, special positions that depend on the
    // object's final size, and anchors.
    struct Case {
        const char* object;   // makes text object 1
        const char* display;  // DisplayTextObject's arguments after the id
    } cases[] = {
        {"CreateTextObject(1, \"Hello\")", "10, 8"},
        {"CreateTextObject(1, \"Hello\")\nRotateTextObject(1, 30)", "10, 4"},
        {"CreateTextObject(1, \"Hello\")\nScaleTextObject(1, 90, 30)", "#CENTER, #BOTTOM"},
        {"CreateTextObject(1, \"one two\", {wordwrap = 30})\nScaleTextObject(1, \"150%\", 40)\nRotateTextObject(1, -70)",
         "#RIGHT, 2"},
        {"CreateTextObject(1, \"Hello\")", "80, 30, {anchorx = 0.5, anchory = 1}"},
        {"CreateTextObject(1, \"Hello\")", "#CENTER, #CENTER, {anchorx = 1, anchory = 0.5}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object + std::string(" / ") + c.display);
        const std::string display = std::string("DisplayTextObject(1, ") + c.display + ")";
        // The reference is painted with layers off, on a display cleared to white over its full
        // 160 x 60 pixels.
        ASSERT_EQ(run("FreeLayers()\nDisableLayers()\nBox(0, 0, 160, 60, $FFFFFF)\n" + std::string(c.object) + "\n" + display),
                  "");
        std::vector<uint32_t> drawn = frame();
        // Guards against comparing two empty pictures below.
        EXPECT_GT(inked(drawn), 0u);
        // The white box wipes the reference before layers are switched on, so what the next frame
        // shows can only come from the new layer.
        ASSERT_EQ(run("Box(0, 0, 160, 60, $FFFFFF)\nEnableLayers()\n" + display), "");
        EXPECT_EQ(frame(), drawn);
        // The layer keeps its picture while the object changes or goes.
        ASSERT_EQ(run("RotateTextObject(1, 45)\nScaleTextObject(1, 5, 5)\nFreeTextObject(1)\nHideLayer(1)\nShowLayer(1)"), "");
        EXPECT_EQ(frame(), drawn);
    }
}

TEST_F(TextLayerTest, TextObjectLayerTakesInsertOptions) {
    // The insert position 1 puts the object in front of the TextOut layer, which becomes layer 2
    // and reports type 9. The tint 300 reads back as 255. Margins and tabs are absent from the
    // style of a text object layer, so both comparisons with Nil print 1.
    ASSERT_EQ(run("CreateTextObject(1, \"Hello\")\nTextOut(0, 0, \"below\")\n"
                  "DisplayTextObject(1, 20, 10, {name = \"t\", group = \"g\", insertpos = 1, hidden = True, "
                  "transparency = 64, rotate = 90, anchorx = 0.5, border = True, tint = 300})\n"
                  "local s = GetLayerStyle(\"t\")\n"
                  "DebugPrint(s.type, s.group, s.hidden, s.transparency, s.rotate, s.anchorx, s.border, s.tint, "
                  "s.x, s.y, s.text, s.wordwrap, RawGet(s, \"leftmargin\") == Nil, RawGet(s, \"tabs\") == Nil)\n"
                  "DebugPrint(GetLayerStyle(2).type)"),
              "8 g 1 64 90 0.5 1 255 20 10 Hello 0 1 1\n9\n");
}

// DumpLayers names the object a layer shows until the object is freed.
TEST_F(TextLayerTest, DumpLayersOfTextObjectLayers) {
    const char* dump = "DumpLayers()";
    ASSERT_EQ(run("CreateTextObject(1, \"Hi\")\nDisplayTextObject(1, 4, 6, {name = \"a\"})\n"
                  "InsertLayer(0, #TEXTOBJECT, 1, #RIGHT, 5, True)"),
              "");
    const disp::Layer& shown = *disp::displayStack(*display).layers.at(0);
    // The size depends on the font's glyphs, so it is taken from the layer and not written into
    // the expected text.
    const int32_t w = shown.state.placed.width, h = shown.state.placed.height;
    ASSERT_GT(w, 1);
    const std::string size = " - Width: " + std::to_string(w) + " (" + std::to_string(w) + ") - Height: " +
                             std::to_string(h) + " (" + std::to_string(h) + ")";
    // The right-aligned layer starts where its width just fits: a width of 14 would give 160 - 14
    // = 146.
    const std::string right = std::to_string(160 - w);
    // Addresses differ from run to run, so hexadecimal pointers and printed null pointers both
    // become P before the comparison.
    auto masked = [&] { return std::regex_replace(run(dump), std::regex("0x[0-9a-f]+|\\(nil\\)"), "P"); };
    // Builds the whole dump for a given object number: 1 while the object lives, 0 once the layers
    // have lost it. The second layer was inserted hidden, hence its Visible: 0.
    auto expected = [&](int id) {
        return "LAYER SYSTEM INFO - BGPIC: 0 (P)\nsizeof(lvLayer): 1072\nLayers: 2\n"
               "(1) TEXTOBJECT #" + std::to_string(id) + " (P / \"a\") - X: 4 (4) - Y: 6 (6)" + size + " - Visible: 1\n"
               "(2) TEXTOBJECT #" + std::to_string(id) + " (P / \"\") - X: " + right + " (" + right + ") - Y: 5 (5)" + size +
               " - Visible: 0\n";
    };
    EXPECT_EQ(masked(), expected(1));
    // A new object under the same number is not the one the layers show.
    ASSERT_EQ(run("CreateTextObject(1, \"Other\")"), "");
    EXPECT_EQ(masked(), expected(0));
}

TEST_F(TextLayerTest, TextObjectLayerRefusals) {
    // In the anchory case 1e308 * 10 overflows to infinity, and infinity minus infinity is not a
    // number, which is how the script gets a NaN to pass.
    struct Case {
        const char* script;
        int32_t code;
    } cases[] = {
        {"InsertLayer(0, #TEXTOBJECT, 7, 0, 0)", ERR_FINDTEXTOBJECT},
        {"CreateTextObject(2, \"x\")\nFreeTextObject(2)\nInsertLayer(0, #TEXTOBJECT, 2, 0, 0)", ERR_FINDTEXTOBJECT},
        {"CreateTextObject(2, \"x\")\nFreeTextObject(2)\nDisplayTextObject(2, 0, 0)", ERR_FINDTEXTOBJECT},
        {"CreateTextObject(2, \"x\")\nInsertLayer(0, 99, 2, 0, 0)", ERR_WRONGUSAGE},
        {"CreateTextObject(2, \"x\")\nInsertLayer(-1, #TEXTOBJECT, 2, 0, 0)", ERR_INVINSERT},
        {"CreateTextObject(2, \"x\")\nDisplayTextObject(2, 0, 0, {insertpos = -1})", ERR_INVINSERT},
        {"CreateTextObject(2, \"x\")\nDisplayTextObject(2, 0, 0, {filters = 3})", ERR_TABEXPECTED2},
        {"CreateTextObject(2, \"x\")\nDisplayTextObject(2, 0, 0, {anchory = 1e308 * 10 - 1e308 * 10})", ERR_WRONGUSAGE},
        {"CreateTextObject(2, \"x\")\nDisplayTextObject(2, 0, 0)\nSetLayerStyle(1, {wordwrap = -1})", ERR_WRONGUSAGE},
        {"CreateTextObject(2, \"x\")\nDisplayTextObject(2, 0, 0)\nSetLayerStyle(1, {text = \"a]b\"})", ERR_TEXTSYNTAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(fails(c.script), code(c.code));
        // Some cases fail only after their layer was made; without this the next SetLayerStyle(1,
        // ...) would address an old layer.
        run("FreeLayers()");
    }
    // A refused key leaves the object layer as it was.
    ASSERT_EQ(run("DisplayTextObject(2, 0, 0)"), "");
    EXPECT_EQ(run("local s = GetLayerStyle(1)\nDebugPrint(s.text, s.wordwrap)"), "x 0\n");
}

}  // namespace
}  // namespace text

