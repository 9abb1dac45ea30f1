// Every display keeps its own text cursor and tab stops, which go with the
// display; cursor text is refused in double buffering and refresh mode.
#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "display/display.h"
#include "display/display_hooks.h"
#include "display/double_buffer.h"
#include "graphics/output.h"
#include "platform/backend.h"
#include "platform/null/null_backend.h"
#include "text/font_cache.h"
#include "text/text_ops.h"

namespace text {
namespace {

// Checks that cursor position and tab stops belong to the display that is current when they are
// set. The fixture selects the null backend, resets the text state and makes a 16-pixel font the
// current one. Tests create displays with make and switch between them with selectDisplay, after
// which locateCursor, addTabStop, printText and textCursor act on the current display. The last
// test walks a table of states that refuse cursor text, entering and leaving each in turn.
class DisplayCursorTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs without a font. The
    // handle belongs to the font cache, so TearDown has nothing to free for it.
    void SetUp() override {
        platform::selectBackend("null");
        platform::nullWindows().reset();
        disp::installBlitHooks();
        resetTextState();
        FontHandle* f = nullptr;
        ASSERT_EQ(openFont(kSansDefault, 16, FONTENGINE_INBUILT, true, f), ERR_NONE);
        textSettings().attributes.font = f;
        textSettings().attributes.style = STYLE_NORMAL;
    }
    // The current output is cleared first, since it may still point into a display or, after an
    // early ASSERT return, at a device local to the test.
    void TearDown() override {
        gfx::setCurrentOutput(nullptr);
        disp::freeAllDisplays();
    }
    disp::Display& make(int32_t id) {
        disp::DisplaySettings s;
        s.width = 200, s.height = 100;
        disp::Display* d = nullptr;
        EXPECT_EQ(disp::createDisplay({id, false}, s, d), ERR_NONE);
        return *d;
    }
};

TEST_F(DisplayCursorTest, EachDisplayKeepsItsCursorAndTabs) {
    disp::Display& one = make(1);
    disp::Display& two = make(2);
    disp::selectDisplay(one, false);
    ASSERT_EQ(locateCursor(30, 40), ERR_NONE);
    ASSERT_EQ(addTabStop(120), ERR_NONE);
    ASSERT_EQ(printText("ab", true, nullptr), ERR_NONE);
    // The width of "ab" depends on the font, so the value is kept and compared after the switch
    // back.
    const int32_t afterPrint = textCursor().x;
    EXPECT_GT(afterPrint, 30);

    disp::selectDisplay(two, false);
    EXPECT_EQ(textCursor().x, 0);
    EXPECT_EQ(textCursor().y, 0);
    EXPECT_TRUE(textCursor().tabs.empty());
    ASSERT_EQ(printText("x\n", true, nullptr), ERR_NONE);
    // One line feed from y 0 adds the line height, which openInbuiltFace sets to the requested
    // size, 16.
    EXPECT_EQ(textCursor().y, 16);

    disp::selectDisplay(one, false);
    EXPECT_EQ(textCursor().x, afterPrint);
    EXPECT_EQ(textCursor().y, 40);
    EXPECT_EQ(textCursor().tabs, std::vector<int32_t>{120});

    // A brush as output: Locate still moves the current display's cursor.
    gfx::OutputDevice brush;
    brush.kind = gfx::OUTPUT_BRUSH;
    brush.width = 50, brush.height = 50;
    gfx::setCurrentOutput(&brush);
    ASSERT_EQ(locateCursor(5, 6), ERR_NONE);
    // The display's output returns before the check, which also keeps the local brush from staying
    // current past its lifetime.
    gfx::setCurrentOutput(&one.output);
    EXPECT_EQ(textCursor().x, 5);
    EXPECT_EQ(textCursor().y, 6);
}

// The second display with id 2 must start at 0, 0 without tabs; state kept by id alone would still
// show 50, 60 and the tab stop 70.
TEST_F(DisplayCursorTest, AFreedDisplayTakesItsCursorAlong) {
    disp::Display& one = make(1);
    disp::Display& two = make(2);
    disp::selectDisplay(two, false);
    ASSERT_EQ(locateCursor(50, 60), ERR_NONE);
    ASSERT_EQ(addTabStop(70), ERR_NONE);
    // Selecting the other display first means that the one being freed is not the current one.
    disp::selectDisplay(one, false);
    ASSERT_EQ(disp::freeDisplay(two), ERR_NONE);
    disp::Display& again = make(2);
    disp::selectDisplay(again, false);
    EXPECT_EQ(textCursor().x, 0);
    EXPECT_EQ(textCursor().y, 0);
    EXPECT_TRUE(textCursor().tabs.empty());
}

TEST_F(DisplayCursorTest, CursorTextIsRefusedWhereItCannotBeShown) {
    disp::Display& d = make(1);
    disp::selectDisplay(d, false);
    gfx::OutputDevice picture;
    // The lambdas capture nothing, so they convert to plain function pointers; whatever they need
    // comes in as arguments.
    struct Case {
        const char* what;
        int32_t (*enter)(disp::Display&, gfx::OutputDevice&);
        void (*leave)(disp::Display&);
        int32_t err;
    } cases[] = {
        {"brush", [](disp::Display&, gfx::OutputDevice& o) { o.kind = gfx::OUTPUT_BRUSH; gfx::setCurrentOutput(&o); return 0; },
         [](disp::Display& d) { gfx::setCurrentOutput(&d.output); }, ERR_SELECTBRUSH},
        {"anim frame", [](disp::Display&, gfx::OutputDevice& o) { o.kind = gfx::OUTPUT_ANIM; gfx::setCurrentOutput(&o); return 0; },
         [](disp::Display& d) { gfx::setCurrentOutput(&d.output); }, ERR_SELECTANIM},
        {"BGPic", [](disp::Display&, gfx::OutputDevice& o) { o.kind = gfx::OUTPUT_BGPIC; gfx::setCurrentOutput(&o); return 0; },
         [](disp::Display& d) { gfx::setCurrentOutput(&d.output); }, ERR_SELECTBG},
        {"mask", [](disp::Display&, gfx::OutputDevice& o) { o.kind = gfx::OUTPUT_MASK; gfx::setCurrentOutput(&o); return 0; },
         [](disp::Display& d) { gfx::setCurrentOutput(&d.output); }, ERR_SELECTMASK},
        {"alpha channel",
         [](disp::Display&, gfx::OutputDevice& o) { o.kind = gfx::OUTPUT_ALPHACHANNEL; gfx::setCurrentOutput(&o); return 0; },
         [](disp::Display& d) { gfx::setCurrentOutput(&d.output); }, ERR_SELECTALPHACHANNEL},
        {"double buffering", [](disp::Display& d, gfx::OutputDevice&) { return disp::beginDoubleBuffer(d, false); },
         [](disp::Display& d) { disp::endDoubleBuffer(d); }, ERR_ENDDOUBLEBUFFER},
        {"refresh mode", [](disp::Display& d, gfx::OutputDevice&) { return disp::beginRefresh(d, true); },
         [](disp::Display& d) { disp::endRefresh(d); }, ERR_BEGINREFRESH},
    };
    for (const Case& c : cases) {
        // ASSERT stops the whole test if a state cannot be entered, as the checks after it would
        // then judge the wrong state.
        ASSERT_EQ(c.enter(d, picture), ERR_NONE) << c.what;
        EXPECT_EQ(cursorTextRefusal(), c.err) << c.what;
        EXPECT_EQ(printText("x", true, nullptr), c.err) << c.what;
        c.leave(d);
        // Checked after each leave, so that a state that lingers is reported under its own name
        // and not by the next case.
        EXPECT_EQ(cursorTextRefusal(), ERR_NONE) << c.what << " left";
    }
    // Seven refused prints have run by now, and x must still be 0; the print below then shows that
    // the display accepts text again.
    const TextCursor before = textCursor();
    EXPECT_EQ(before.x, 0);  // no refused print moved it
    EXPECT_EQ(printText("x", true, nullptr), ERR_NONE);
}

}  // namespace
}  // namespace text
