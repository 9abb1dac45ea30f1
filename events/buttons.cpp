// Button lists per BGPic, their hit tests, and the button and hover steps of
// the dispatcher.
#include "events/buttons.h"

#include <climits>
#include <map>

#include "events/callbacks.h"
#include "events/input_state.h"
#include "framework/args.h"

namespace events {
namespace {

// Keyed by the BGPic record the display shows (or by the display itself
// while it shows a picture of its own). A key is removed before its record
// is deleted (dropButtonsOf), so an address is never looked up stale.
std::map<const void*, ButtonList>& allButtonLists() {
    static std::map<const void*, ButtonList> lists;
    return lists;
}

// Lists of deleted holders whose references wait for a VM.
std::vector<ButtonList>& droppedLists() {
    static std::vector<ButtonList> lists;
    return lists;
}

constexpr const char* kActions[kButtonCallbackCount] = {
    "OnMouseOver", "OnMouseOut", "OnMouseDown", "OnMouseUp",
    "OnRightMouseDown", "OnRightMouseUp", "OnMidMouseDown", "OnMidMouseUp",
};

int mouseSlot(int32_t kind) {
    switch (kind) {
    case EV_LEFTMOUSE: return 0;
    case EV_RIGHTMOUSE: return 1;
    case EV_MIDMOUSE: return 2;
    default: return -1;
    }
}

// Calls one callback of the button with the button's message.
StepOutcome callButton(vm::VmState* L, const Button& b, const void* bgpic, int32_t display, ButtonCallback which,
                       int32_t& error) {
    int32_t x = b.x1, y = b.y1, width = b.x2 + 1 - b.x1, height = b.y2 + 1 - b.y1;
    int32_t layerIndex = -1;
    std::string layerName;
    if (b.type == kLayerButton) {
        const LayerButtonHooks& h = layerButtonHooks();
        if (h.describe) h.describe(b.layer, x, y, width, height, layerName);
        if (h.indexOf) layerIndex = h.indexOf(bgpic, b.layer);
    }
    Button copy = b;  // the callback may delete the button; the message is built first
    error = callEventCallback(L, b.callbacks[which], b.userdata, kActions[which], [&](vm::VmState* S) {
        vm::vmPushString(S, "id");
        if (copy.handle) vm::vmPushLightUserdata(S, copy.handle);
        else vm::vmPushNumber(S, copy.id);
        vm::vmRawSet(S, -3);
        fw::setIntField(S, "x", x);
        fw::setIntField(S, "y", y);
        fw::setIntField(S, "width", width);
        fw::setIntField(S, "height", height);
        fw::setIntField(S, "mousedown", copy.down[0]);
        fw::setIntField(S, "rightmousedown", copy.down[1]);
        fw::setIntField(S, "midmousedown", copy.down[2]);
        fw::setIntField(S, "display", display);
        if (copy.type == kLayerButton) {
            fw::setIntField(S, "layer", layerIndex);
            fw::setStringField(S, "layername", layerName);
        }
    });
    return error ? StepOutcome::Failed : StepOutcome::Ran;
}

// The next over/out change of one display's buttons at display point (x, y);
// its flag is already changed. Null when the buttons agree with the pointer.
Button* nextHoverChange(ButtonList& list, const void* bgpic, int32_t x, int32_t y, ButtonCallback& which) {
    Button *pressed = nullptr, *hit = nullptr;
    for (auto& b : list) {
        if (!buttonActive(*b, bgpic)) continue;
        if (!pressed && (b->down[0] || b->down[1] || b->down[2])) pressed = b.get();
        if (!hit && buttonHit(*b, x, y)) hit = b.get();
    }
    // While a button is held, only it goes over and out: dragging across
    // other buttons does not light them up.
    if (pressed) {
        bool on = buttonHit(*pressed, x, y);
        if (on == pressed->over) return nullptr;
        pressed->over = on;
        which = on ? BC_OVER : BC_OUT;
        return pressed;
    }
    for (auto& b : list) {
        if (b.get() == hit || !b->over || !buttonActive(*b, bgpic)) continue;
        b->over = false;
        which = BC_OUT;
        return b.get();
    }
    if (hit && !hit->over) {
        hit->over = true;
        which = BC_OVER;
        return hit;
    }
    return nullptr;
}

// The display the hover step is at, and the pointer it read there.
struct HoverCursor {
    int32_t display = INT32_MIN;
    bool reading = false;  // the display's pointer was read; its changes are pending
    int32_t x = 0, y = 0;
};
HoverCursor hover;

}  // namespace

const char* const kButtonCallbackKeys[kButtonCallbackCount] = {
    "onmouseover", "onmouseout", "onmousedown", "onmouseup",
    "onrightmousedown", "onrightmouseup", "onmidmousedown", "onmidmouseup",
};

LayerButtonHooks& layerButtonHooks() {
    static LayerButtonHooks hooks;
    return hooks;
}

ButtonList* buttonsOf(const void* bgpic, bool create) {
    if (!bgpic) return nullptr;
    auto& lists = allButtonLists();
    auto it = lists.find(bgpic);
    if (it != lists.end()) return &it->second;
    return create ? &lists[bgpic] : nullptr;
}

const void* shownBGPic(int32_t display, int32_t* bgpicId) {
    int32_t id = 0;
    const void* record = eventHooks().shownBGPic ? eventHooks().shownBGPic(display, id) : nullptr;
    if (bgpicId) *bgpicId = id;
    return record;
}

Button* findButton(ButtonList& list, fw::ObjectRef ref) {
    for (auto& b : list)
        if (b->id == ref.id && b->handle == ref.handle) return b.get();
    return nullptr;
}

bool buttonActive(const Button& b, const void* bgpic) {
    if (!b.enabled) return false;
    if (b.type == kSimpleButton) return true;
    const LayerButtonHooks& h = layerButtonHooks();
    if (!h.indexOf || !h.hit || h.indexOf(bgpic, b.layer) < 0) return false;
    return b.reactWhenHidden || !h.visible || h.visible(b.layer);
}

bool buttonHit(const Button& b, int32_t x, int32_t y) {
    if (b.type == kLayerButton) return layerButtonHooks().hit && layerButtonHooks().hit(b.layer, x, y, b.exact);
    return x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
}

StepOutcome buttonStep(vm::VmState* L, const InputEvent& e, int32_t& error) {
    int slot = mouseSlot(e.kind);
    const void* bgpic = shownBGPic(e.display);
    ButtonList* list = buttonsOf(bgpic, false);
    if (slot < 0 || !list || list->empty()) return StepOutcome::Done;
    int x = e.arg1, y = e.arg2;
    toDisplayCoordinates(e.display, x, y);
    bool press = e.arg3 != 0;
    Button* hit = nullptr;
    for (auto& b : *list)
        if (buttonActive(*b, bgpic) && buttonHit(*b, x, y)) {
            hit = b.get();
            break;
        }
    int callback = -1;
    if (hit && press) {
        hit->down[slot] = true;
        callback = BC_DOWN + 2 * slot;
    } else if (hit && hit->down[slot]) {
        callback = BC_UP + 2 * slot;
    }
    if (!press) {
        for (auto& b : *list)
            if (buttonActive(*b, bgpic)) b->down[slot] = false;
        // A release ends a drag: the buttons under the pointer are looked at again.
        displayInput(e.display).moveForHover = true;
    }
    if (!hit || callback < 0 || hit->callbacks[callback] < 0) return StepOutcome::Done;
    return callButton(L, *hit, bgpic, e.display, static_cast<ButtonCallback>(callback), error);
}

StepOutcome hoverStep(vm::VmState* L, bool restart, int32_t& error) {
    if (restart) hover = HoverCursor{};
    auto& displays = allDisplayInputs();
    while (true) {
        if (!hover.reading) {
            auto it = displays.upper_bound(hover.display);
            while (it != displays.end() && !it->second.moveForHover) ++it;
            if (it == displays.end()) {
                hover = HoverCursor{};
                return StepOutcome::Done;
            }
            DisplayInputState& s = it->second;
            s.moveForHover = false;
            hover.display = it->first;
            hover.x = s.pointerX;
            hover.y = s.pointerY;
            toDisplayCoordinates(hover.display, hover.x, hover.y);
            hover.reading = true;
        }
        const void* bgpic = shownBGPic(hover.display);
        ButtonList* list = buttonsOf(bgpic, false);
        ButtonCallback which = BC_OVER;
        Button* b = list ? nextHoverChange(*list, bgpic, hover.x, hover.y, which) : nullptr;
        if (!b) {
            hover.reading = false;
            continue;
        }
        if (b->callbacks[which] >= 0) return callButton(L, *b, bgpic, hover.display, which, error);
    }
}

void releaseButton(vm::VmState* L, Button& b) {
    for (int32_t& ref : b.callbacks) releaseReference(L, ref);
    releaseReference(L, b.userdata);
}

void dropButtonsOf(const void* holder) {
    auto& lists = allButtonLists();
    auto it = lists.find(holder);
    if (it == lists.end()) return;
    droppedLists().push_back(std::move(it->second));
    lists.erase(it);
}

void moveButtons(const void* from, const void* to) {
    auto& lists = allButtonLists();
    auto it = lists.find(from);
    if (it == lists.end() || from == to) return;
    ButtonList moved = std::move(it->second);
    lists.erase(it);
    ButtonList& target = lists[to];
    // Newest first: the moved buttons go behind those `to` has.
    target.insert(target.end(), std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
}

void releaseDroppedButtons(vm::VmState* L) {
    for (ButtonList& list : droppedLists())
        for (auto& b : list) releaseButton(L, *b);
    droppedLists().clear();
}

void clearAllButtons(vm::VmState* L) {
    releaseDroppedButtons(L);
    for (auto& [bgpic, list] : allButtonLists())
        for (auto& b : list) releaseButton(L, *b);
    allButtonLists().clear();
    hover = HoverCursor{};
}

void resetButtonStates() {
    for (auto& [bgpic, list] : allButtonLists())
        for (auto& b : list) b->down = {};
}

}  // namespace events
