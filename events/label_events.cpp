// Matching queued events against label events, and the jump into a label.
#include "events/label_events.h"

#include <strings.h>

#include "events/input_state.h"
#include "events/key_names.h"
#include "framework/registry.h"

namespace events {
namespace {

bool inside(const LabelEvent& l, int x, int y) { return x >= l.x1 && x <= l.x2 && y >= l.y1 && y <= l.y2; }

// The label an entry leads to for one label event; empty for none.
std::string labelFor(const LabelEvent& l, const InputEvent& e, LabelState& s, bool& all) {
    all = false;
    auto numbered = [&](const char* base, bool useAll) {
        all = useAll;
        return useAll ? std::string(base) + "ALL" : std::string(base) + std::to_string(l.id);
    };
    int x = e.arg1, y = e.arg2;
    switch (l.kind) {
    case LK_BUTTONCLICK:
    case LK_BUTTONRIGHTCLICK: {
        int32_t wanted = l.kind == LK_BUTTONCLICK ? EV_LEFTMOUSE : EV_RIGHTMOUSE;
        if (e.kind != wanted || !e.arg3) return {};
        toDisplayCoordinates(e.display, x, y);
        if (!inside(l, x, y)) return {};
        return l.kind == LK_BUTTONCLICK ? numbered("ONBUTTONCLICK", s.clickAll)
                                         : numbered("ONBUTTONRIGHTCLICK", s.rightClickAll);
    }
    case LK_KEYDOWN: {
        if (e.kind != EV_KEY || !e.arg1) return {};
        std::string name = keyNameOfCode(e.arg3);
        if (name.empty() || name.size() != l.key.size() || strcasecmp(name.c_str(), l.key.c_str()) != 0) return {};
        return numbered("ONKEYDOWN", s.keyDownAll);
    }
    case LK_MOVEWINDOW: return e.kind == EV_MOVEWINDOW ? "MOVEWINDOW" : "";
    case LK_SIZEWINDOW: return e.kind == EV_SIZEWINDOW ? "SIZEWINDOW" : "";
    case LK_INACTIVEWINDOW: return e.kind == EV_INACTIVEWINDOW ? "INACTIVEWINDOW" : "";
    case LK_ACTIVEWINDOW: return e.kind == EV_ACTIVEWINDOW ? "ACTIVEWINDOW" : "";
    case LK_CLOSEWINDOW: return e.kind == EV_CLOSEWINDOW ? "CLOSEWINDOW" : "";
    default: return {};
    }
}

}  // namespace

LabelState& labelState() {
    static LabelState state;
    return state;
}

int32_t labelPosition(vm::VmState* L, const std::string& name) {
    vm::VmDebug ar;
    if (!vm::vmGetStack(L, 1, &ar) || !vm::vmGetInfo(L, "S", &ar) || std::string_view(ar.what) != "main") return -1;
    int top = vm::vmGetTop(L);
    vm::vmPushRegistryTable(L, "labels");
    std::string folded = fw::normalizeName(name);
    vm::vmPushBytes(L, folded.data(), folded.size());
    vm::vmRawGet(L, -2);
    int32_t pos = vm::vmType(L, -1) == vm::VT_NUMBER ? static_cast<int32_t>(vm::vmToNumber(L, -1)) : -1;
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
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
        if (!present) continue;
        LabelEvent l;
        l.kind = static_cast<int32_t>(n.value);
        s.events.push_back(l);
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

bool findQueuedLabelJump(vm::VmState* L, int32_t& target) {
    LabelState& s = labelState();
    if (s.events.empty()) return false;
    return eventQueue().scanUntil([&](const InputEvent& e) {
        for (const LabelEvent& l : s.events) {
            if (!l.enabled) continue;
            bool all = false;
            std::string label = labelFor(l, e, s, all);
            if (label.empty()) continue;
            int32_t pos = labelPosition(L, label);
            if (pos < 0) continue;
            if (all) s.lastAllId = l.id;
            if (l.kind == LK_KEYDOWN) s.whileKey = e.arg3;
            target = pos;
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
        if (pos < 0) continue;
        if (s.overAll) s.lastAllId = l.id;
        target = pos;
        return true;
    }
    return false;
}

int jumpToLabel(vm::VmState* L, int32_t target) {
    vm::vmSetJumpOffset(L, target - vm::vmGetCallPosition(L));
    return vm::VM_JUMP_AFTER;
}

void clearLabelEvents() {
    LabelState& s = labelState();
    bool adopted = s.windowLabelsAdopted;
    s = LabelState{};
    s.windowLabelsAdopted = adopted;
}

}  // namespace events
