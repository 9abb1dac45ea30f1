// The dispatcher with a VM: the order of its steps, the hooks of the
// subsystems above, handler installation and the message tables. Input comes
// from the null backend, time from a manual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/error_codes.h"
#include "events/buttons.h"
#include "events/event_hooks.h"
#include "events/event_service.h"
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

// Fixture with a fresh VM and the event library for each test. The hooks, the input states per
// display, the backend and the clock source live outside the VM, so SetUp and TearDown must put
// them back by hand. Within one test they persist, as do installed handlers and script globals, so
// a later run() builds on what an earlier one set up.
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
        // The globals table was pushed for the two registrations; clearing the stack lets the
        // first script start on an empty one.
        vm::vmSetTop(L, 0);
    }

    void TearDown() override {
        // A test script may have switched ExitOnError off, so the option is put back while the VM
        // it is set through still exists.
        fw::setRuntimeOption(L, fw::RTO_EXITONERROR, 1);
        // The shutdown stages come before vmClose because they may still need the VM.
        fw::runShutdownStages(fw::ShutdownStage::System, fw::ShutdownStage::Event);
        fw::clearLibraryEntries();
        fw::clearObjectRegistry();
        vm::vmClose(L);
        fw::resetErrorContext();
        fw::setDebugDevice("");
        // Tests set these hooks without restoring them. A leftover shownBGPic would, for example,
        // give ButtonCommandsNeedABGPic a BGPic and spoil its expected error.
        eventHooks() = EventHooks{};
        layerButtonHooks() = LayerButtonHooks{};
        allDisplayInputs().clear();
        platform::nullInput().reset();
        // The clock is a member of the fixture, so the global source must let go of it before the
        // fixture is destroyed.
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
        // The stamp is the manual clock's time at the push. A test that advances the clock
        // afterwards thereby makes the message older, which is how ageing is tested.
        m.timeMicros = platform::monotonicMicros();
        platform::nullInput().push(m);
    }

    // Moves only when a test advances it or a wait on the null backend does, so elapsed times can
    // be compared exactly.
    platform::ManualClock clock;
    vm::VmState* L = nullptr;
};

// Prints only when a scan begins, so the number of "music" lines in the output counts the scans
// that were started. The flush keeps the line from lingering in the stdio buffer while the script
// prints its own.
StepOutcome printingMusic(vm::VmState*, bool restart, int32_t&) {
    if (restart) {
        printf("music\n");
        fflush(stdout);
    }
    return StepOutcome::Done;
}

// Display 1 shows one BGPic, id 7.
int gBGPic;
// The returned address identifies the BGPic: it is what dropButtonsOf() is given later. Any
// display but 1 shows none.
const void* shownFakeBGPic(int32_t display, int32_t& id) {
    if (display != 1) return nullptr;
    id = 7;
    return &gBGPic;
}

// One mouse press yields two callbacks, and each CheckEvent runs just one of them. The second call
// resumes the same scan, so "music" appears once. The third finds nothing more, since the release
// has no handler, and returns the table of pushEmptyResult: an empty action and triggered false.
TEST_F(Dispatcher, DisplayHandlerRunsBeforeTheButtonInTwoSteps) {
    eventHooks().shownBGPic = shownFakeBGPic;
    eventHooks().musicBuffer = printingMusic;
    push(platform::InputKind::MouseDown, 5, 6, 1);
    push(platform::InputKind::MouseUp, 5, 6, 1);
    EXPECT_EQ(run("InstallEventHandler({OnMouseDown = function(m) DebugPrint('display', m.action, m.id) end})\n"
                  "MakeButton(1, #SIMPLEBUTTON, 0, 0, 10, 10, {OnMouseDown = function(m) DebugPrint('button', m.action) end})\n"
                  "local r = CheckEvent()\n"
                  "DebugPrint(r.action, r.triggered)\n"
                  "r = CheckEvent()\n"
                  "DebugPrint(r.action, r.triggered)\n"
                  "r = CheckEvent()\n"
                  "DebugPrint(r.action == '', r.triggered)\n"),
              "music\ndisplay OnMouseDown 1\nOnMouseDown true\nbutton OnMouseDown\nOnMouseDown true\n1 false\n");
}

// One fake layer per index 0..2: a 10x10 box at (100 * index, 0); index 1
// is hidden, the pixels of index 2 are set only on its left half.
struct FakeLayer {
    int32_t index;
    bool visible;
};
// The hooks hand out addresses into this array as layer handles, so the entries must stay in place
// while buttons refer to them.
FakeLayer gLayers[3] = {{0, true}, {1, false}, {2, true}};
// When set, layer 0 reports index -1 although layerAt, visible and hit still answer for it. The
// index alone tells that a layer no longer exists.
bool gLayerGone = false;

void installFakeLayers() {
    LayerButtonHooks& h = layerButtonHooks();
    h.layerAt = [](const void*, int32_t i) -> const void* { return i >= 0 && i < 3 ? &gLayers[i] : nullptr; };
    h.indexOf = [](const void*, const void* l) {
        auto* f = static_cast<const FakeLayer*>(l);
        return gLayerGone && f->index == 0 ? -1 : f->index;
    };
    h.visible = [](const void* l) { return static_cast<const FakeLayer*>(l)->visible; };
    // The box is half open: layer 2 covers x 200 to 209, and with exact only 200 to 204. So x =
    // 203 hits either way, while 207 hits only without exact.
    h.hit = [](const void* l, int32_t x, int32_t y, bool exact) {
        auto* f = static_cast<const FakeLayer*>(l);
        int32_t left = 100 * f->index;
        if (x < left || x >= left + 10 || y < 0 || y >= 10) return false;
        return !exact || f->index != 2 || x < left + 5;
    };
    h.describe = [](const void* l, int32_t& x, int32_t& y, int32_t& w, int32_t& hgt, std::string& name) {
        x = 100 * static_cast<const FakeLayer*>(l)->index;
        y = 0;
        w = hgt = 10;
        name = "layer" + std::to_string(static_cast<const FakeLayer*>(l)->index);
    };
}

// Each layer carries at most one button. Layer 3 is out of range (ERR_LAYERRANGE), and a second
// button on layer 0 is refused while button 1 holds it (ERR_WRONGUSAGE). Making button 1 again on
// layer 2 replaces it and frees layer 0. The two printed 1s are the error comparisons.
TEST_F(Dispatcher, LayerButtonsFollowTheLayerSystemsAnswers) {
    eventHooks().shownBGPic = shownFakeBGPic;
    installFakeLayers();
    gLayerGone = false;
    const char* setup =
        "function show(m) DebugPrint(m.action, m.id, m.layer, m.layername, m.x, m.width) end\n"
        "MakeButton(1, #LAYERBUTTON, 0, False, False, {OnMouseDown = show})\n"
        "MakeButton(2, #LAYERBUTTON, 1, False, False, {OnMouseDown = show})\n"
        "ExitOnError(False)\n"
        "MakeButton(4, #LAYERBUTTON, 3, False, False, {OnMouseDown = show})\n"
        "DebugPrint(GetLastError() == #ERR_LAYERRANGE)\n"
        "MakeButton(4, #LAYERBUTTON, 0, False, False, {OnMouseDown = show})\n"
        "DebugPrint(GetLastError() == #ERR_WRONGUSAGE)\n"
        "ExitOnError(True)\n"
        "MakeButton(1, #LAYERBUTTON, 2, True, False, {OnMouseDown = show})\n";  // replaces 1
    EXPECT_EQ(run(setup), "1\n1\n");
    auto click = [&](int x, int y) {
        push(platform::InputKind::MouseDown, x, y, 1);
        push(platform::InputKind::MouseUp, x, y, 1);
    };
    // Layer 1 is hidden; layer 2 is exact: its right half misses.
    for (int x : {105, 203, 207, 5}) click(x, 5);
    EXPECT_EQ(run("for i = 1, 12 do CheckEvent() end\n"), "OnMouseDown 1 2 layer2 200 10\n");
    click(105, 5);
    // The last flag, now True, makes the button react although its layer is hidden; the same click
    // at 105 was ignored while it was False.
    EXPECT_EQ(run("MakeButton(2, #LAYERBUTTON, 1, False, True, {OnMouseDown = show})\n"
                  "for i = 1, 4 do CheckEvent() end\n"),
              "OnMouseDown 2 1 layer1 100 10\n");
    // Button 1 follows layer 2 now, so layer 0 is free for a new button; once
    // its layer is gone the button no longer reacts.
    EXPECT_EQ(run("MakeButton(5, #LAYERBUTTON, 0, False, False, {OnMouseDown = function() DebugPrint('five') end})\n"), "");
    push(platform::InputKind::MouseDown, 5, 5, 1);
    EXPECT_EQ(run("CheckEvent() CheckEvent()\n"), "five\n");
    // The press at (5, 5) still lies in the box of layer 0, so the silence that follows comes from
    // the index of -1 and not from a miss.
    gLayerGone = true;
    push(platform::InputKind::MouseDown, 5, 5, 1);
    EXPECT_EQ(run("CheckEvent() CheckEvent()\n"), "");
    layerButtonHooks() = LayerButtonHooks{};
}

// X2 and Y2 are inclusive: button 1 at (1, 2) with size 3 by 4 ends at 1 + 3 - 1 = 3 and 2 + 4 - 1
// = 5. A 1 by 1 button has equal corners. The rfind(..., 0) compares only the beginning of the
// output.
TEST_F(Dispatcher, DumpButtonsListsTheNewestFirst) {
    eventHooks().shownBGPic = shownFakeBGPic;
    std::string out = run("local t = {OnMouseUp = function() end}\n"
                          "MakeButton(1, #SIMPLEBUTTON, 1, 2, 3, 4, t)\n"
                          "MakeButton(2, #SIMPLEBUTTON, 10, 20, 1, 1, t)\n"
                          "DumpButtons()\n");
    EXPECT_EQ(out.rfind("BUTTON SYSTEM INFO - BGPIC: 7 (", 0), 0u) << out;
    EXPECT_NE(out.find("Buttons: 2\n(2) Type: 0 - X1: 10 - Y1: 20 - X2: 10 - Y2: 20\n"
                       "(1) Type: 0 - X1: 1 - Y1: 2 - X2: 3 - Y2: 5\n"),
              std::string::npos)
        << out;
}

// A deleted BGPic takes its buttons along, and the notice needs no VM. The
// record that comes next at the same address (here: literally the same one)
// starts without them, and what they held is let go at the next dispatch.
TEST_F(Dispatcher, ButtonsOfADeletedBGPicAreGoneForTheNextRecordAtItsAddress) {
    eventHooks().shownBGPic = shownFakeBGPic;
    const char* heldCount = "CollectGarbage()\nlocal n = 0\nfor k in held do n = n + 1 end\nDebugPrint('held', n)\n";
    // The weak-keyed table counts the userdata without keeping it alive. Once the local is Nil,
    // only the button's reference holds it, so "held 1" after a collection proves that the button
    // owns one.
    EXPECT_EQ(run(std::string("held = SetMetaTable({}, {__mode = 'k'})\n"
                              "local ud = {}\n"
                              "held[ud] = True\n"
                              "MakeButton(1, #SIMPLEBUTTON, 0, 0, 10, 10, {OnMouseDown = function() DebugPrint('ghost') end,\n"
                              "                                             OnMouseOver = function() DebugPrint('ghost over') end}, ud)\n"
                              "ud = Nil\n") +
                  heldCount),
              "held 1\n");
    // Takes just the address and no VM, so the Lua-side references cannot be released here; that
    // waits for the next dispatch.
    dropButtonsOf(&gBGPic);
    push(platform::InputKind::MouseMove, 5, 5);
    push(platform::InputKind::MouseDown, 5, 5, 1);
    push(platform::InputKind::MouseUp, 5, 5, 1);
    // The output has to begin with "held 0", so a ghost handler that ran during the six steps
    // would fail the comparison as well.
    std::string out = run(std::string("for i = 1, 6 do CheckEvent() end\n") + heldCount + "DumpButtons()\n");
    EXPECT_EQ(out.rfind("held 0\nBUTTON SYSTEM INFO - BGPIC: 7 (", 0), 0u) << out;
    EXPECT_NE(out.find("Buttons: 0\n"), std::string::npos) << out;
    // The new record's own buttons work as ever.
    push(platform::InputKind::MouseDown, 5, 5, 1);
    EXPECT_EQ(run("MakeButton(1, #SIMPLEBUTTON, 0, 0, 10, 10, {OnMouseDown = function() DebugPrint('new') end})\n"
                  "for i = 1, 3 do CheckEvent() end\n"),
              "new\n");
}

TEST_F(Dispatcher, InputResetAfterAProgramLeavesNothingDown) {
    eventHooks().shownBGPic = shownFakeBGPic;
    push(platform::InputKind::KeyDown, 0, 0, 0, 'a');
    push(platform::InputKind::MouseDown, 5, 5, 1);
    EXPECT_EQ(run("MakeButton(1, #SIMPLEBUTTON, 0, 0, 10, 10, {OnMouseDown = function() DebugPrint('down') end,\n"
                  "                                             OnMouseUp = function() DebugPrint('up') end})\n"
                  "CheckEvent() CheckEvent()\n"),
              "down\n");
    // This key is still unread in the backend when the reset comes, so the test covers waiting
    // input as well as the states already taken in.
    push(platform::InputKind::KeyDown, 0, 0, 0, 'b');
    resetInputAfterProgram(L);
    // The release reaches the player after the other program let go.
    push(platform::InputKind::MouseUp, 5, 5, 1);
    // The late release must not run OnMouseUp, because the reset also made the button forget that
    // it was pressed.
    EXPECT_EQ(run("for i = 1, 4 do CheckEvent() end\n"
                  "DebugPrint(IsKeyDown('a'), IsKeyDown('b'), IsLeftMouse())\n"),
              "0 0 0\n");
}

TEST_F(Dispatcher, AMoveIsReportedOnceAndAgesOut) {
    push(platform::InputKind::MouseMove, 3, 4);
    EXPECT_EQ(run("InstallEventHandler({OnMouseMove = function(m) DebugPrint(m.action, m.x, m.y) end})\n"
                  "DebugPrint(CheckEvent().triggered, CheckEvent().triggered)\n"),
              "OnMouseMove 3 4\ntrue false\n");
    // The handler from the first run is still installed. The expired move does not reach it, yet
    // MouseX and MouseY report 7 and 8: ageing drops the callback, not the position.
    push(platform::InputKind::MouseMove, 7, 8);
    clock.advanceMicros(2'000'000);  // older than the event timeout
    EXPECT_EQ(run("DebugPrint(CheckEvent().triggered, MouseX(), MouseY())\n"), "false 7 8\n");
}

// installSlot touches the stored userdata only when a second argument is given. Replacing
// OnKeyDown without one therefore keeps 'first', while OnKeyUp never had any. Installing a number
// releases callback and userdata together, so the next OnKeyDown starts with Nil. Any other type
// raises ERR_FUNCEXPECTED.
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

// The refusal happens inside the callback, and its error travels out through the CheckEvent that
// ran it.
TEST_F(Dispatcher, WaitEventInsideACallbackIsRefused) {
    push(platform::InputKind::KeyDown, 0, 0, 0, 'a');
    EXPECT_EQ(run("InstallEventHandler({OnKeyDown = function() WaitEvent() end})\nCheckEvent()\n"),
              "error " + std::to_string(ERR_WRONGUSAGE));
}

// An error in a callback ends the dispatch with that error; the script's
// handlers stay installed for the next run.
TEST_F(Dispatcher, AnErrorInACallbackEndsTheDispatchWithIt) {
    push(platform::InputKind::KeyDown, 0, 0, 0, 'a');
    EXPECT_EQ(run("InstallEventHandler({OnKeyDown = function(m) DebugPrint(m.key) Error('in the callback') end})\n"
                  "CheckEvent()\n"
                  "DebugPrint('not reached')\n"),
              "a\nerror " + std::to_string(ERR_ERRORCALLED));
    // With ExitOnError off the failing CheckEvent no longer ends the script, so the code can be
    // read with GetLastError. The printed "b" shows that the handler survived the first run's
    // error.
    push(platform::InputKind::KeyDown, 0, 0, 0, 'b');
    EXPECT_EQ(run("ExitOnError(False)\n"
                  "CheckEvent()\n"
                  "DebugPrint(GetLastError() == #ERR_ERRORCALLED)\n"),
              "b\n1\n");
}

TEST_F(Dispatcher, WaitEventSleepsUntilTheNextTimerAndEndsOnQuit) {
    int64_t start = platform::monotonicMicros();
    EXPECT_EQ(run("SetTimeout(1, function(m) DebugPrint(m.action, m.id) end, 250)\nWaitEvent()\n"), "Timeout 1\n");
    // The timer is due in 250 ms, below the one second limit of a single wait, so the sleep ends
    // exactly when the timer is due.
    EXPECT_EQ(platform::monotonicMicros() - start, 250'000);
    push(platform::InputKind::Quit);
    EXPECT_EQ(run("WaitEvent()\n"), "error " + std::to_string(ERR_USERABORT));
}

TEST_F(Dispatcher, GamePortsGiveDirectionsAndFireButtons) {
    using namespace platform::gameport;
    // The position in the list is the expected result: 0 is up, then clockwise to 7 for up-left.
    // Index 8, no direction, gives 8, and so does index 9, where up and down cancel out.
    const uint32_t directions[] = {Up, Up | Right, Right, Down | Right, Down, Down | Left, Left, Up | Left, 0, Up | Down};
    std::string expected;
    for (size_t i = 0; i < std::size(directions); ++i) {
        platform::nullInput().setGamePort(1, directions[i], 0);
        expected = std::to_string(i < 9 ? i : 8) + "\n";
        EXPECT_EQ(run("DebugPrint(JoyDir(1))\n"), expected) << i;
    }
    // Bit 2 is button 3. JoyFire without a button number answers 1 for it, button 1 stays 0, and
    // the absent port 5 reads as idle (0 and 8) instead of raising an error. A button number of 33
    // does raise one.
    platform::nullInput().setGamePort(0, 0, 0b100);
    EXPECT_EQ(run("DebugPrint(CountJoysticks(), JoyFire(0), JoyFire(0, 3), JoyFire(0, 1), JoyFire(5), JoyDir(5))\n"),
              "2 1 1 0 0 8\n");
    EXPECT_EQ(run("JoyFire(0, 33)\n"), "error " + std::to_string(ERR_WRONGUSAGE));
}

TEST(MessageArgs, SplitsAtSpacesOutsideQuotes) {
    MessageArgs a = splitMessageArgs("cmd one \"two three\" \"\" four");
    EXPECT_EQ(a.command, "cmd");
    EXPECT_EQ(a.rawArgs, "one \"two three\" \"\" four");
    // Arguments are separated by zero bytes and lose their quotes; the empty pair stays as an
    // empty argument. The length is explicit because the literal contains zeros: 3 + 1 + 9 + 1 + 0
    // + 1 + 4 = 19.
    EXPECT_EQ(a.args, std::string("one\0two three\0\0four", 19));
    EXPECT_EQ(a.argc, 4);
    a = splitMessageArgs("alone");
    EXPECT_EQ(a.command, "alone");
    EXPECT_EQ(a.args, "");
    EXPECT_EQ(a.argc, 0);
}

TEST_F(Dispatcher, PortMessagesReachTheirHandlersAndCommandsGetTheResult) {
    testsupport::TempDir dir;
    // Must be set before CreatePort so that the port is made in the temporary directory.
    setenv("LV_PORT_DIR", dir.path().c_str(), 1);
    ASSERT_EQ(run("CreatePort('lvevents.test')\n"), "");
    platform::PortSender user;
    ASSERT_EQ(user.send("lvevents.test", platform::PortKind::UserMessage, "hello a \"b c\""), platform::PortStatus::Ok);
    // A user message is answered before its handler has run, even before one is installed. The
    // command below gets its reply only after OnARexx returned, since the reply carries the return
    // value.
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
    // An open port would also cut the waits of WaitEvent to 50 ms in whatever runs next in this
    // process.
    platform::closePublicPort();
    unsetenv("LV_PORT_DIR");
}

// The clock may move less than one second of the ten asked for, so the wait has to notice the quit
// early rather than at its end.
TEST_F(Dispatcher, WaitOfTheSystemLibraryEndsOnQuit) {
    push(platform::InputKind::Quit);
    int64_t start = platform::monotonicMicros();
    EXPECT_EQ(run("Wait(10, #SECONDS)\n"), "error " + std::to_string(ERR_USERABORT));
    EXPECT_LT(platform::monotonicMicros() - start, 1'000'000);
}

// No shownBGPic hook is set here, so there is no BGPic whose buttons could be meant.
TEST_F(Dispatcher, ButtonCommandsNeedABGPic) {
    EXPECT_EQ(run("DeleteButton(1)\n"), "error " + std::to_string(ERR_BGPICBUTTON));
}

}  // namespace
}  // namespace events
