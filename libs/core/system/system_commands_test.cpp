// System commands run as scripts inside the test, with a controllable clock
// where exact times matter, and with launch records and catalogues made here.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "framework/catalog.h"
#include "framework/debug_device.h"
#include "base/error_codes.h"
#include "framework/error_context.h"
#include "framework/error_report.h"
#include "base/error_table.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "libs/core/system/system_info.h"
#include "libs/core/system/system_library.h"
#include "platform/os/clock.h"
#include "tests/support/applet_builder.h"
#include "tests/support/temp_dir.h"

namespace core {
namespace {

// Runs short scripts against the registered system library and compares what they print with exact
// texts. Each test gets a fresh interpreter state and a manual clock, which scripts' waits move
// forward, so elapsed times can be checked to the microsecond. Clock, launch information and
// registries are set outside the interpreter, so TearDown has to undo them for the next test. The
// last test calls the message functions directly instead of running a script.
class SystemScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the library is registered and before a script runs, so they see the
        // manual clock from the start.
        platform::setClockSource(&clock);
        L = vm::vmNewState();
        ASSERT_NE(L, nullptr);
        fw::installErrorHandling(L);
        fw::setDebugDevice("@stdout");
        // The library is registered with the globals table on top of the stack. The stack is
        // emptied afterwards, so scripts start from a clean one.
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        ASSERT_EQ(registerSystemLibrary(L), ERR_NONE);
        vm::vmSetTop(L, 0);
    }

    void TearDown() override {
        // The library's shutdown stage and the registries come before vmClose, while the state
        // still exists for anything they hold in it.
        fw::runShutdownStages(fw::ShutdownStage::System, fw::ShutdownStage::System);
        fw::clearLibraryEntries();
        fw::clearObjectRegistry();
        vm::vmClose(L);
        fw::resetErrorContext();
        fw::setDebugDevice("");
        setLaunchInfoSource(nullptr);
        // The clock is a member of the fixture, so the platform must drop its pointer before the
        // fixture is destroyed.
        platform::setClockSource(nullptr);
    }

    // Runs the script; returns what it printed, or "error N" when it failed.
    std::string run(const std::string& source) {
        return testsupport::runScript(L, source);
    }

    platform::ManualClock clock;
    vm::VmState* L = nullptr;
};

// The timer is set to 500 and paused, so the first wait leaves it at 500. After resuming, 1000 and
// 250 ms bring 1500 and 1750. The last half millisecond does not show, as the timer prints whole
// milliseconds.
TEST_F(SystemScriptTest, TimersFollowTheClockExactly) {
    int64_t start = clock.monotonicMicros();
    EXPECT_EQ(run(R"(
        StartTimer(1)
        ResetTimer(1, 500)
        DebugPrint(GetTimer(1))
        PauseTimer(1)
        Wait(50)
        DebugPrint(GetTimer(1))
        ResumeTimer(1)
        Wait(1, #SECONDS)
        DebugPrint(GetTimer(1))
        Wait(250, #MILLISECONDS)
        DebugPrint(GetTimer(1))
        Wait(0.5, #MILLISECONDS)
        DebugPrint(GetTimer(1))
    )"),
              "500\n500\n1500\n1750\n1750\n");
    // The clock counts the paused time too. One second, 250 ms and 0.5 ms make 1,250,500
    // microseconds; the other 1,000,000 come from Wait(50), whose default unit is therefore 20 ms.
    EXPECT_EQ(clock.monotonicMicros() - start, 2'250'500);
}

TEST_F(SystemScriptTest, WaitTimerKeepsASteadyPeriod) {
    int64_t start = clock.monotonicMicros();
    // The loop body takes 30 ms, then 70 ms, then 130 ms; WaitTimer pads to
    // 100 ms and restarts, and a late round does not wait.
    EXPECT_EQ(run(R"(
        StartTimer(2)
        Wait(30, #MILLISECONDS)
        WaitTimer(2, 100)
        DebugPrint(GetTimer(2))
        Wait(70, #MILLISECONDS)
        WaitTimer(2, 100)
        Wait(130, #MILLISECONDS)
        WaitTimer(2, 100)
        DebugPrint(GetTimer(2))
        Wait(20, #MILLISECONDS)
        WaitTimer(2, 100, 0)
        DebugPrint(GetTimer(2))
    )"),
              "0\n0\n100\n");
    // The rounds take 100, 100, 130 and 100 ms. The last one is 20 ms of waiting padded by 80; its
    // third argument 0 leaves the timer running on, which is why 100 is printed and not 0.
    EXPECT_EQ(clock.monotonicMicros() - start, 430'000);
}

TEST_F(SystemScriptTest, DatesAndTimesOfTheLocalClock) {
    // Year, month, day, hour, minute and second, then the weekday, where 5 is Friday. The
    // single-digit values show the zero padding in the texts. The comparison gives 2 because the
    // clock is one second before the given text.
    clock.setLocalTime({2013, 7, 5, 10, 4, 9, 5});
    EXPECT_EQ(run(R"(
        DebugPrint(GetDate(1))
        DebugPrint(GetDate())
        DebugPrint(GetTime(), GetTime(True), GetWeekday())
        DebugPrint(GetDateNum(#DATEYEAR), GetDateNum(#DATEMONTH), GetDateNum(#DATEDAY), GetDateNum(#DATETIME))
        DebugPrint(CompareDates(GetDate(1), "05-Jul-2013 10:04:10"))
    )"),
              "05-Jul-2013 10:04:09\n07/05/13\n10:04 10:04:09 Friday\n2013 7 5 100409\n2\n");
}

TEST_F(SystemScriptTest, CommandLineAndProgramInfo) {
    setLaunchInfoSource([] {
        LaunchInfo info;
        // The second argument has no value; the script prints it between brackets so that the
        // empty text is visible in the output.
        info.arguments = {{"myflag", "value"}, {"bare", ""}};
        info.fileArgument = "demo.lva";
        info.appletPath = "/apps/demo.lva";
        info.programPath = "/bin/lumivista";
        return info;
    });
    EXPECT_EQ(run(R"(
        local args, n, shell = GetCommandLine()
        DebugPrint(n, shell, args[0].arg, args[0].param, args[1].arg, "[" .. args[1].param .. "]")
        DebugPrint(GetProgramInfo())
        DebugPrint(GetFileArgument())
    )"),
              "2 1 myflag value bare []\n1 /apps/demo.lva /bin/lumivista\ndemo.lva\n");
    // Replaces the source in the middle of the test. The linked program sets no applet path, so
    // the expected line has the first value 2 and the program path alone.
    setLaunchInfoSource([] {
        LaunchInfo info;
        info.programPath = "/bin/linked";
        info.linked = true;
        return info;
    });
    EXPECT_EQ(run("DebugPrint(GetProgramInfo())"), "2 /bin/linked\n");
}

TEST_F(SystemScriptTest, ScriptCatalogues) {
    testsupport::TempDir dir;
    std::string good = dir.file("app.catalog"), broken = dir.file("broken.catalog");
    // The doubled backslash writes a backslash and an "n" into the file; the script must get a
    // real line break from it. The temporary stream closes at the end of the statement, so the
    // file is complete before it is opened.
    std::ofstream(good) << "LVCATALOG 1\nversion 2\n# greetings\n1:Hallo\n2:Zeile\\neins\n";
    // The entry lacks the colon after its number, which must make loading fail with ERR_READFILE.
    std::ofstream(broken) << "LVCATALOG 1\n1 Hallo\n";
    // Goes through the fallbacks in turn: an unknown id, a version that does not match (3 against
    // 2), a closed catalogue and a missing file all give the script's default. The default 42
    // comes back as a number, so it need not be text. The broken file comes last because its error
    // ends the script.
    EXPECT_EQ(run("OpenCatalog(\"" + good + "\")\n"
                  "DebugPrint(GetCatalogString(1, \"Hello\"), GetCatalogString(2, \"x\"), GetCatalogString(3, \"Default\"))\n"
                  "OpenCatalog(\"" + good + "\", 3)\n"
                  "DebugPrint(GetCatalogString(1, \"Hello\"))\n"
                  "OpenCatalog(\"" + good + "\", 2)\n"
                  "CloseCatalog()\n"
                  "DebugPrint(GetCatalogString(1, \"Hello\"))\n"
                  "OpenCatalog(\"" + dir.file("missing.catalog") + "\")\n"
                  "DebugPrint(GetCatalogString(1, 42))\n"
                  "OpenCatalog(\"" + broken + "\")\n"),
              "Hallo Zeile\neins Default\nHello\nHello\n42\nerror " + std::to_string(ERR_READFILE));
}

TEST_F(SystemScriptTest, MessageCatalogueReplacesBuiltInTexts) {
    auto catalog = std::make_unique<fw::Catalog>();
    catalog->texts[ERR_MEM] = "Kein Speicher!";
    catalog->texts[base::MSG_OK] = "Jawohl";
    fw::installMessageCatalog(std::move(catalog));
    EXPECT_EQ(fw::formatError(ERR_MEM), "Kein Speicher!");
    EXPECT_EQ(fw::messageText(base::MSG_OK), "Jawohl");
    // This number has no entry in the catalogue, so the built-in text must still appear.
    EXPECT_EQ(fw::formatError(ERR_WRONGDTYPE), "Wrong data type specified!");
    // Removing the catalogue brings the built-in texts back. It is installed without reference to
    // the interpreter state, so it should not be left in place for other tests.
    fw::installMessageCatalog(nullptr);
    EXPECT_EQ(fw::formatError(ERR_MEM), "Out of memory!");
}

}  // namespace
}  // namespace core
