// Commands of event handlers and dispatch: InstallEventHandler, WaitEvent,
// CheckEvent and the settings around them.
#include <algorithm>

#include "base/error_codes.h"
#include "events/callbacks.h"
#include "events/dispatcher.h"
#include "events/event_handlers.h"
#include "events/event_service.h"
#include "events/label_events.h"
#include "framework/args.h"
#include "framework/registry.h"
#include "platform/os/ports.h"

namespace events {
namespace {

// Longest single wait of WaitEvent, so that a quit asked for from another
// thread is seen; while a public port is open, messages there are looked
// at this often.
constexpr int64_t kLongestWaitMicros = 1'000'000;
constexpr int64_t kPortWaitMicros = 50'000;

void pushEmptyResult(vm::VmState* L) {
    vm::vmNewTable(L);
    fw::setStringField(L, "action", "");
    fw::setIntField(L, "id", 0);
    fw::setIntField(L, "nresults", 0);
    vm::vmPushString(L, "triggered");
    vm::vmPushBoolean(L, 0);
    vm::vmRawSet(L, -3);
}

// Installs or removes the handler named `name` from the table at index 1.
void installSlot(vm::VmState* L, const char* name, EventHandlerSlot& slot, bool withUserdata) {
    vm::vmPushString(L, name);
    vm::vmRawGet(L, 1);
    int type = vm::vmType(L, -1);
    if (type == vm::VT_NIL) {
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
        return;
    }
    if (type == vm::VT_NUMBER) {  // a number removes it
        releaseSlot(L, slot);
    } else if (type == vm::VT_FUNCTION) {
        releaseReference(L, slot.callback);
        slot.callback = makeReference(L, -1);
        if (withUserdata) {
            releaseReference(L, slot.userdata);
            slot.userdata = makeReference(L, 2);
        }
    } else {
        fw::raiseErrorNumber(L, ERR_FUNCEXPECTED, 1);
    }
    vm::vmSetTop(L, vm::vmGetTop(L) - 1);
}

// What a dispatch step gives the command: the callback's table, a jump, an
// error, or (false) nothing.
bool finishStep(vm::VmState* L, const DispatchResult& r, int& result) {
    switch (r.outcome) {
    case StepOutcome::Ran: result = 1; return true;
    case StepOutcome::Jump: result = jumpToLabel(L, r.labelTarget); return true;
    case StepOutcome::Failed: result = r.error; return true;
    case StepOutcome::Done: return false;
    }
    return false;
}

int quitSetting(vm::VmState* L, bool QuitKeys::*flag) {
    fw::checkArgCount(L, 1, 1);
    quitKeys().*flag = fw::checkInteger(L, 1) != 0;
    return 0;
}

}  // namespace

int cmdInstallEventHandler(vm::VmState* L) {
    fw::checkArgCount(L, 1, 2);
    fw::checkTable(L, 1);
    bool withUserdata = fw::hasArg(L, 2);
    DisplayInputState& display = displayInput(currentDisplayId());
    for (int i = 0; i < kDisplaySlotCount; ++i) installSlot(L, kDisplayHandlerNames[i], display.slots[i], withUserdata);
    for (int i = 0; i < kProgramSlotCount; ++i) installSlot(L, kProgramHandlerNames[i], programSlots()[i], withUserdata);
    // A CloseWindow handler or label keeps a close request from ending the program.
    bool closeLabel = false;
    for (const LabelEvent& l : labelState().events) closeLabel |= l.kind == LK_CLOSEWINDOW && l.enabled;
    display.closeHandled = display.slots[DS_CLOSEWINDOW].callback >= 0 || closeLabel;
    if (auto changed = eventHooks().handlersChanged) changed();
    return 0;
}

int cmdWaitEvent(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    if (insideEventCallback()) return ERR_WRONGUSAGE;
    prepareEvents(L);
    int result = 0;
    while (true) {
        if (quitRequested()) return ERR_USERABORT;
        pumpPlatformInput();
        if (finishStep(L, dispatchStep(L), result)) return result;
        // The scan ended without a callback: sleep until input or a due timer.
        int64_t wait = std::min(microsUntilDue(), kLongestWaitMicros);
        if (platform::hasPublicPort()) wait = std::min(wait, kPortWaitMicros);
        if (wait > 0) waitPlatformInput(wait);
    }
}

int cmdCheckEvent(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    if (insideEventCallback()) return ERR_WRONGUSAGE;
    prepareEvents(L);
    if (quitRequested()) return ERR_USERABORT;
    pumpPlatformInput();
    int result = 0;
    if (finishStep(L, dispatchStep(L), result)) return result;
    pushEmptyResult(L);
    return 1;
}

int cmdBreakEventHandler(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    breakScan();
    return 0;
}

int cmdClearEvents(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    clearLabelEvents();
    DisplayInputState& display = displayInput(currentDisplayId());
    display.closeHandled = display.slots[DS_CLOSEWINDOW].callback >= 0;
    return 0;
}

int cmdFreeEventCache(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    eventQueue().clear();
    return 0;
}

int cmdSetEventTimeout(vm::VmState* L) {
    fw::checkArgCount(L, 1, 1);
    fw::setRuntimeOption(L, fw::RTO_EVENTTIMEOUT, fw::checkInteger(L, 1));
    return 0;
}

int cmdResetKeyStates(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    displayInput(currentDisplayId()).keys.fill(0);
    return 0;
}

int cmdCtrlCQuit(vm::VmState* L) { return quitSetting(L, &QuitKeys::ctrlC); }
int cmdEscapeQuit(vm::VmState* L) { return quitSetting(L, &QuitKeys::escape); }
int cmdLeftMouseQuit(vm::VmState* L) { return quitSetting(L, &QuitKeys::leftMouse); }

}  // namespace events
