// PRINT and TEXTOUT layers keep their text: their style keys read back what
// was set and draw the text again as Print or TextOut would have drawn it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The script runner comes before the fixture that uses it.
#include "tests/support/applet_builder.h"
#include "display/layer_test_fixture.h"
#include "text/text_library.h"
#include "text/text_output.h"

namespace text {
namespace {

class TextLayerTest : public disp::LayerLibrariesTest {
protected:
    void SetUp() override {
        LayerLibrariesTest::SetUp();
        if (HasFatalFailure()) return;
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        ASSERT_EQ(registerTextLibrary(L), ERR_NONE);
        vm::vmSetTop(L, 0);
        disp::DisplaySettings s;
        s.width = 160;
        s.height = 60;
        s.fill.color = 0xFFFFFF;
        s.flags = disp::DISP_LAYERS;
        disp::Display* d = nullptr;
        ASSERT_EQ(disp::createDisplay({1, false}, s, d), ERR_NONE);
        ASSERT_EQ(disp::openDisplay(*d, true), ERR_NONE);
        display = d;
        ASSERT_EQ(run("SetFont(#SANS, 14, {engine = #FONTENGINE_INBUILT})\nSetFontColor($000000)"), "");
    }

    void TearDown() override {
        LayerLibrariesTest::TearDown();
        resetTextState();
    }

    std::vector<uint32_t> frame() {
        const platform::NullWindowState& w = *platform::nullWindows().window(display->window);
        std::vector<uint32_t> f(w.pixels);
        for (uint32_t& p : f) p &= 0xFFFFFF;
        return f;
    }
    size_t inked(const std::vector<uint32_t>& f) {
        size_t n = 0;
        for (uint32_t p : f) n += p != 0xFFFFFF;
        return n;
    }

    disp::Display* display = nullptr;
};

TEST_F(TextLayerTest, KeysReadBackWhatWasSet) {
    struct Case {
        const char* draw;
        const char* set;
        const char* show;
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
        run("FreeLayers()\nSetMargins(0, 159)\nLocate(0, 0)");
    }
}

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const char* reset = "FreeLayers()\nSetFont(#SANS, 14, {engine = #FONTENGINE_INBUILT})\nSetFontStyle(#NORMAL)\n"
                            "SetMargins(20, 120)\n";
        ASSERT_EQ(run(std::string(reset) + c.after), "");
        std::vector<uint32_t> want = frame();
        ASSERT_EQ(run(std::string(reset) + c.before), "");
        std::vector<uint32_t> old = frame();
        ASSERT_EQ(run(c.change), "");
        EXPECT_NE(frame(), old);
        EXPECT_EQ(frame(), want);
        EXPECT_GT(inked(want), 0u);
    }
}

TEST_F(TextLayerTest, RefusedKeysLeaveTheLayerAsItWas) {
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
        const char* show = "local s = GetLayerStyle(1)\nDebugPrint(s.text, s.fontsize, s.leftmargin, s.tabs[0], s.x)";
        std::string style = run(show);
        EXPECT_EQ(fails(std::string("SetLayerStyle(1, ") + c.table + ")"), code(c.code));
        EXPECT_EQ(run(show), style);
        run("HideLayer(1)\nShowLayer(1)");
        EXPECT_EQ(frame(), before);
        run("FreeLayers()");
    }
}

}  // namespace
}  // namespace text
