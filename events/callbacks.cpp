// References, handler names and the protected callback call.
#include "events/callbacks.h"

#include <vector>

#include "base/error_codes.h"
#include "framework/args.h"
#include "framework/registry.h"

namespace events {
namespace {

// Keeps script values alive for the event system and runs callbacks with them. Values sit in one
// registry table under integer references, which makeReference hands out and releaseReference
// takes back for reuse. callEventCallback builds the message table, fetches function and userdata
// by reference and makes the protected call. The free list and the counter serve all callers, so a
// number copied elsewhere must not be released a second time.
constexpr const char* kRefTable = "eventrefs";
std::vector<int32_t> freeRefs;
// Grows only while freeRefs is empty: after 1, 2 and 3 are handed out and 2 is released, the next
// reference is 2 again.
int32_t nextRef = 1;
int callbackDepth = 0;

}  // namespace

const char* const kDisplayHandlerNames[kDisplaySlotCount] = {
    "onkeydown", "onkeyup", "onmousemove", "closewindow", "movewindow", "sizewindow", "activewindow",
    "inactivewindow", "hidewindow", "showwindow", "onmousedown", "onmouseup", "onrightmousedown",
    "onrightmouseup", "onwheeldown", "onwheelup", "modeswitch", "ondropfile", "clipboardchange",
    "onmidmousedown", "onmidmouseup", "orientationchange", "showkeyboard", "hidekeyboard", "hotkey",
    "trayicon", "ontouch",
};
const char* const kProgramHandlerNames[kProgramSlotCount] = {
    "onsampleloop", "onsampleend", "onmusicend", "onarexx", "onconnect", "ondisconnect",
    "onreceivedata", "onreceiveudpdata", "onvideoend", "onusermessage", "fillmusicbuffer",
};

std::array<EventHandlerSlot, kProgramSlotCount>& programSlots() {
    static std::array<EventHandlerSlot, kProgramSlotCount> slots;
    return slots;
}

int32_t makeReference(vm::VmState* L, int index) {
    // A relative index would shift once the registry table is pushed, so it is made absolute
    // first: with 5 values on the stack, -1 becomes 5. Pseudo-indices from REGISTRY_INDEX down are
    // left alone.
    if (index < 0 && index > vm::REGISTRY_INDEX) index = vm::vmGetTop(L) + index + 1;
    if (vm::vmType(L, index) == vm::VT_NIL) return -1;
    int32_t ref;
    if (!freeRefs.empty()) {
        ref = freeRefs.back();
        freeRefs.pop_back();
    } else {
        ref = nextRef++;
    }
    vm::vmPushRegistryTable(L, kRefTable);
    vm::vmPushValue(L, index);
    vm::vmRawSetIndex(L, -2, ref);
    vm::vmSetTop(L, vm::vmGetTop(L) - 1);
    return ref;
}

void pushReference(vm::VmState* L, int32_t ref) {
    if (ref < 0) {
        vm::vmPushNil(L);
        return;
    }
    vm::vmPushRegistryTable(L, kRefTable);
    vm::vmRawGetIndex(L, -1, ref);
    // Takes the table out from under the value, so the stack grows by just the one value.
    vm::vmRemove(L, -2);
}

void releaseReference(vm::VmState* L, int32_t& ref) {
    if (ref < 0) return;
    vm::vmPushRegistryTable(L, kRefTable);
    vm::vmPushNil(L);
    vm::vmRawSetIndex(L, -2, ref);
    vm::vmSetTop(L, vm::vmGetTop(L) - 1);
    freeRefs.push_back(ref);
    ref = -1;
}

void releaseSlot(vm::VmState* L, EventHandlerSlot& slot) {
    releaseReference(L, slot.callback);
    releaseReference(L, slot.userdata);
}

bool insideEventCallback() { return callbackDepth > 0; }

int32_t callEventCallback(vm::VmState* L, int32_t callbackRef, int32_t userdataRef, std::string_view action,
                          const std::function<void(vm::VmState*)>& fill) {
    int base = vm::vmGetTop(L);
    vm::vmNewTable(L);
    int message = base + 1;
    fw::setStringField(L, "action", action);
    if (fill) fill(L);
    if (userdataRef >= 0) {
        vm::vmPushString(L, "userdata");
        pushReference(L, userdataRef);
        vm::vmRawSet(L, message);
    }
    // The table stays below the function, so it outlives the call.
    pushReference(L, callbackRef);
    vm::vmPushValue(L, message);
    ++callbackDepth;
    fw::setRuntimeOption(L, fw::RTO_CALLBACKNESTING, 1);
    int32_t err = vm::vmPCall(L, 1, vm::VM_MULTRET, 0);
    fw::setRuntimeOption(L, fw::RTO_CALLBACKNESTING, 0);
    --callbackDepth;
    // A quit turns even a successful call into an error, and the callback's results are then
    // dropped with the message.
    if (!err && quitRequested()) err = ERR_USERABORT;
    if (err) {
        vm::vmSetTop(L, base);
        return err;
    }
    // The call consumed the function and its argument, so the results lie right above the message:
    // with the message at 4 and the top at 6 there are two.
    int nresults = vm::vmGetTop(L) - message;
    if (nresults > 0) {
        vm::vmPushString(L, "results");
        vm::vmNewTable(L);
        for (int i = 0; i < nresults; ++i) {
            vm::vmPushValue(L, message + 1 + i);
            // Results are numbered from 0, and portStep relies on that when it reads the first
            // one.
            vm::vmRawSetIndex(L, -2, i);
        }
        vm::vmRawSet(L, message);
    }
    vm::vmSetTop(L, message);
    fw::setIntField(L, "nresults", nresults);
    vm::vmPushString(L, "triggered");
    vm::vmPushBoolean(L, 1);
    vm::vmRawSet(L, message);
    return 0;
}

}  // namespace events
