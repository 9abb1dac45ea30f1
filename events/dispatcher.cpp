// The dispatcher's scan.
#include "events/dispatcher.h"

#include <algorithm>
#include <climits>

#include "events/buttons.h"
#include "events/callbacks.h"
#include "events/key_names.h"
#include "events/label_events.h"
#include "events/message_args.h"
#include "events/timers.h"
#include "framework/args.h"
#include "framework/registry.h"
#include "platform/os/clock.h"
#include "platform/os/ports.h"

namespace events {
namespace {

// Scans the event sources in a fixed order and hands control back whenever a step runs a callback,
// fails or finds a label jump. The position is kept in `scan`, so the next dispatchStep goes on
// where the last one stopped. Timers, media, mouse moves, network and ports come before the input
// queue, and hovering comes last. Each queue entry passes through two stages: first the display's
// mouse handler, then the button step or the handler for its kind. breakScan gives up the
// position, so the following call starts over.
enum class Stage {
    Start, Music, Timers, Media, MouseMove, Network, Ports, Queue, AfterDisplayHandler, LabelOver, Hover,
};

// What has to survive between calls of dispatchStep, which returns in the middle of a scan after
// each callback. A default-constructed state means that no scan is under way.
struct ScanState {
    Stage stage = Stage::Start;
    bool restart = true;           // first call of a hook step in this scan
    int32_t moveCursor = INT32_MIN;  // last display visited by the mouse-move step
    InputEvent current;            // the entry taken from the queue
};

ScanState scan;

// Sets `restart` along with the stage, so the first hook or hover call there is told to begin
// anew. The queue stages assign scan.stage directly, as they do not use the flag.
void advance(Stage next) {
    scan.stage = next;
    scan.restart = true;
}

void setId(vm::VmState* L, int32_t id) { fw::setIntField(L, "id", id); }

// Display handler slots of the mouse kinds: press, release.
struct MouseSlots {
    int32_t kind;
    int press, release;
    const char *pressName, *releaseName;
};
// The wheel kinds name one slot in both columns, because displayMouseHandler treats them as
// presses only.
constexpr MouseSlots kMouseSlots[] = {
    {EV_LEFTMOUSE, DS_ONMOUSEDOWN, DS_ONMOUSEUP, "OnMouseDown", "OnMouseUp"},
    {EV_RIGHTMOUSE, DS_ONRIGHTMOUSEDOWN, DS_ONRIGHTMOUSEUP, "OnRightMouseDown", "OnRightMouseUp"},
    {EV_MIDMOUSE, DS_ONMIDMOUSEDOWN, DS_ONMIDMOUSEUP, "OnMidMouseDown", "OnMidMouseUp"},
    {EV_WHEELUP, DS_ONWHEELUP, DS_ONWHEELUP, "OnWheelUp", "OnWheelUp"},
    {EV_WHEELDOWN, DS_ONWHEELDOWN, DS_ONWHEELDOWN, "OnWheelDown", "OnWheelDown"},
};

// Handlers of the other kinds, by queue kind.
struct KindSlot {
    int32_t kind;
    int slot;
    const char* name;
};
// EV_KEY is absent because kindHandler chooses its slot by press or release. A kind that is not
// listed ends there without a callback.
constexpr KindSlot kKindSlots[] = {
    {EV_MOVEWINDOW, DS_MOVEWINDOW, "MoveWindow"},       {EV_SIZEWINDOW, DS_SIZEWINDOW, "SizeWindow"},
    {EV_INACTIVEWINDOW, DS_INACTIVEWINDOW, "InactiveWindow"}, {EV_CLOSEWINDOW, DS_CLOSEWINDOW, "CloseWindow"},
    {EV_ACTIVEWINDOW, DS_ACTIVEWINDOW, "ActiveWindow"}, {EV_HIDEWINDOW, DS_HIDEWINDOW, "HideWindow"},
    {EV_SHOWWINDOW, DS_SHOWWINDOW, "ShowWindow"},       {EV_MODESWITCH, DS_MODESWITCH, "ModeSwitch"},
    {EV_DROPFILE, DS_ONDROPFILE, "OnDropFile"},         {EV_CLIPBOARDCHANGE, DS_CLIPBOARDCHANGE, "ClipboardChange"},
    {EV_ORIENTATION, DS_ORIENTATIONCHANGE, "OrientationChange"}, {EV_SHOWKEYBOARD, DS_SHOWKEYBOARD, "ShowKeyboard"},
    {EV_HIDEKEYBOARD, DS_HIDEKEYBOARD, "HideKeyboard"}, {EV_HOTKEY, DS_HOTKEY, "Hotkey"},
    {EV_TRAYICON, DS_TRAYICON, "TrayIcon"},             {EV_TOUCH, DS_ONTOUCH, "OnTouch"},
};

// Callers pass a finished callback's error code: 0 becomes Ran, anything else Failed with the code
// kept in `r`.
StepOutcome ran(int32_t err, DispatchResult& r) {
    r.error = err;
    return err ? StepOutcome::Failed : StepOutcome::Ran;
}

// Step 4: OnMouseMove of displays whose pointer moved.
StepOutcome mouseMoveStep(vm::VmState* L, DispatchResult& r) {
    auto& all = allDisplayInputs();
    // Searching by id instead of keeping an iterator lets the walk resume although a callback may
    // have changed the displays in between. With displays 1, 2 and 5 and the cursor at 2, it goes
    // on with 5.
    for (auto it = all.upper_bound(scan.moveCursor); it != all.end(); ++it) {
        scan.moveCursor = it->first;
        DisplayInputState& s = it->second;
        const EventHandlerSlot& slot = s.slots[DS_ONMOUSEMOVE];
        // Without a handler the move flag stays set, so a handler installed later can still hear
        // of the move if it is recent enough for the test below.
        if (slot.callback < 0 || !s.moveForHandler) continue;
        s.moveForHandler = false;  // reported once per move
        // The flag is already cleared, so a move older than the event timeout is dropped and not
        // tried again.
        if (platform::monotonicMicros() - s.lastMoveMicros > eventTimeoutMicros()) continue;
        // toDisplayCoordinates changes its arguments, so it works on copies and the stored pointer
        // keeps its values.
        int x = s.pointerX, y = s.pointerY;
        int32_t display = it->first;
        toDisplayCoordinates(display, x, y);
        return ran(callEventCallback(L, slot.callback, slot.userdata, "OnMouseMove",
                                     [&](vm::VmState* S) {
                                         fw::setIntField(S, "x", x);
                                         fw::setIntField(S, "y", y);
                                         setId(S, display);
                                     }),
                   r);
    }
    // Reached only when no display is left to report; after a callback the cursor stays, so one
    // busy display cannot keep the others from their turn.
    scan.moveCursor = INT32_MIN;
    return StepOutcome::Done;
}

// Steps 6 and 7: commands and user messages that reached the public port.
StepOutcome portStep(vm::VmState* L, DispatchResult& r) {
    if (!platform::hasPublicPort()) return StepOutcome::Done;
    platform::PortMessage m;
    // Messages without a handler are used up inside this loop; the first one with a handler ends
    // the step, and the rest wait for the next call.
    while (platform::fetchPortMessage(m, 0)) {
        bool command = m.kind != platform::PortKind::UserMessage;
        const EventHandlerSlot& slot = programSlots()[command ? PS_ONAREXX : PS_ONUSERMESSAGE];
        if (slot.callback < 0) {
            // Each command gets one reply, either this empty one or the one sent after its
            // callback. User messages get none.
            if (command) platform::replyPortMessage(m.id, platform::PortReply{});
            continue;
        }
        MessageArgs a = splitMessageArgs(m.text);
        int32_t err = callEventCallback(L, slot.callback, slot.userdata, command ? "OnARexx" : "OnUserMessage",
                                        [&](vm::VmState* S) {
                                            fw::setStringField(S, "command", a.command);
                                            fw::setStringField(S, "args", a.args);
                                            fw::setStringField(S, "rawargs", a.rawArgs);
                                            fw::setIntField(S, "argc", a.argc);
                                        });
        if (command) {
            platform::PortReply reply;
            // On success the message table is on top of the stack, which the lookup at -2 depends
            // on; after an error there is no table to read.
            if (!err) {
                // The first result of the callback is the reply's text.
                vm::vmPushString(L, "results");
                vm::vmRawGet(L, -2);
                // "results" is missing when the callback returned nothing, and the reply then
                // carries no result.
                if (vm::vmType(L, -1) == vm::VT_TABLE) {
                    vm::vmRawGetIndex(L, -1, 0);
                    if (vm::vmType(L, -1) != vm::VT_NIL) {
                        reply.hasResult = true;
                        const char* text = vm::vmToString(L, -1);
                        // A value that gives no text still counts as a result, with empty text.
                        reply.result = text ? text : "";
                    }
                    vm::vmSetTop(L, vm::vmGetTop(L) - 1);
                }
                // Together with the pop above this leaves the message table on top again, as
                // callEventCallback promised its caller.
                vm::vmSetTop(L, vm::vmGetTop(L) - 1);
            } else {
                reply.returnCode = 20;
            }
            platform::replyPortMessage(m.id, reply);
        }
        return ran(err, r);
    }
    return StepOutcome::Done;
}

// Step 10: display handlers of the mouse kinds.
StepOutcome displayMouseHandler(vm::VmState* L, const InputEvent& e, DispatchResult& r) {
    for (const MouseSlots& m : kMouseSlots) {
        if (m.kind != e.kind) continue;
        // Wheel entries count as presses whatever arg3 holds; for the buttons, a zero arg3 is the
        // release.
        bool press = e.kind == EV_WHEELUP || e.kind == EV_WHEELDOWN || e.arg3;
        const EventHandlerSlot& slot = displayInput(e.display).slots[press ? m.press : m.release];
        // Done does not finish the entry: dispatchStep still takes it to the AfterDisplayHandler
        // stage.
        if (slot.callback < 0) return StepOutcome::Done;
        int32_t display = e.display;
        return ran(callEventCallback(L, slot.callback, slot.userdata, press ? m.pressName : m.releaseName,
                                     [&](vm::VmState* S) { setId(S, display); }),
                   r);
    }
    return StepOutcome::Done;
}

// Step 11 for keys and window events.
StepOutcome kindHandler(vm::VmState* L, const InputEvent& e, DispatchResult& r) {
    DisplayInputState& s = displayInput(e.display);
    int32_t display = e.display;
    if (e.kind == EV_KEY) {
        // For keys arg1 tells press from release, and arg3 holds the code that becomes the "key"
        // field.
        const EventHandlerSlot& slot = s.slots[e.arg1 ? DS_ONKEYDOWN : DS_ONKEYUP];
        if (slot.callback < 0) return StepOutcome::Done;
        std::string key = keyFieldOfCode(e.arg3);
        return ran(callEventCallback(L, slot.callback, slot.userdata, e.arg1 ? "OnKeyDown" : "OnKeyUp",
                                     [&](vm::VmState* S) {
                                         fw::setStringField(S, "key", key);
                                         setId(S, display);
                                     }),
                   r);
    }
    for (const KindSlot& k : kKindSlots) {
        if (k.kind != e.kind) continue;
        const EventHandlerSlot& slot = s.slots[k.slot];
        if (slot.callback < 0) return StepOutcome::Done;
        return ran(callEventCallback(L, slot.callback, slot.userdata, k.name,
                                     [&](vm::VmState* S) {
                                         setId(S, display);
                                         // arg1 and arg2 change their meaning with the kind, so
                                         // each kind names its own fields; kinds not listed here
                                         // get only the id.
                                         if (e.kind == EV_SIZEWINDOW) {
                                             fw::setIntField(S, "width", e.arg1);
                                             fw::setIntField(S, "height", e.arg2);
                                         } else if (e.kind == EV_MOVEWINDOW) {
                                             fw::setIntField(S, "x", e.arg1);
                                             fw::setIntField(S, "y", e.arg2);
                                         } else if (e.kind == EV_MODESWITCH) {
                                             fw::setIntField(S, "mode", e.arg1);
                                         } else if (e.kind == EV_ORIENTATION) {
                                             fw::setIntField(S, "orientation", e.arg1);
                                         } else if (e.kind == EV_DROPFILE) {
                                             int x = e.arg1, y = e.arg2;
                                             // The drop position is converted to display
                                             // coordinates, unlike a moved window's position,
                                             // which is passed on as queued.
                                             toDisplayCoordinates(display, x, y);
                                             fw::setIntField(S, "x", x);
                                             fw::setIntField(S, "y", y);
                                             vm::vmPushString(S, "dropfiles");
                                             vm::vmNewTable(S);
                                             for (size_t i = 0; i < e.files.size(); ++i) {
                                                 // Pushed with its length instead of as a terminated
                                                 // string, and numbered from 0 like the callback
                                                 // results.
                                                 vm::vmPushBytes(S, e.files[i].data(), e.files[i].size());
                                                 vm::vmRawSetIndex(S, -2, static_cast<int>(i));
                                             }
                                             vm::vmRawSet(S, -3);
                                             fw::setIntField(S, "numdropfiles", static_cast<int64_t>(e.files.size()));
                                         }
                                     }),
                   r);
    }
    return StepOutcome::Done;
}

// Runs a hook step; Done moves on to `next`.
bool hookStage(vm::VmState* L, StepHook hook, Stage next, DispatchResult& r) {
    // A hook that is not set counts as Done, so its stage is simply passed over.
    if (hook) {
        bool restart = scan.restart;
        // Cleared before the call: the hook is called again in this stage until it answers Done,
        // and only the first of these calls may see `restart` as true.
        scan.restart = false;
        r.outcome = hook(L, restart, r.error);
        if (r.outcome != StepOutcome::Done) return true;
    }
    advance(next);
    return false;
}

bool anyProgramSlot(std::initializer_list<int> slots) {
    for (int s : slots)
        if (programSlots()[s].callback >= 0) return true;
    return false;
}

}  // namespace

// The option times 1000 gives microseconds, so 500 becomes 500000. Widening to 64 bits comes
// before the multiplication to keep large values from overflowing.
int64_t eventTimeoutMicros() { return static_cast<int64_t>(fw::runtimeOption(fw::RTO_EVENTTIMEOUT)) * 1000; }

// A finished or broken scan is reset to Start, and dispatchStep leaves that stage before it can
// return, so any other stage means a scan is only partly done.
bool scanInProgress() { return scan.stage != Stage::Start; }

// Makes the next dispatchStep begin a new scan. The timers keep a position of their own and must
// be rewound separately. An entry held in scan.current is lost, while entries still in the queue
// stay there.
void breakScan() {
    scan = ScanState{};
    timerSet().rewind();
}

int64_t microsUntilDue() {
    int64_t due = timerSet().earliestDue();
    // INT64_MAX stands for no timer. Returning a quarter of it leaves callers room to add a clock
    // value without overflowing.
    if (due == INT64_MAX) return INT64_MAX / 4;
    // An overdue timer gives 0, never a negative wait.
    return std::max<int64_t>(0, due - platform::monotonicMicros());
}

// Runs stages until one has something to report or the scan ends. A Done from a single step only
// moves the loop on; Done reaches the caller just once per scan, after the Hover stage. With any
// other outcome but a jump, the next call resumes this scan.
DispatchResult dispatchStep(vm::VmState* L) {
    DispatchResult r;
    EventHooks& hooks = eventHooks();
    while (true) {
        switch (scan.stage) {
        case Stage::Start:
            advance(Stage::Music);
            break;
        case Stage::Music:
            if (hookStage(L, hooks.musicBuffer, Stage::Timers, r)) return r;
            break;
        case Stage::Timers:
            r.outcome = dispatchTimers(L, r.error);
            // Returning without advance keeps the stage at Timers, so dispatchTimers is asked
            // again before the media get their turn.
            if (r.outcome != StepOutcome::Done) return r;
            advance(Stage::Media);
            break;
        case Stage::Media:
            // The media hook is not called at all while none of the four handlers it could serve
            // is set.
            if (!anyProgramSlot({PS_ONSAMPLELOOP, PS_ONSAMPLEEND, PS_ONMUSICEND, PS_ONVIDEOEND})) {
                advance(Stage::MouseMove);
                break;
            }
            if (hookStage(L, hooks.media, Stage::MouseMove, r)) return r;
            break;
        case Stage::MouseMove:
            r.outcome = mouseMoveStep(L, r);
            if (r.outcome != StepOutcome::Done) return r;
            advance(Stage::Network);
            break;
        case Stage::Network:
            if (hookStage(L, hooks.network, Stage::Ports, r)) return r;
            break;
        case Stage::Ports:
            r.outcome = portStep(L, r);
            if (r.outcome != StepOutcome::Done) return r;
            advance(Stage::Queue);
            break;
        case Stage::Queue: {
            // Comes before the label search and the take, so entries past the timeout trigger
            // neither. It is repeated for each entry because callbacks in between take time.
            eventQueue().dropAged(platform::monotonicMicros(), eventTimeoutMicros());
            // Tested before an entry is taken, so a label jump goes ahead of the handlers. The
            // scan is broken off because the script continues at the label.
            if (findQueuedLabelJump(L, r.labelTarget)) {
                breakScan();
                r.outcome = StepOutcome::Jump;
                return r;
            }
            if (!eventQueue().takeFirst(scan.current)) {
                advance(Stage::LabelOver);
                break;
            }
            // Set before the handler runs: if its callback makes this call return, the next one
            // continues with the same entry instead of taking a new one.
            scan.stage = Stage::AfterDisplayHandler;
            r.outcome = displayMouseHandler(L, scan.current, r);
            if (r.outcome != StepOutcome::Done) return r;
            break;
        }
        case Stage::AfterDisplayHandler: {
            // Set back first, so that after a callback the next call takes a new entry. One click
            // can therefore run two callbacks in two calls, the display's OnMouseDown and then the
            // button's.
            scan.stage = Stage::Queue;
            const InputEvent& e = scan.current;
            if (isMouseButtonKind(e.kind)) {
                r.outcome = buttonStep(L, e, r.error);
            } else {
                r.outcome = kindHandler(L, e, r);
            }
            if (r.outcome != StepOutcome::Done) return r;
            break;
        }
        case Stage::LabelOver:
            // Advancing first means the label test is made once per scan, even though Hover may
            // take several calls.
            advance(Stage::Hover);
            if (findHoverLabelJump(L, r.labelTarget)) {
                breakScan();
                r.outcome = StepOutcome::Jump;
                return r;
            }
            break;
        case Stage::Hover:
            r.outcome = hoverStep(L, scan.restart, r.error);
            // Later calls in this stage continue from hoverStep's own cursor; a true flag would
            // reset it each time.
            scan.restart = false;
            if (r.outcome != StepOutcome::Done) return r;
            // The scan ended.
            scan = ScanState{};
            r.outcome = StepOutcome::Done;
            return r;
        }
    }
}

}  // namespace events
