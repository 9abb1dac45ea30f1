// The event library's command table and registration, and SendMessage.
#include "events/event_library.h"

#include "events/buttons.h"
#include "events/callbacks.h"
#include "events/event_handlers.h"
#include "events/event_service.h"
#include "events/label_events.h"
#include "events/timers.h"
#include "libs/core/system/system_wait.h"
#include "platform/backend.h"

#include <string>
#include <string_view>

#include "framework/args.h"
#include "framework/constant_tables.h"
#include "base/error_codes.h"
#include "framework/error_report.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "libs/core/arexx/arexx_library.h"
#include "platform/os/clock.h"
#include "platform/os/ports.h"

namespace events {
namespace {

// The receiving port acknowledges a user message on arrival; a port that
// does not within this time is treated as gone.
constexpr int64_t kAcknowledgeMicros = 10'000'000;
// Time handed to each waitReply call, and so the grain at which the deadline is checked: at full
// slices, 10 s over 20 ms makes about 500 polls.
constexpr int64_t kPollMicros = 20'000;

// Used twice by registerEventLibrary, for the script commands and for the library entry, so one
// row here serves both. CreatePort is implemented in core, though it is listed under this library.
const fw::CommandRow kEventCommands[] = {
    {"WaitLeftMouse", cmdWaitLeftMouse},
    {"WaitRightMouse", cmdWaitRightMouse},
    {"WaitKeyDown", cmdWaitKeyDown},
    {"IsKeyDown", cmdIsKeyDown},
    {"WhileRightMouseDown", cmdWhileRightMouseDown},
    {"WhileMouseDown", cmdWhileMouseDown},
    {"WhileKeyDown", cmdWhileKeyDown},
    {"IsLeftMouse", cmdIsLeftMouse},
    {"IsRightMouse", cmdIsRightMouse},
    {"BreakWhileMouseOn", cmdBreakWhileMouseOn},
    {"SetEventTimeout", cmdSetEventTimeout},
    {"GetEventCode", cmdGetEventCode},
    {"LeftMouseQuit", cmdLeftMouseQuit},
    {"EscapeQuit", cmdEscapeQuit},
    {"CtrlCQuit", cmdCtrlCQuit},
    {"EnableEvent", cmdEnableEvent},
    {"DisableEvent", cmdDisableEvent},
    {"RemoveButton", cmdRemoveButton},
    {"RemoveKeyDown", cmdRemoveKeyDown},
    {"ModifyButton", cmdModifyButton},
    {"ModifyKeyDown", cmdModifyKeyDown},
    {"WhileMouseOn", cmdWhileMouseOn},
    {"CreateButton", cmdCreateButton},
    {"CreateKeyDown", cmdCreateKeyDown},
    {"FreeEventCache", cmdFreeEventCache},
    {"ClearEvents", cmdClearEvents},
    {"CheckEvent", cmdCheckEvent},
    {"WaitEvent", cmdWaitEvent},
    {"MouseX", cmdMouseX},
    {"MouseY", cmdMouseY},
    {"MakeButton", cmdMakeButton},
    {"DeleteButton", cmdDeleteButton},
    {"DisableButton", cmdDisableButton},
    {"EnableButton", cmdEnableButton},
    {"InstallEventHandler", cmdInstallEventHandler},
    {"SetInterval", cmdSetInterval},
    {"SetTimeout", cmdSetTimeout},
    {"ClearInterval", cmdClearInterval},
    {"ClearTimeout", cmdClearTimeout},
    {"ChangeInterval", cmdChangeInterval},
    {"DumpButtons", cmdDumpButtons},
    {"WaitMidMouse", cmdWaitMidMouse},
    {"IsMidMouse", cmdIsMidMouse},
    {"ResetKeyStates", cmdResetKeyStates},
    {"JoyDir", cmdJoyDir},
    {"JoyFire", cmdJoyFire},
    {"CountJoysticks", cmdCountJoysticks},
    {"BreakEventHandler", cmdBreakEventHandler},
    {"CreatePort", core::cmdCreatePublicPort},
    {"SendMessage", cmdSendMessage},
};

// Releases every callback, timer and label event at the end of the run.
void releaseEvents(vm::VmState* L) {
    // Goes first, because it joins the thread: after it returns, nothing raises the message flag
    // while the rest is torn down.
    stopInputWatcher();
    // Detaches serviceWait before the state it works on is released, so a later wait can't reach
    // it through the core library.
    core::setWaitService(nullptr);
    clearAllTimers(L);
    clearAllButtons(L);
    // Handlers live in two places, per display and program-wide, and both sets need releasing. The
    // slots are released through L, so the VM state must still exist here.
    for (auto& [id, display] : allDisplayInputs())
        for (EventHandlerSlot& slot : display.slots) releaseSlot(L, slot);
    for (EventHandlerSlot& slot : programSlots()) releaseSlot(L, slot);
    clearLabelEvents();
    labelState().windowLabelsAdopted = false;
    resetInputState();
}

// Compares the library name by content, not by pointer. Without a match the span is empty, and
// registerConstants receives no rows.
std::span<const fw::ConstantRow> eventConstants() {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "event") return {lib.rows, lib.count};
    return {};
}

}  // namespace

// Builds one line from the message name and the remaining arguments, each in quotes: Hello, "a b"
// and "c" become Hello "a b" "c". It then waits for the receiver's acknowledgement and leaves no
// result for the script.
int cmdSendMessage(vm::VmState* L) {
    fw::checkArgCount(L, 2, -1);
    std::string port(fw::checkStringView(L, 1));
    std::string text(fw::checkStringView(L, 2));
    // A space marks where the name ends and the quoted arguments start, so the name itself must be
    // non-empty and free of spaces.
    if (text.empty() || text.find(' ') != std::string::npos) return ERR_WRONGUSAGE;
    // Refuses the program's own port before anything is sent.
    if (platform::hasPublicPort() && port == platform::publicPortName()) return ERR_WRONGUSAGE;
    for (int i = 3; i <= vm::vmGetTop(L); ++i) {
        text += " \"";
        text += fw::checkStringView(L, i);
        text += '"';
    }
    platform::PortSender sender;
    if (sender.send(port, platform::PortKind::UserMessage, text) != platform::PortStatus::Ok) {
        fw::setErrorText(port);
        return ERR_FINDPORT;
    }
    // The time allowed starts once the send has succeeded, and runs on the monotonic clock, so
    // changes to the system time don't stretch or shorten it.
    int64_t deadline = platform::monotonicMicros() + kAcknowledgeMicros;
    while (!sender.waitReply(kPollMicros))
        if (platform::monotonicMicros() > deadline) break;
    // Send failure, a refusing receiver and a timeout all end as ERR_FINDPORT with the port name
    // as error text. The clock is read again here because the loop above can end either by a reply
    // or by the deadline.
    if (sender.failed() || sender.reply().returnCode != 0 || platform::monotonicMicros() > deadline) {
        fw::setErrorText(port);
        return ERR_FINDPORT;
    }
    return 0;
}

// Stops at the first error. The wait service, the watcher thread and the shutdown step come after
// the last step that can return one, so a failed registration leaves no thread running.
int32_t registerEventLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kEventCommands);
    if (int32_t err = fw::addLibraryEntry(kEventCommands, "event")) return err;
    if (int32_t err = fw::registerConstants(L, eventConstants(), false)) return err;
    // Intervals and timeouts have separate lists, so the same id can be in use in both.
    for (fw::ObjectList* list : {&timerList(TimerKind::Interval), &timerList(TimerKind::Timeout)})
        if (int32_t err = fw::registerObjectList(list)) return err;
    // Opens the input source now: a scripted one may replace the clock.
    platform::activeBackend().input();
    core::setWaitService(serviceWait);
    startInputWatcher();
    // The step keeps only the pointer L, so the VM state has to outlive the Event shutdown stage.
    // The port is closed after the callbacks are gone.
    fw::addShutdownStep(fw::ShutdownStage::Event, [L] {
        releaseEvents(L);
        platform::closePublicPort();
    });
    return ERR_NONE;
}

}  // namespace events
