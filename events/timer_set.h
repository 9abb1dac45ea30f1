// The clock side of intervals and timeouts: due times on the monotonic clock
// and the scan for expired timers, which the dispatcher walks with a cursor.
//
// Intervals fire on a fixed grid: after a report the next due time is
// due + period, or now + period when that has already passed (the program
// fell behind), so missed ticks are dropped instead of coming in a burst.
#pragma once

#include <cstdint>
#include <cstddef>
#include <list>

namespace events {

enum class TimerKind : int32_t { Interval = 0, Timeout = 1 };

// A timer is named by its kind and its identifier pair (number or handle).
struct TimerName {
    TimerKind kind = TimerKind::Interval;
    int32_t id = 0;
    const void* handle = nullptr;
    bool operator==(const TimerName&) const = default;
};

class TimerSet {
public:
    void start(TimerName name, int64_t periodMicros, int64_t nowMicros);
    // Removes the timer; the cursor moves past it. False when unknown.
    bool stop(TimerName name);
    // New period from the next re-arm on; the wait in progress stays.
    bool change(TimerName name, int64_t periodMicros);
    bool contains(TimerName name) const;
    // The next expired timer at or behind the cursor: a timeout is removed,
    // an interval re-armed. False when the walk reached the end (the cursor
    // then goes back to the start for the next scan).
    bool nextExpired(int64_t nowMicros, TimerName& out);
    void rewind();
    // Earliest due time; INT64_MAX when there is no timer.
    int64_t earliestDue() const;
    void clear();
    size_t size() const { return timers_.size(); }

private:
    struct Timer {
        TimerName name;
        int64_t period = 0;
        int64_t due = 0;
    };
    std::list<Timer>::iterator find(TimerName name);

    std::list<Timer> timers_;
    std::list<Timer>::iterator cursor_ = timers_.end();
    bool walking_ = false;
};

}  // namespace events
