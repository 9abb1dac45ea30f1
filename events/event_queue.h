// The event queue: input events posted by the platform side and taken by the
// dispatcher on the script thread, under one lock.
//
// Invariants: entries are in posting order; at most kCapacity entries are
// queued, except releases of presses that were already accepted (at most
// one per key or button held down), so that a full queue never leaves a key
// or button stuck down for the script. Times are on the monotonic clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace events {

enum EventKind : int32_t {
    EV_LEFTMOUSE = 1, EV_RIGHTMOUSE = 2, EV_KEY = 3, EV_MOVEWINDOW = 4, EV_SIZEWINDOW = 5,
    EV_INACTIVEWINDOW = 6, EV_CLOSEWINDOW = 7, EV_ACTIVEWINDOW = 8, EV_HIDEWINDOW = 9, EV_SHOWWINDOW = 10,
    EV_WHEELUP = 11, EV_WHEELDOWN = 12, EV_MODESWITCH = 13, EV_DROPFILE = 14, EV_CLIPBOARDCHANGE = 15,
    EV_MIDMOUSE = 16, EV_ORIENTATION = 17, EV_SHOWKEYBOARD = 18, EV_HIDEKEYBOARD = 19, EV_HOTKEY = 20,
    EV_TRAYICON = 21, EV_TOUCH = 22, EV_FIRSTPLUGIN = 23,
};

// One queue entry. Mouse kinds: arg1 = x, arg2 = y (window pixels), arg3 = 1
// press, 0 release. Keys: arg1 = 1 press, 0 release, arg2 = qualifier bits,
// arg3 = key code. Window moves and sizes: arg1, arg2.
struct InputEvent {
    int32_t kind = 0;
    int32_t arg1 = 0, arg2 = 0, arg3 = 0;
    int64_t timeMicros = 0;
    int32_t display = 0;
    std::vector<std::string> files;  // dropped files (EV_DROPFILE)
};

bool isMouseButtonKind(int32_t kind);
bool isPress(const InputEvent& e);
bool isRelease(const InputEvent& e);

class EventQueue {
public:
    static constexpr size_t kCapacity = 256;

    // Appends an entry; false when it was dropped (full queue).
    bool post(InputEvent e);
    // Removes the first entry into out; false when the queue is empty.
    bool takeFirst(InputEvent& out);
    // Removes the last entry older than timeoutMicros and every entry before
    // it; returns how many went.
    size_t dropAged(int64_t nowMicros, int64_t timeoutMicros);
    // Calls match on the entries in order (under the lock; match must not
    // call into the script). When it returns true, that entry and all before
    // it are removed and scanUntil returns true.
    bool scanUntil(const std::function<bool(const InputEvent&)>& match);
    void clear();
    size_t size() const;

private:
    static int64_t pressKey(const InputEvent& e);

    mutable std::mutex lock_;
    std::deque<InputEvent> entries_;
    std::unordered_set<int64_t> accepted_;  // presses accepted and not yet released
};

}  // namespace events
