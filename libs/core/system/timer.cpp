// Timer records and their list.
#include "libs/core/system/timer.h"

#include "platform/os/clock.h"

namespace core {

int64_t timerElapsedMicros(const TimerRecord& timer) {
    if (timer.paused) return timer.offsetMicros;
    // Started at second 1, paused at 3, resumed at 10 and read at 11, a timer shows (11 - 10) + 2
    // = 3 seconds.
    return platform::monotonicMicros() - timer.startMicros + timer.offsetMicros;
}

int64_t timerElapsedMillis(const TimerRecord& timer) { return timerElapsedMicros(timer) / 1000; }

void timerReset(TimerRecord& timer, int64_t offsetMillis) {
    timer.startMicros = platform::monotonicMicros();
    timer.offsetMicros = offsetMillis * 1000;
    timer.paused = false;
}

void timerPause(TimerRecord& timer) {
    if (timer.paused) return;
    // Folds the running stretch into the offset, which alone holds the elapsed time during a
    // pause.
    timer.offsetMicros += platform::monotonicMicros() - timer.startMicros;
    timer.paused = true;
}

void timerResume(TimerRecord& timer) {
    if (!timer.paused) return;
    timer.startMicros = platform::monotonicMicros();
    timer.paused = false;
}

fw::ObjectList& timerList() {
    static fw::ObjectList list;
    return list;
}

// Unlinks first, so the list never points to a deleted record. With a null L the attached script
// data is not released.
void freeTimer(vm::VmState* L, TimerRecord* timer) {
    fw::unlinkObject(timerList(), &timer->header);
    if (L) fw::freeObjectData(L, timer->header.objectData);
    delete timer;
}

void freeAllTimers(vm::VmState* L) {
    while (fw::ObjectHeader* head = timerList().head) freeTimer(L, asTimer(head));
}

}  // namespace core
