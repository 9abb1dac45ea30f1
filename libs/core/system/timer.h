// Timers: stopwatch objects of type TIMER, computed on demand from the
// monotonic clock (nothing ticks in the background).
#pragma once

#include <cstdint>

#include "framework/objects.h"

namespace core {

// Elapsed time: running, now - start + offset; paused, the offset.
struct TimerRecord {
    fw::ObjectHeader header;  // first member: the record is found through its header
    int64_t startMicros = 0;
    int64_t offsetMicros = 0;
    bool paused = false;
};

inline TimerRecord* asTimer(fw::ObjectHeader* header) { return reinterpret_cast<TimerRecord*>(header); }

int64_t timerElapsedMicros(const TimerRecord& timer);
// Elapsed milliseconds, truncated.
int64_t timerElapsedMillis(const TimerRecord& timer);
// Running again from offsetMillis.
void timerReset(TimerRecord& timer, int64_t offsetMillis);
// Running: keeps the elapsed time and stops; paused: nothing.
void timerPause(TimerRecord& timer);
// Paused: runs on from the kept time; running: nothing.
void timerResume(TimerRecord& timer);

// The list of all timers (registered with the object registry).
fw::ObjectList& timerList();
void freeTimer(vm::VmState* L, TimerRecord* timer);
void freeAllTimers(vm::VmState* L);

}  // namespace core
