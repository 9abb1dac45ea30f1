// Label events: the older event mechanism in which the script continues at a
// label named after the event ("ONBUTTONCLICK1", "CLOSEWINDOW", ...).
// Label names are stored lower-cased by the compiler, so look-ups fold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "events/event_hooks.h"
#include "events/event_queue.h"
#include "vm/vm.h"

namespace events {

enum LabelKind : int32_t {
    LK_BUTTONOVER = 1, LK_BUTTONCLICK = 2, LK_KEYDOWN = 3, LK_BUTTONRIGHTCLICK = 5,
    LK_MOVEWINDOW = 6, LK_SIZEWINDOW = 7, LK_INACTIVEWINDOW = 8, LK_ACTIVEWINDOW = 9, LK_CLOSEWINDOW = 10,
    LK_CLICKALL = 11, LK_RIGHTCLICKALL = 12, LK_OVERALL = 13, LK_KEYDOWNALL = 14,
};

struct LabelEvent {
    int32_t kind = 0;
    int32_t id = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive, display coordinates
    std::string key;                         // LK_KEYDOWN
    bool enabled = true;
};

struct LabelState {
    std::vector<LabelEvent> events;  // in creation order
    bool clickAll = false, rightClickAll = false, overAll = false, keyDownAll = false;
    int32_t lastAllId = 0;           // GetEventCode
    int32_t whileKey = 0;            // key of the last ONKEYDOWN label (WhileKeyDown)
    int overEntry = -1;              // entry of the last ONBUTTONOVER label (WhileMouseOn)
    bool breakWhileMouseOn = false;
    bool windowLabelsAdopted = false;
};
LabelState& labelState();

// Instruction index of a label of the main block, or -1 when there is none or
// the running command was not called from the main block.
int32_t labelPosition(vm::VmState* L, const std::string& name);

// Once the applet's labels are known: label events for the window and ALL
// labels the script defines; CLOSEWINDOW marks closing as handled.
void adoptWindowLabels(vm::VmState* L);

// Step 9: the first queued entry that leads to an existing label; the entries
// up to it are removed and `target` receives the label's position.
bool findQueuedLabelJump(vm::VmState* L, int32_t& target);
// Step 13: the ONBUTTONOVER labels under the pointer.
bool findHoverLabelJump(vm::VmState* L, int32_t& target);

// Returns from a command into the label at `target` (a jump result).
int jumpToLabel(vm::VmState* L, int32_t target);

void clearLabelEvents();

}  // namespace events
