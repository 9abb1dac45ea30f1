// MakeButton, DeleteButton, EnableButton, DisableButton and DumpButtons:
// buttons on the BGPic of the current display.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "base/error_codes.h"
#include "events/buttons.h"
#include "events/callbacks.h"
#include "events/event_handlers.h"
#include "events/input_state.h"
#include "framework/args.h"
#include "framework/debug_device.h"

namespace events {
namespace {

// The buttons of the current display's BGPic; raises ERR_BGPICBUTTON when it shows none.
ButtonList& checkCurrentButtons(vm::VmState* L, const void** bgpicOut = nullptr, int32_t* bgpicId = nullptr) {
    // Dropped lists wait for a VM to release their references, and every button command that
    // reaches this point has one.
    releaseDroppedButtons(L);
    const void* bgpic = shownBGPic(currentDisplayId(), bgpicId);
    if (!bgpic) fw::raiseError(L, ERR_BGPICBUTTON);
    if (bgpicOut) *bgpicOut = bgpic;
    // With `create` set and a BGPic that is not null, buttonsOf gives a list even when no button
    // was made yet, so the dereference holds.
    return *buttonsOf(bgpic, true);
}

// Looks the button up in the list of the current BGPic only, so a button of another BGPic is not
// found. An unknown handle and an unknown id raise different errors.
Button& checkButton(vm::VmState* L, int index) {
    ButtonList& list = checkCurrentButtons(L);
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    Button* b = findButton(list, ref);
    if (!b) {
        if (ref.handle) fw::raiseError(L, ERR_FINDARRAY);
        fw::raiseErrorNumber(L, ERR_FINDBUTTON, ref.id);
    }
    return *b;
}

// Reads the callbacks of the table at `table`; false when it holds none.
bool hasAnyCallback(vm::VmState* L, int table) {
    bool any = false;
    for (const char* key : kButtonCallbackKeys) {
        vm::vmPushString(L, key);
        vm::vmRawGet(L, table);
        // Only a function counts; a key with another kind of value is treated like a missing one.
        any |= vm::vmType(L, -1) == vm::VT_FUNCTION;
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
    }
    return any;
}

// Keys without a function leave their slot at -1, which the dispatcher reads as no callback.
// `userdata` is a stack index, with 0 for none.
void takeCallbacks(vm::VmState* L, int table, int userdata, Button& b) {
    for (int i = 0; i < kButtonCallbackCount; ++i) {
        vm::vmPushString(L, kButtonCallbackKeys[i]);
        vm::vmRawGet(L, table);
        if (vm::vmType(L, -1) == vm::VT_FUNCTION) b.callbacks[i] = makeReference(L, -1);
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
    }
    if (userdata) b.userdata = makeReference(L, userdata);
}

void removeButton(vm::VmState* L, ButtonList& list, const Button* b) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == b) {
            // The references go first, because erasing the entry frees the Button that holds their
            // numbers. The return follows at once, as the erase invalidates `it`.
            releaseButton(L, **it);
            list.erase(it);
            return;
        }
}

}  // namespace

// Checks every argument before it changes a button, so a refused call leaves an older button with
// the same id in place. A given id returns nothing; a nil id returns the new button's address as
// its handle.
int cmdMakeButton(vm::VmState* L) {
    fw::checkArgCount(L, 6, 8);
    const void* bgpic = nullptr;
    ButtonList& list = checkCurrentButtons(L, &bgpic);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    auto b = std::make_unique<Button>();
    b->type = fw::checkInteger(L, 2);
    int table = 0;
    if (b->type == kSimpleButton) {
        fw::checkArgCount(L, 7, 8);
        int32_t x = fw::checkInteger(L, 3), y = fw::checkInteger(L, 4);
        int32_t width = fw::checkInteger(L, 5), height = fw::checkInteger(L, 6);
        if (width < 1 || height < 1) return ERR_WRONGUSAGE;
        // Corners are inclusive: x = 10 with width 20 gives x2 = 29, and callButton adds the 1
        // back for the message.
        b->x1 = x;
        b->y1 = y;
        // 64-bit: a box reaching past the last coordinate ends there.
        b->x2 = static_cast<int32_t>(std::min<int64_t>(int64_t(x) + width - 1, INT32_MAX));
        b->y2 = static_cast<int32_t>(std::min<int64_t>(int64_t(y) + height - 1, INT32_MAX));
        table = 7;
    } else if (b->type == kLayerButton) {
        fw::checkArgCount(L, 6, 7);
        const LayerButtonHooks& h = layerButtonHooks();
        if (!h.layerAt || (h.layersEnabled && !h.layersEnabled(bgpic))) return ERR_NOLAYERS;
        int32_t index = fw::checkInteger(L, 3);
        b->layer = h.layerAt(bgpic, index);
        if (!b->layer) return ERR_LAYERRANGE;
        b->exact = fw::optFlag(L, 4, false);
        b->reactWhenHidden = fw::optFlag(L, 5, false);
        // A layer carries at most one button per BGPic. A button that already has the id given
        // here is exempt, since it is replaced further down.
        for (auto& other : list)
            if (other->type == kLayerButton && other->layer == b->layer &&
                !(!id.isNil && other->id == id.id && !other->handle))
                return ERR_WRONGUSAGE;
        table = 6;
    } else {
        return ERR_WRONGUSAGE;
    }
    fw::checkTable(L, table);
    if (!hasAnyCallback(L, table)) return ERR_WRONGUSAGE;
    // The null handle matters: automatic buttons have id 0 too, but their handle is set, so a
    // script id of 0 never replaces one of them.
    if (!id.isNil)
        if (Button* old = findButton(list, fw::ObjectRef{id.id, nullptr})) removeButton(L, list, old);
    takeCallbacks(L, table, fw::hasArg(L, table + 1) ? table + 1 : 0, *b);
    if (id.isNil) b->handle = b.get();
    else b->id = id.id;
    // Read now, because the move on the next line leaves `b` empty.
    void* handle = b->handle;
    list.insert(list.begin(), std::move(b));  // the newest button is hit-tested first
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, handle);
    return 1;
}

int cmdDeleteButton(vm::VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Button& b = checkButton(L, 1);
    // removeButton compares addresses, so exactly this entry goes; `b` dangles afterwards.
    removeButton(L, checkCurrentButtons(L), &b);
    return 0;
}

int cmdEnableButton(vm::VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Button& b = checkButton(L, 1);
    b.enabled = true;
    // Forgets old presses, so a release without a new press on the button runs no up callback.
    b.down = {};
    return 0;
}

int cmdDisableButton(vm::VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // The button keeps its place and its references, but buttonActive now rejects it, so releases
    // no longer clear its `down` flags either.
    checkButton(L, 1).enabled = false;
    return 0;
}

int cmdDumpButtons(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    const void* bgpic = nullptr;
    int32_t bgpicId = 0;
    ButtonList& list = checkCurrentButtons(L, &bgpic, &bgpicId);
    char line[160];
    std::snprintf(line, sizeof line, "BUTTON SYSTEM INFO - BGPIC: %d (%p)\nsizeof(lvBGPicButton): %d\nButtons: %d\n",
                  bgpicId, bgpic, static_cast<int>(sizeof(Button)), static_cast<int>(list.size()));
    std::string text = line;
    for (auto& b : list) {
        // A layer button shows zeros for its box, as MakeButton sets no corners for it, and an
        // automatic button shows id 0.
        std::snprintf(line, sizeof line, "(%d) Type: %d - X1: %d - Y1: %d - X2: %d - Y2: %d\n", b->id, b->type, b->x1,
                      b->y1, b->x2, b->y2);
        text += line;
    }
    fw::writeDebugText(text);
    return 0;
}

}  // namespace events
