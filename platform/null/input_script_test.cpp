// The input-script line parser, and a script played through the null input
// source on a manual clock.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/null/input_script.h"
#include "platform/null/null_backend.h"
#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

TEST(InputScript, ParsesEveryKindOfLine) {
    struct Case {
        const char* line;
        InputKind kind;
        int x, y, button;
        int32_t key;
        size_t count;
    };
    // A qualifiers line comes out as a message of kind None that carries only modifiers. Names
    // ignore case (MIDDLE, esc), a letter key is stored in lower case, and scrolling down is y =
    // -1. The count is 2 for click and key, since each expands to a down and an up.
    const Case cases[] = {
        {"10 move 3 4", InputKind::MouseMove, 3, 4, 0, 0, 1},
        {"10 down right 1 2", InputKind::MouseDown, 1, 2, 2, 0, 1},
        {"10 up MIDDLE -1 2", InputKind::MouseUp, -1, 2, 3, 0, 1},
        {"10 click left 1 2", InputKind::MouseDown, 1, 2, 1, 0, 2},
        {"10 wheel down", InputKind::Wheel, 0, -1, 0, 0, 1},
        {"10 keydown A", InputKind::KeyDown, 0, 0, 0, 'a', 1},
        {"10 keyup esc", InputKind::KeyUp, 0, 0, 0, keys::Esc, 1},
        {"10 key F13", InputKind::KeyDown, 0, 0, 0, keys::F13, 2},
        {"10 resize 640 480", InputKind::WindowResize, 640, 480, 0, 0, 1},
        {"10 windowmove 5 6", InputKind::WindowMove, 5, 6, 0, 0, 1},
        {"10 close", InputKind::WindowClose, 0, 0, 0, 0, 1},
        {"10 quit", InputKind::Quit, 0, 0, 0, 0, 1},
        {"10 qualifiers lshift+RCONTROL", InputKind::None, 0, 0, 0, 0, 1},
        {"10\tdrop 1 2 /tmp/a b.txt", InputKind::DropFile, 1, 2, 0, 0, 1},
    };
    for (const Case& c : cases) {
        ScriptedLine out;
        std::string error;
        ASSERT_TRUE(parseInputScriptLine(c.line, out, error)) << c.line << ": " << error;
        // This has to stop the test on failure, because messages[0] is read next. For click and
        // key only the first half is compared; the count stands for the second.
        ASSERT_EQ(out.messages.size(), c.count) << c.line;
        const InputMessage& m = out.messages[0];
        EXPECT_EQ(m.kind, c.kind) << c.line;
        EXPECT_EQ(m.x, c.x) << c.line;
        EXPECT_EQ(m.y, c.y) << c.line;
        EXPECT_EQ(m.button, c.button) << c.line;
        EXPECT_EQ(m.key, c.key) << c.line;
        EXPECT_EQ(out.timeMillis, 10) << c.line;
    }
    ScriptedLine out;
    std::string error;
    ASSERT_TRUE(parseInputScriptLine("10 qualifiers lshift+RCONTROL", out, error));
    EXPECT_EQ(out.messages[0].modifiers, qualifiers::LShift | qualifiers::RControl);
    ASSERT_TRUE(parseInputScriptLine("10 drop 1 2 /tmp/a b.txt", out, error));
    EXPECT_EQ(out.messages[0].text, "/tmp/a b.txt");
    ASSERT_TRUE(parseInputScriptLine("10 text Hello world", out, error));
    EXPECT_EQ(out.messages[0].text, "Hello world");
    // `out` still holds the result of the text line here, so this also checks that the parser
    // resets `kind` and doesn't leave it at Messages.
    for (const char* blank : {"", "   ", "# a comment"}) {
        ASSERT_TRUE(parseInputScriptLine(blank, out, error));
        EXPECT_EQ(out.kind, ScriptedLine::Blank);
    }
}

TEST(InputScript, RejectsMalformedLines) {
    const char* bad[] = {
        "move 3 4", "-1 move 3 4", "10", "10 move 3", "10 move 3 4 5", "10 down thumb 1 2",
        "10 wheel sideways", "10 key", "10 key NOSUCHKEY", "10 resize 0 5", "10 move 99999999 1",
        "10 jump", "10 close now", "10 qualifiers lshift+hyper", "clock fast", "10 drop 1 2",
        "99999999999999999999 quit",
    };
    // A fresh error string for each line, so that a message left by the line before can't satisfy
    // the second check.
    for (const char* line : bad) {
        ScriptedLine out;
        std::string error;
        EXPECT_FALSE(parseInputScriptLine(line, out, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    // Blanks alone would pass as an empty line, so only the length, 4097 against the limit of
    // 4096, can make this one fail.
    std::string longLine(kMaxInputScriptLine + 1, ' ');
    ScriptedLine out;
    std::string error;
    EXPECT_FALSE(parseInputScriptLine(longLine, out, error));
}

TEST(InputScript, PlaysAFileOnTheManualClockAndEndsWithQuit) {
    testsupport::TempDir dir;
    std::string path = dir.file("input.txt");
    std::ofstream(path) << "clock manual\n100 click left 1 2\n250 qualifiers lshift\n300 key x\n";
    NullInputSource& input = nullInput();
    // The source is shared by the whole process, so messages or a script left from earlier use are
    // dropped first.
    input.reset();
    std::string error;
    ASSERT_TRUE(input.openScript(path, error));
    // openScript has already read the "clock manual" line, so this reads the manual clock and the
    // differences below are exact.
    int64_t start = monotonicMicros();
    InputMessage m;
    EXPECT_FALSE(input.poll(m));
    // Nothing is due before 100 ms, so wait sleeps in slices of 5 ms; twenty of them put the
    // manual clock exactly on 100,000 microseconds.
    ASSERT_TRUE(input.wait(m, 1'000'000));
    EXPECT_EQ(m.kind, InputKind::MouseDown);
    EXPECT_EQ(monotonicMicros() - start, 100'000);
    EXPECT_EQ(m.timeMicros, start + 100'000);
    ASSERT_TRUE(input.poll(m));
    EXPECT_EQ(m.kind, InputKind::MouseUp);
    // The qualifiers line at 250 ms is taken in on the way and not delivered, so the next message
    // seen is the key at 300 ms, already marked with lshift.
    ASSERT_TRUE(input.wait(m, 1'000'000));
    EXPECT_EQ(m.kind, InputKind::KeyDown);
    EXPECT_EQ(m.modifiers, qualifiers::LShift);
    EXPECT_EQ(input.modifiers(), qualifiers::LShift);
    ASSERT_TRUE(input.poll(m));
    EXPECT_EQ(m.kind, InputKind::KeyUp);
    // The closing quit message has the time of the last line, 300 ms, so it's due without more
    // waiting. It comes once, and the poll after it finds nothing.
    ASSERT_TRUE(input.poll(m));
    EXPECT_EQ(m.kind, InputKind::Quit);
    EXPECT_FALSE(input.poll(m));
    input.reset();
    // reset() drops the script but leaves the clock source alone, so the script's clock has to be
    // taken out separately.
    setClockSource(nullptr);
    EXPECT_FALSE(input.openScript(dir.file("missing"), error));
}

}  // namespace
}  // namespace platform
