// Due times, the expiry walk and the fixed grid of intervals.
#include "events/timer_set.h"

#include <algorithm>
#include <climits>

namespace events {

std::list<TimerSet::Timer>::iterator TimerSet::find(TimerName name) {
    return std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.name == name; });
}

void TimerSet::start(TimerName name, int64_t periodMicros, int64_t nowMicros) {
    // Dropping an old timer of the same name first keeps names unique, which find and stop rely
    // on, as they deal with one match only.
    stop(name);
    timers_.push_back(Timer{name, periodMicros, nowMicros + periodMicros});
    if (!walking_) cursor_ = timers_.begin();
}

bool TimerSet::stop(TimerName name) {
    auto it = find(name);
    if (it == timers_.end()) return false;
    // The cursor must leave the node before erase invalidates it. Other list iterators stay valid,
    // so timers may be stopped in the middle of a walk.
    if (it == cursor_) ++cursor_;
    timers_.erase(it);
    if (!walking_) cursor_ = timers_.begin();
    return true;
}

bool TimerSet::change(TimerName name, int64_t periodMicros) {
    auto it = find(name);
    if (it == timers_.end()) return false;
    it->period = periodMicros;
    return true;
}

bool TimerSet::contains(TimerName name) const {
    return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.name == name; });
}

bool TimerSet::nextExpired(int64_t nowMicros, TimerName& out) {
    if (!walking_) {
        walking_ = true;
        cursor_ = timers_.begin();
    }
    while (cursor_ != timers_.end()) {
        // Step past the timer first: a timeout's node is erased below, and the next call has to go
        // on behind it.
        auto it = cursor_++;
        if (it->due > nowMicros) continue;
        out = it->name;
        if (it->name.kind == TimerKind::Timeout) {
            timers_.erase(it);
        } else {
            it->due += it->period;
            // With period 300 and due 1000, a report at 1100 sets 1300; at 1750 the grid time 1300
            // has passed, so the next due time is 2050.
            if (it->due <= nowMicros) it->due = nowMicros + it->period;
        }
        return true;
    }
    rewind();
    return false;
}

void TimerSet::rewind() {
    walking_ = false;
    cursor_ = timers_.begin();
}

int64_t TimerSet::earliestDue() const {
    int64_t due = INT64_MAX;
    for (const Timer& t : timers_) due = std::min(due, t.due);
    return due;
}

void TimerSet::clear() {
    timers_.clear();
    rewind();
}

}  // namespace events
