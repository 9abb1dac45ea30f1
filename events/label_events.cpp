// Matching queued events against label events, and the jump into a label.
#include "events/label_events.h"

#include <strings.h>

#include <vector>

#include "events/input_state.h"
#include "events/key_names.h"
#include "framework/registry.h"

namespace events {
namespace {

// Decides whether the script should continue at a label, and at which one. findQueuedLabelJump
// resolves label positions first and then scans the queue, while findHoverLabelJump tests the
// pointer against button areas; each hands back a target for jumpToLabel to turn into a VM jump.
// Both note in the shared LabelState which entry, id or key led there, for the commands that ask
// later. adoptWindowLabels must run after the labels table is filled, because it does its work
// just once.
bool inside(const LabelEvent& l, int x, int y) { return x >= l.x1 && x <= l.x2 && y >= l.y1 && y <= l.y2; }

// The label a label event leads to; `all` tells whether it is an ALL label.
std::string labelNameOf(const LabelEvent& l, const LabelState& s, bool& all) {
    auto numbered = [&](const char* base, bool useAll) {
        all = useAll;
        // For id 3 this gives ONBUTTONCLICK3, or ONBUTTONCLICKALL when the ALL flag is on.
        return useAll ? std::string(base) + "ALL" : std::string(base) + std::to_string(l.id);
    };
    all = false;
    switch (l.kind) {
    case LK_BUTTONCLICK: return numbered("ONBUTTONCLICK", s.clickAll);
    case LK_BUTTONRIGHTCLICK: return numbered("ONBUTTONRIGHTCLICK", s.rightClickAll);
    case LK_KEYDOWN: return numbered("ONKEYDOWN", s.keyDownAll);
    case LK_MOVEWINDOW: return "MOVEWINDOW";
    case LK_SIZEWINDOW: return "SIZEWINDOW";
    case LK_INACTIVEWINDOW: return "INACTIVEWINDOW";
    case LK_ACTIVEWINDOW: return "ACTIVEWINDOW";
    case LK_CLOSEWINDOW: return "CLOSEWINDOW";
    // Hover entries and the ALL kinds 11 to 14 get no name, so the queue scan passes over them;
    // findHoverLabelJump deals with hovering.
    default: return {};
    }
}

// Whether a queued entry triggers a label event.
bool triggers(const LabelEvent& l, const InputEvent& e) {
    switch (l.kind) {
    case LK_BUTTONCLICK:
    case LK_BUTTONRIGHTCLICK: {
        int32_t wanted = l.kind == LK_BUTTONCLICK ? EV_LEFTMOUSE : EV_RIGHTMOUSE;
        // In a mouse entry arg3 is 1 for a press and 0 for a release, so releases do not trigger.
        if (e.kind != wanted || !e.arg3) return false;
        int x = e.arg1, y = e.arg2;
        // Mouse entries hold window pixels but button areas are in display coordinates, so the
        // point is converted before the test.
        toDisplayCoordinates(e.display, x, y);
        return inside(l, x, y);
    }
    case LK_KEYDOWN: {
        // Key entries are laid out differently: arg1 is the down flag and arg3 the key code.
        if (e.kind != EV_KEY || !e.arg1) return false;
        std::string name = keyNameOfCode(e.arg3);
        return !name.empty() && name.size() == l.key.size() && strcasecmp(name.c_str(), l.key.c_str()) == 0;
    }
    case LK_MOVEWINDOW: return e.kind == EV_MOVEWINDOW;
    case LK_SIZEWINDOW: return e.kind == EV_SIZEWINDOW;
    case LK_INACTIVEWINDOW: return e.kind == EV_INACTIVEWINDOW;
    case LK_ACTIVEWINDOW: return e.kind == EV_ACTIVEWINDOW;
    case LK_CLOSEWINDOW: return e.kind == EV_CLOSEWINDOW;
    default: return false;
    }
}

}  // namespace

LabelState& labelState() {
    static LabelState state;
    return state;
}

int32_t labelPosition(vm::VmState* L, const std::string& name) {
    vm::VmDebug ar;
    // Level 1 is the caller of the running command. A position is an instruction index in the main
    // block, so it would mean nothing inside another function.
    if (!vm::vmGetStack(L, 1, &ar) || !vm::vmGetInfo(L, "S", &ar) || std::string_view(ar.what) != "main") return -1;
    int top = vm::vmGetTop(L);
    vm::vmPushRegistryTable(L, "labels");
    std::string folded = fw::normalizeName(name);
    vm::vmPushBytes(L, folded.data(), folded.size());
    vm::vmRawGet(L, -2);
    int32_t pos = vm::vmType(L, -1) == vm::VT_NUMBER ? static_cast<int32_t>(vm::vmToNumber(L, -1)) : -1;
    // Restoring the saved top removes the table and the value, leaving the caller's arguments
    // where they were.
    vm::vmSetTop(L, top);
    return pos;
}

void adoptWindowLabels(vm::VmState* L) {
    LabelState& s = labelState();
    if (s.windowLabelsAdopted) return;
    s.windowLabelsAdopted = true;
    int top = vm::vmGetTop(L);
    vm::vmPushRegistryTable(L, "labels");
    for (const NamedValue& n : windowLabelNames()) {
        std::string folded = fw::normalizeName(n.name);
        vm::vmPushBytes(L, folded.data(), folded.size());
        vm::vmRawGet(L, -2);
        bool present = vm::vmType(L, -1) != vm::VT_NIL;
        // Pops the looked-up value only; the table must stay on top for the next name.
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
        if (!present) continue;
        LabelEvent l;
        l.kind = static_cast<int32_t>(n.value);
        s.events.push_back(l);
        // Sets the same flags as enableEvent, so a label the script defines takes effect without
        // EnableEvent.
        switch (l.kind) {
        case LK_CLOSEWINDOW: displayInput(currentDisplayId()).closeHandled = true; break;
        case LK_CLICKALL: s.clickAll = true; break;
        case LK_RIGHTCLICKALL: s.rightClickAll = true; break;
        case LK_OVERALL: s.overAll = true; break;
        case LK_KEYDOWNALL: s.keyDownAll = true; break;
        default: break;
        }
    }
    vm::vmSetTop(L, top);
}

// The labels are looked up before the queue is locked: a look-up allocates
// in the VM, which may run script code (finalisers) that polls input.
bool findQueuedLabelJump(vm::VmState* L, int32_t& target) {
    LabelState& s = labelState();
    if (s.events.empty()) return false;
    // Runs parallel to s.events; -1 marks an entry that is disabled, has no name or has no label.
    // The list must keep its order until the scan is done.
    std::vector<int32_t> positions(s.events.size(), -1);
    std::vector<char> isAll(s.events.size(), 0);
    bool any = false;
    for (size_t i = 0; i < s.events.size(); ++i) {
        if (!s.events[i].enabled) continue;
        bool all = false;
        std::string name = labelNameOf(s.events[i], s, all);
        if (name.empty()) continue;
        positions[i] = labelPosition(L, name);
        isAll[i] = all;
        any |= positions[i] >= 0;
    }
    // With no label to reach, the queue is left untouched.
    if (!any) return false;
    return eventQueue().scanUntil([&](const InputEvent& e) {
        // Entries are tried in creation order, so of two overlapping buttons the older one wins.
        for (size_t i = 0; i < s.events.size(); ++i) {
            if (positions[i] < 0 || !triggers(s.events[i], e)) continue;
            if (isAll[i]) s.lastAllId = s.events[i].id;
            if (s.events[i].kind == LK_KEYDOWN) s.whileKey = e.arg3;
            target = positions[i];
            return true;
        }
        return false;
    });
}

bool findHoverLabelJump(vm::VmState* L, int32_t& target) {
    LabelState& s = labelState();
    if (s.events.empty()) return false;
    int32_t display = currentDisplayId();
    const DisplayInputState& in = displayInput(display);
    int x = in.pointerX, y = in.pointerY;
    toDisplayCoordinates(display, x, y);
    for (size_t i = 0; i < s.events.size(); ++i) {
        const LabelEvent& l = s.events[i];
        if (!l.enabled || l.kind != LK_BUTTONOVER || !inside(l, x, y)) continue;
        std::string label = s.overAll ? "ONBUTTONOVERALL" : "ONBUTTONOVER" + std::to_string(l.id);
        s.overEntry = static_cast<int>(i);
        int32_t pos = labelPosition(L, label);
        // Without a label the search goes on, so an overlapping area later in the list can still
        // match.
        if (pos < 0) continue;
        if (s.overAll) s.lastAllId = l.id;
        target = pos;
        return true;
    }
    return false;
}

int jumpToLabel(vm::VmState* L, int32_t target) {
    // The VM takes a relative offset: target 40 from call position 25 gives 15.
    vm::vmSetJumpOffset(L, target - vm::vmGetCallPosition(L));
    return vm::VM_JUMP_AFTER;
}

void clearLabelEvents() {
    LabelState& s = labelState();
    bool adopted = s.windowLabelsAdopted;
    s = LabelState{};
    // Kept across the reset, so adoptWindowLabels does not add the window entries a second time.
    s.windowLabelsAdopted = adopted;
}

}  // namespace events
