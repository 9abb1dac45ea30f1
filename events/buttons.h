// Buttons of BGPics (MakeButton): every BGPic keeps its own list, newest
// first, and the dispatcher hit-tests mouse buttons and the pointer against
// the list of the BGPic that the event's display shows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "events/event_hooks.h"
#include "framework/args.h"
#include "vm/vm.h"

namespace events {

inline constexpr int32_t kSimpleButton = 0, kLayerButton = 1;

// The callbacks of a button, in the order of its table keys.
enum ButtonCallback {
    BC_OVER, BC_OUT, BC_DOWN, BC_UP, BC_RIGHTDOWN, BC_RIGHTUP, BC_MIDDOWN, BC_MIDUP, kButtonCallbackCount,
};
extern const char* const kButtonCallbackKeys[kButtonCallbackCount];

// What the layer system answers about the layer a LAYERBUTTON follows. A
// button keeps the layer's handle, never its position, so it follows the
// layer when others are inserted or removed. While `layerAt` is unset,
// MakeButton refuses layer buttons with ERR_NOLAYERS.
struct LayerButtonHooks {
    // Whether the display that shows the BGPic has layers on.
    bool (*layersEnabled)(const void* bgpic) = nullptr;
    // The layer at `index` of the BGPic's layer list; null when out of range.
    const void* (*layerAt)(const void* bgpic, int32_t index) = nullptr;
    // The current index of the layer; -1 once it is gone (the button is
    // then inactive; the hook must not touch a freed layer).
    int32_t (*indexOf)(const void* bgpic, const void* layer) = nullptr;
    bool (*visible)(const void* layer) = nullptr;
    // Whether display point (x, y) hits the layer: its placed box, its clip
    // region with the region's mask, and with `exact` its own pixels.
    bool (*hit)(const void* layer, int32_t x, int32_t y, bool exact) = nullptr;
    // The placed box and name of the layer, for the callback's message.
    void (*describe)(const void* layer, int32_t& x, int32_t& y, int32_t& width, int32_t& height,
                     std::string& name) = nullptr;
};
LayerButtonHooks& layerButtonHooks();

struct Button {
    int32_t id = 0;         // script identifier, or 0 with
    void* handle = nullptr; // the automatic handle (the record's address)
    int32_t type = kSimpleButton;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // simple: inclusive, display coordinates
    const void* layer = nullptr;             // LAYERBUTTON
    bool exact = false, reactWhenHidden = false;
    bool enabled = true;
    std::array<bool, 3> down{};  // left, right, middle pressed on it and not released
    bool over = false;
    std::array<int32_t, kButtonCallbackCount> callbacks;
    int32_t userdata = -1;

    Button() { callbacks.fill(-1); }
};

// The buttons of one BGPic, newest first.
using ButtonList = std::vector<std::unique_ptr<Button>>;

// The list of a BGPic (created on demand when `create`); null when it has none.
ButtonList* buttonsOf(const void* bgpic, bool create);
// The BGPic a display shows (null: none) and its id.
const void* shownBGPic(int32_t display, int32_t* bgpicId = nullptr);

Button* findButton(ButtonList& list, fw::ObjectRef ref);
// Enabled, and for a layer button its layer exists and is visible (or the
// button reacts while it is hidden).
bool buttonActive(const Button& b, const void* bgpic);
// Whether display point (x, y) hits the button.
bool buttonHit(const Button& b, int32_t x, int32_t y);

// The dispatcher's button step for one queued mouse-button entry, after the
// display handler: the newest active button under the pointer takes it.
StepOutcome buttonStep(vm::VmState* L, const InputEvent& e, int32_t& error);
// The hover step: onmouseover/onmouseout for displays whose pointer moved.
StepOutcome hoverStep(vm::VmState* L, bool restart, int32_t& error);

// The BGPic record or display that holds a button list is about to be
// deleted, so a later record at the same address must not find its buttons.
// Needs no VM: the list leaves the lookup at once (its buttons never hit
// again nor show in DumpButtons) and waits for releaseDroppedButtons.
void dropButtonsOf(const void* holder);
// The buttons of `from` now hang on `to` (a display shows `to` in its place);
// they stay older than any buttons `to` already has.
void moveButtons(const void* from, const void* to);
// Releases the references of dropped lists; called where a VM is at hand
// (prepareEvents, the button commands, the end of the run).
void releaseDroppedButtons(vm::VmState* L);

// Releases the button's references (before it is freed).
void releaseButton(vm::VmState* L, Button& b);
void clearAllButtons(vm::VmState* L);
// Forgets every press (input reset after an external program ran): no
// button waits for a release that went elsewhere.
void resetButtonStates();

}  // namespace events
