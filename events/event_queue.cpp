// The event queue and its rules for a full queue.
#include "events/event_queue.h"

namespace events {

bool isMouseButtonKind(int32_t kind) { return kind == EV_LEFTMOUSE || kind == EV_RIGHTMOUSE || kind == EV_MIDMOUSE; }
bool isPress(const InputEvent& e) {
    return (isMouseButtonKind(e.kind) && e.arg3) || (e.kind == EV_KEY && e.arg1);
}
bool isRelease(const InputEvent& e) {
    return (isMouseButtonKind(e.kind) && !e.arg3) || (e.kind == EV_KEY && !e.arg1);
}

int64_t EventQueue::pressKey(const InputEvent& e) {
    int64_t code = e.kind == EV_KEY ? static_cast<uint32_t>(e.arg3) : 0;
    return (static_cast<int64_t>(e.display & 0xffff) << 48) | (static_cast<int64_t>(e.kind) << 40) | code;
}

// A full queue keeps the spirit of "drop new input" but never splits a
// press from its release: a release whose press is still queued takes the
// press with it (the whole click is dropped), and a release whose press was
// already taken is queued beyond the bound. Repeated window moves and sizes
// collapse into the newest.
bool EventQueue::post(InputEvent e) {
    std::lock_guard<std::mutex> hold(lock_);
    bool release = isRelease(e);
    int64_t key = (release || isPress(e)) ? pressKey(e) : 0;
    if (entries_.size() < kCapacity) {
        if (isPress(e)) accepted_.insert(key);
        else if (release) accepted_.erase(key);
        entries_.push_back(std::move(e));
        return true;
    }
    if (e.kind == EV_MOVEWINDOW || e.kind == EV_SIZEWINDOW) {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
            if (it->kind == e.kind && it->display == e.display) {
                it->arg1 = e.arg1;
                it->arg2 = e.arg2;
                it->timeMicros = e.timeMicros;
                return true;
            }
        return false;
    }
    if (!release || !accepted_.count(key)) return false;
    accepted_.erase(key);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (isPress(*it) && pressKey(*it) == key) {
            entries_.erase(std::next(it).base());
            return false;
        }
    entries_.push_back(std::move(e));
    return true;
}

bool EventQueue::takeFirst(InputEvent& out) {
    std::lock_guard<std::mutex> hold(lock_);
    if (entries_.empty()) return false;
    out = std::move(entries_.front());
    entries_.pop_front();
    return true;
}

size_t EventQueue::dropAged(int64_t nowMicros, int64_t timeoutMicros) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t last = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (nowMicros - entries_[i].timeMicros > timeoutMicros) last = i + 1;
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<ptrdiff_t>(last));
    return last;
}

bool EventQueue::scanUntil(const std::function<bool(const InputEvent&)>& match) {
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < entries_.size(); ++i)
        if (match(entries_[i])) {
            entries_.erase(entries_.begin(), entries_.begin() + static_cast<ptrdiff_t>(i + 1));
            return true;
        }
    return false;
}

void EventQueue::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.clear();
}

size_t EventQueue::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

}  // namespace events
