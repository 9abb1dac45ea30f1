// The dispatcher with a VM: the order of its steps, the hooks of the
// subsystems above, handler installation and the message tables. Input comes
// from the null backend, time from a manual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/error_codes.h"
#include "events/event_hooks.h"
#include "events/event_library.h"
#include "events/input_state.h"
#include "framework/debug_device.h"
#include "framework/error_context.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "libs/core/system/system_library.h"
#include "platform/backend.h"
#include "platform/null/null_backend.h"
#include "platform/os/clock.h"
#include "events/message_args.h"
#include "platform/os/ports.h"
#include "tests/support/applet_builder.h"
#include "tests/support/temp_dir.h"

namespace events {
namespace {

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setClockSource(&clock);
        platform::selectBackend("null");
        platform::nullInput().reset();
        L = vm::vmNewState();
        ASSERT_NE(L, nullptr);
        fw::installErrorHandling(L);
        fw::setDebugDevice("@stdout");
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        ASSERT_EQ(core::registerSystemLibrary(L), ERR_NONE);
        ASSERT_EQ(registerEventLibrary(L), ERR_NONE);
        vm::vmSetTop(L, 0);
    }

    void TearDown() override {
        fw::setRuntimeOption(L, fw::RTO_EXITONERROR, 1);
        fw::runShutdownStages(fw::ShutdownStage::System, fw::ShutdownStage::Event);
        fw::clearLibraryEntries();
        fw::clearObjectRegistry();
        vm::vmClose(L);
        fw::resetErrorContext();
        fw::setDebugDevice("");
        eventHooks() = EventHooks{};
        allDisplayInputs().clear();
        platform::nullInput().reset();
        platform::setClockSource(nullptr);
    }

    std::string run(const std::string& source) {
        return testsupport::runScript(L, source);
    }

    void push(platform::InputKind kind, int x = 0, int y = 0, int button = 0, int32_t key = 0) {
        platform::InputMessage m;
        m.kind = kind;
        m.x = x;
        m.y = y;
        m.button = button;
        m.key = key;
        m.timeMicros = platform::monotonicMicros();
        platform::nullInput().push(m);
    }

    platform::ManualClock clock;
    vm::VmState* L = nullptr;
};

StepOutcome printingButtons(vm::VmState*, const InputEvent& e, int32_t&) {
    printf("button %d %d\n", e.kind, e.arg3);
    fflush(stdout);
    return StepOutcome::Done;
}

StepOutcome printingMusic(vm::VmState*, bool restart, int32_t&) {
    if (restart) {
        printf("music\n");
        fflush(stdout);
    }
    return StepOutcome::Done;
}

TEST_F(Dispatcher, DisplayHandlerRunsBeforeTheButtonsInTwoSteps) {
    eventHooks().buttons = printingButtons;
    eventHooks().musicBuffer = printingMusic;
    push(platform::InputKind::MouseDown, 5, 6, 1);
    push(platform::InputKind::MouseUp, 5, 6, 1);
    EXPECT_EQ(run("InstallEventHandler({OnMouseDown = function(m) DebugPrint('display', m.action, m.id) end})\n"
                  "local r = CheckEvent()\n"
                  "DebugPrint(r.action, r.triggered)\n"
                  "r = CheckEvent()\n"
                  "DebugPrint(r.action == '', r.triggered)\n"),
              "music\ndisplay OnMouseDown 1\nOnMouseDown true\nbutton 1 1\nbutton 1 0\n1 false\n");
}

TEST_F(Dispatcher, AMoveIsReportedOnceAndAgesOut) {
    push(platform::InputKind::MouseMove, 3, 4);
    EXPECT_EQ(run("InstallEventHandler({OnMouseMove = function(m) DebugPrint(m.action, m.x, m.y) end})\n"
                  "DebugPrint(CheckEvent().triggered, CheckEvent().triggered)\n"),
              "OnMouseMove 3 4\ntrue false\n");
    push(platform::InputKind::MouseMove, 7, 8);
    clock.advanceMicros(2'000'000);  // older than the event timeout
    EXPECT_EQ(run("DebugPrint(CheckEvent().triggered, MouseX(), MouseY())\n"), "false 7 8\n");
}

TEST_F(Dispatcher, UserdataFollowsTheInstallationRules) {
    push(platform::InputKind::KeyDown, 0, 0, 0, 'a');
    push(platform::InputKind::KeyUp, 0, 0, 0, 'a');
    push(platform::InputKind::KeyDown, 0, 0, 0, 'b');
    EXPECT_EQ(run("local function f(m) DebugPrint(m.action, m.key, RawGet(m, 'userdata')) end\n"
                  "InstallEventHandler({OnKeyDown = f}, 'first')\n"
                  "InstallEventHandler({OnKeyUp = f, OnKeyDown = f})\n"  // keeps 'first'
                  "CheckEvent() CheckEvent()\n"
                  "InstallEventHandler({OnKeyDown = 0})\n"
                  "InstallEventHandler({OnKeyDown = f})\n"  // released with the removal
                  "CheckEvent()\n"
                  "ExitOnError(False)\n"
                  "InstallEventHandler({OnKeyDown = 'text'})\n"
                  "DebugPrint(GetLastError() == #ERR_FUNCEXPECTED)\n"),
              "OnKeyDown a first\nOnKeyUp a Nil\nOnKeyDown b Nil\n1\n");
}

TEST_F(Dispatcher, WaitEventInsideACallbackIsRefused) {
    push(platform::InputKind::KeyDown, 0, 0, 0, 'a');
    EXPECT_EQ(run("InstallEventHandler({OnKeyDown = function() WaitEvent() end})\nCheckEvent()\n"),
              "error " + std::to_string(ERR_WRONGUSAGE));
}

TEST_F(Dispatcher, WaitEventSleepsUntilTheNextTimerAndEndsOnQuit) {
    int64_t start = platform::monotonicMicros();
    EXPECT_EQ(run("SetTimeout(1, function(m) DebugPrint(m.action, m.id) end, 250)\nWaitEvent()\n"), "Timeout 1\n");
    EXPECT_EQ(platform::monotonicMicros() - start, 250'000);
    push(platform::InputKind::Quit);
    EXPECT_EQ(run("WaitEvent()\n"), "error " + std::to_string(ERR_USERABORT));
}

TEST_F(Dispatcher, GamePortsGiveDirectionsAndFireButtons) {
    using namespace platform::gameport;
    const uint32_t directions[] = {Up, Up | Right, Right, Down | Right, Down, Down | Left, Left, Up | Left, 0, Up | Down};
    std::string expected;
    for (size_t i = 0; i < std::size(directions); ++i) {
        platform::nullInput().setGamePort(1, directions[i], 0);
        expected = std::to_string(i < 9 ? i : 8) + "\n";
        EXPECT_EQ(run("DebugPrint(JoyDir(1))\n"), expected) << i;
    }
    platform::nullInput().setGamePort(0, 0, 0b100);
    EXPECT_EQ(run("DebugPrint(CountJoysticks(), JoyFire(0), JoyFire(0, 3), JoyFire(0, 1), JoyFire(5), JoyDir(5))\n"),
              "2 1 1 0 0 8\n");
    EXPECT_EQ(run("JoyFire(0, 33)\n"), "error " + std::to_string(ERR_WRONGUSAGE));
}

TEST(MessageArgs, SplitsAtSpacesOutsideQuotes) {
    MessageArgs a = splitMessageArgs("cmd one \"two three\" \"\" four");
    EXPECT_EQ(a.command, "cmd");
    EXPECT_EQ(a.rawArgs, "one \"two three\" \"\" four");
    EXPECT_EQ(a.args, std::string("one\0two three\0\0four", 19));
    EXPECT_EQ(a.argc, 4);
    a = splitMessageArgs("alone");
    EXPECT_EQ(a.command, "alone");
    EXPECT_EQ(a.args, "");
    EXPECT_EQ(a.argc, 0);
}

TEST_F(Dispatcher, PortMessagesReachTheirHandlersAndCommandsGetTheResult) {
    testsupport::TempDir dir;
    setenv("LV_PORT_DIR", dir.path().c_str(), 1);
    ASSERT_EQ(run("CreatePort('lvevents.test')\n"), "");
    platform::PortSender user;
    ASSERT_EQ(user.send("lvevents.test", platform::PortKind::UserMessage, "hello a \"b c\""), platform::PortStatus::Ok);
    while (!user.waitReply(10'000)) {
    }
    platform::PortSender command;
    ASSERT_EQ(command.send("lvevents.test", platform::PortKind::Command, "ask x"), platform::PortStatus::Ok);
    EXPECT_EQ(run("InstallEventHandler({OnUserMessage = function(m) DebugPrint(m.action, m.command, m.rawargs, m.argc) end,\n"
                  "                     OnARexx = function(m) DebugPrint(m.action, m.command) return 'answer ' .. m.rawargs end})\n"
                  "WaitEvent() WaitEvent()\n"),
              "OnUserMessage hello a \"b c\" 2\nOnARexx ask\n");
    while (!command.waitReply(10'000)) {
    }
    EXPECT_FALSE(command.failed());
    EXPECT_EQ(command.reply().result, "answer x");
    platform::closePublicPort();
    unsetenv("LV_PORT_DIR");
}

TEST_F(Dispatcher, WaitOfTheSystemLibraryEndsOnQuit) {
    push(platform::InputKind::Quit);
    int64_t start = platform::monotonicMicros();
    EXPECT_EQ(run("Wait(10, #SECONDS)\n"), "error " + std::to_string(ERR_USERABORT));
    EXPECT_LT(platform::monotonicMicros() - start, 1'000'000);
}

TEST_F(Dispatcher, ButtonCommandsNeedABGPic) {
    EXPECT_EQ(run("DeleteButton(1)\n"), "error " + std::to_string(ERR_BGPICBUTTON));
}

}  // namespace
}  // namespace events
