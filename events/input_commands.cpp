// Polling and waiting commands: mouse buttons, pointer, keys, joysticks.
#include "base/error_codes.h"
#include "events/event_handlers.h"
#include "events/input_state.h"
#include "events/key_names.h"
#include "events/label_events.h"
#include "framework/args.h"
#include "platform/backend.h"

namespace events {
namespace {

// One look at the input per slice; the backend's wait returns at once when
// input arrives, so the slice only bounds how late a quit is seen.
constexpr int64_t kSliceMicros = 100'000;

// JOYUP 0 ... JOYUPLEFT 7 clockwise, JOYNODIR 8.
int joyDirection(uint32_t bits) {
    using namespace platform::gameport;
    bool up = bits & Up, down = bits & Down, left = bits & Left, right = bits & Right;
    // Opposite directions cancel before the lookup: Up, Down and Right together leave only Right,
    // which gives 2.
    if (up && down) up = down = false;
    if (left && right) left = right = false;
    // Diagonals are settled here and in the next line, so the tests for Right and Left below see
    // only the pure directions. Up with Left gives 7.
    if (up) return right ? 1 : left ? 7 : 0;
    if (down) return right ? 3 : left ? 5 : 4;
    if (right) return 2;
    if (left) return 6;
    return 8;
}

// Looked up anew on each call, so the waits below follow the current display if it changes while
// they run.
DisplayInputState& current() { return displayInput(currentDisplayId()); }

// Waits until done() holds; ERR_USERABORT when a quit was requested.
template <typename Done>
int32_t waitUntil(Done done) {
    // Collects input that is already pending, so a condition it fulfils ends the wait without
    // sleeping. As done() is tested before the quit request, a condition met in the same slice as
    // a quit still returns 0.
    pumpPlatformInput();
    while (!done()) {
        if (quitRequested()) return ERR_USERABORT;
        waitPlatformInput(kSliceMicros);
    }
    return 0;
}

int isButtonDown(vm::VmState* L, bool DisplayInputState::*flag) {
    fw::checkArgCount(L, 0, 0);
    pumpPlatformInput();
    vm::vmPushNumber(L, current().*flag ? 1 : 0);
    return 1;
}

// A press and its release; only the release when the button is down already.
int waitButton(vm::VmState* L, int button) {
    fw::checkArgCount(L, 0, 0);
    pumpPlatformInput();
    DisplayInputState& s = current();
    bool down = button == 0 ? s.leftDown : button == 1 ? s.rightDown : s.midDown;
    // Counters are compared instead of the down flag, because a quick click can start and end
    // within one slice and leave the flag unchanged.
    uint32_t p0 = s.presses[button], r0 = s.releases[button];
    int32_t err = waitUntil([&] {
        DisplayInputState& n = current();
        // With 3 presses and 3 releases at the start, both must reach 4. With the button held at 3
        // and 2, the third release is enough.
        return n.releases[button] != r0 && (down || n.presses[button] != p0);
    });
    if (err) return err;
    // Drops the click just waited for, along with everything else queued, so that it isn't handled
    // a second time as an event. A quit returns earlier and leaves the queue alone.
    eventQueue().clear();
    return 0;
}

// Returns at once when the button isn't down.
int whileDown(vm::VmState* L, bool DisplayInputState::*flag) {
    fw::checkArgCount(L, 0, 0);
    return waitUntil([&] { return !(current().*flag); });
}

int pointer(vm::VmState* L, bool wantX) {
    fw::checkArgCount(L, 0, 0);
    pumpPlatformInput();
    int32_t display = currentDisplayId();
    const DisplayInputState& s = displayInput(display);
    // Copies, because the conversion changes its arguments in place and the stored position must
    // stay in window pixels.
    int x = s.pointerX, y = s.pointerY;
    toDisplayCoordinates(display, x, y);
    vm::vmPushNumber(L, wantX ? x : y);
    return 1;
}

// A key name or one character (not a qualifier): its code, else raises.
int32_t checkKey(vm::VmState* L, int index) {
    std::string_view name = fw::checkStringView(L, index);
    int32_t code = keyCodeOfName(name);
    // Checks only the lower bound; a caller that indexes the key tables must still test the code
    // against kKeyStates.
    if (code <= 0) fw::raiseError(L, ERR_WRONGUSAGE);
    return code;
}

}  // namespace

int cmdIsLeftMouse(vm::VmState* L) { return isButtonDown(L, &DisplayInputState::leftDown); }
int cmdIsRightMouse(vm::VmState* L) { return isButtonDown(L, &DisplayInputState::rightDown); }
int cmdIsMidMouse(vm::VmState* L) { return isButtonDown(L, &DisplayInputState::midDown); }
int cmdMouseX(vm::VmState* L) { return pointer(L, true); }
int cmdMouseY(vm::VmState* L) { return pointer(L, false); }

int cmdIsKeyDown(vm::VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string_view name = fw::checkStringView(L, 1);
    pumpPlatformInput();
    if (uint32_t mask = qualifierOfName(name)) {
        // The qualifier's bits sit 16 places up in the mask: 0x00030000 becomes 3, and then both
        // bits must be held for the answer 1.
        uint32_t bits = (mask >> 16) & 0x7fff;
        uint32_t held = platform::activeBackend().input().modifiers();
        vm::vmPushNumber(L, (held & bits) == bits ? 1 : 0);
        return 1;
    }
    int32_t code = keyCodeOfName(name);
    if (code <= 0) return ERR_WRONGUSAGE;
    // The range test comes first to keep the array access in bounds; a valid key beyond the table
    // reads as not down.
    vm::vmPushNumber(L, code < kKeyStates && current().keys[code] ? 1 : 0);
    return 1;
}

int cmdWaitLeftMouse(vm::VmState* L) { return waitButton(L, 0); }
int cmdWaitRightMouse(vm::VmState* L) { return waitButton(L, 1); }
int cmdWaitMidMouse(vm::VmState* L) { return waitButton(L, 2); }

int cmdWaitKeyDown(vm::VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t code = checkKey(L, 1);
    if (code >= kKeyStates) return ERR_WRONGUSAGE;
    pumpPlatformInput();
    // A key already held has to come up first, otherwise its release would be taken for the end of
    // the new press. The counters below are read only after that.
    if (current().keys[code]) {
        uint32_t r0 = current().keyReleases[code];
        if (int32_t err = waitUntil([&] { return current().keyReleases[code] != r0; })) return err;
    }
    uint32_t p0 = current().keyPresses[code], r0 = current().keyReleases[code];
    return waitUntil([&] { return current().keyPresses[code] != p0 && current().keyReleases[code] != r0; });
}

int cmdWhileMouseDown(vm::VmState* L) { return whileDown(L, &DisplayInputState::leftDown); }
int cmdWhileRightMouseDown(vm::VmState* L) { return whileDown(L, &DisplayInputState::rightDown); }

int cmdWhileKeyDown(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    int32_t code = labelState().whileKey;
    // Code 0 or less means no key to wait for, and codes from kKeyStates on have no entry in the
    // table; both return without waiting.
    if (code <= 0 || code >= kKeyStates) return 0;
    return waitUntil([&] { return !current().keys[code]; });
}

int cmdJoyDir(vm::VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t port = fw::checkInteger(L, 1);
    uint32_t bits = platform::activeBackend().input().gamePortDirection(port);
    vm::vmPushNumber(L, joyDirection(bits));
    return 1;
}

// Button 0 asks for any fire button; 1 to 32 for that button alone.
int cmdJoyFire(vm::VmState* L) {
    fw::checkArgCount(L, 1, 2);
    int32_t port = fw::checkInteger(L, 1);
    int32_t button = fw::optInteger(L, 2, 0);
    // The limits also keep the shift below between 0 and 31, within the 64-bit value.
    if (button < 0 || button > 32) return ERR_WRONGUSAGE;
    uint64_t pressed = platform::activeBackend().input().gamePortButtons(port);
    // Button 1 is bit 0: with pressed = 4, button 3 shifts by 2 and gives 1, while button 2 gives
    // 0.
    bool fire = button == 0 ? pressed != 0 : ((pressed >> (button - 1)) & 1) != 0;
    vm::vmPushNumber(L, fire ? 1 : 0);
    return 1;
}

int cmdCountJoysticks(vm::VmState* L) {
    fw::checkArgCount(L, 0, 0);
    vm::vmPushNumber(L, platform::activeBackend().input().countGamePorts());
    return 1;
}

}  // namespace events
