// Label events: CreateButton, CreateKeyDown and their companions.
#include <algorithm>

#include "base/error_codes.h"
#include "events/event_handlers.h"
#include "events/input_state.h"
#include "events/key_names.h"
#include "events/label_events.h"
#include "framework/args.h"

namespace events {
namespace {

// Implements the commands that create, change, remove and switch label events, which live in the
// one list of labelState(). CreateButton adds three entries under one id, so ModifyButton and
// RemoveButton select by id and button kind together. Arguments are read before the list is
// touched. WhileMouseOn relies on overEntry, an index into that list which the hover look-up sets
// and a removal resets.
bool isButtonKind(int32_t kind) { return kind == LK_BUTTONOVER || kind == LK_BUTTONCLICK || kind == LK_BUTTONRIGHTCLICK; }

void readRect(vm::VmState* L, LabelEvent& l) {
    l.x1 = fw::checkInteger(L, 2);
    l.y1 = fw::checkInteger(L, 3);
    l.x2 = fw::checkInteger(L, 4);
    l.y2 = fw::checkInteger(L, 5);
}

template <typename Match>
void removeWhere(Match match) {
    auto& list = labelState().events;
    list.erase(std::remove_if(list.begin(), list.end(), match), list.end());
    // Erasing shifts later entries down, so a saved index could name a different area; it is
    // dropped even when nothing matched.
    labelState().overEntry = -1;
}

// A key name of the table or one character.
std::string checkKeyName(vm::VmState* L, int index) {
    std::string_view name = fw::checkStringView(L, index);
    if (keyCodeOfName(name) <= 0) fw::raiseError(L, ERR_WRONGUSAGE);
    // The spelling is kept as given, since triggers() compares without regard to case.
    return std::string(name);
}

// Sets the enabled flag; kinds 10 to 14 also switch their program-wide flag.
int enableEvent(vm::VmState* L, bool on) {
    fw::checkArgCount(L, 1, 2);
    int32_t kind = fw::checkInteger(L, 1);
    int32_t id = fw::optInteger(L, 2, 0);
    LabelState& s = labelState();
    // From LK_MOVEWINDOW (6) up the id is ignored. Kind 2 with id 3 switches the click entry of
    // button 3 only, while kind 10 switches every CLOSEWINDOW entry.
    for (LabelEvent& l : s.events)
        if (l.kind == kind && (kind >= LK_MOVEWINDOW || l.id == id)) l.enabled = on;
    switch (kind) {
    // With this off, takeInputMessage treats a close message as a request to quit.
    case LK_CLOSEWINDOW: displayInput(currentDisplayId()).closeHandled = on; break;
    case LK_CLICKALL: s.clickAll = on; break;
    case LK_RIGHTCLICKALL: s.rightClickAll = on; break;
    case LK_OVERALL: s.overAll = on; break;
    case LK_KEYDOWNALL: s.keyDownAll = on; break;
    default: break;
    }
    return 0;
}

}  // namespace

int cmdCreateButton(vm::VmState* L) {
    fw::checkArgCount(L, 5, 5);
    LabelEvent l;
    l.id = fw::checkInteger(L, 1);
    readRect(L, l);
    // One entry per kind lets over, click and right click be switched separately. An id already in
    // use is not replaced: three more entries join it, and later commands act on both sets.
    for (int32_t kind : {LK_BUTTONOVER, LK_BUTTONCLICK, LK_BUTTONRIGHTCLICK}) {
        l.kind = kind;
        labelState().events.push_back(l);
    }
    return 0;
}

int cmdModifyButton(vm::VmState* L) {
    fw::checkArgCount(L, 5, 5);
    LabelEvent r;
    int32_t id = fw::checkInteger(L, 1);
    readRect(L, r);
    for (LabelEvent& l : labelState().events)
        if (l.id == id && isButtonKind(l.kind)) {
            l.x1 = r.x1;
            l.y1 = r.y1;
            l.x2 = r.x2;
            l.y2 = r.y2;
        }
    return 0;
}

int cmdRemoveButton(vm::VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t id = fw::checkInteger(L, 1);
    removeWhere([&](const LabelEvent& l) { return l.id == id && isButtonKind(l.kind); });
    return 0;
}

int cmdCreateKeyDown(vm::VmState* L) {
    fw::checkArgCount(L, 2, 2);
    LabelEvent l;
    l.kind = LK_KEYDOWN;
    l.id = fw::checkInteger(L, 1);
    l.key = checkKeyName(L, 2);
    labelState().events.push_back(std::move(l));
    return 0;
}

int cmdModifyKeyDown(vm::VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t id = fw::checkInteger(L, 1);
    std::string key = checkKeyName(L, 2);
    for (LabelEvent& l : labelState().events)
        if (l.id == id && l.kind == LK_KEYDOWN) l.key = key;
    return 0;
}

int cmdRemoveKeyDown(vm::VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t id = fw::checkInteger(L, 1);
    removeWhere([&](const LabelEvent& l) { return l.id == id && l.kind == LK_KEYDOWN; });
    return 0;
}

int cmdEnableEvent(vm::VmState* L) { return enableEvent(L, true); }
int cmdDisableEvent(vm::VmState* L) { return enableEvent(L, false); }

int cmdGetEventCode(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    vm::vmPushNumber(L, labelState().lastAllId);
    return 1;
}

int cmdWhileMouseOn(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    LabelState& s = labelState();
    if (s.overEntry < 0 || static_cast<size_t>(s.overEntry) >= s.events.size()) return 0;
    // A copy, so the loop keeps its rectangle whatever happens to the list meanwhile.
    LabelEvent area = s.events[static_cast<size_t>(s.overEntry)];
    // Cleared before the loop, or a break left over from earlier would end it at once.
    s.breakWhileMouseOn = false;
    int32_t display = currentDisplayId();
    // Brings the pointer up to date before the first test.
    pumpPlatformInput();
    while (!s.breakWhileMouseOn) {
        if (quitRequested()) return ERR_USERABORT;
        const DisplayInputState& in = displayInput(display);
        int x = in.pointerX, y = in.pointerY;
        toDisplayCoordinates(display, x, y);
        // Edges count as inside: with x2 at 20, the loop goes on at 20 and ends at 21.
        if (x < area.x1 || x > area.x2 || y < area.y1 || y > area.y2) break;
        // A message ends the wait early; otherwise the quit and break flags are looked at again
        // after 100 ms.
        waitPlatformInput(100'000);
    }
    return 0;
}

int cmdBreakWhileMouseOn(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    labelState().breakWhileMouseOn = true;
    return 0;
}

}  // namespace events
