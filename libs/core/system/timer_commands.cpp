// System commands for timers and waiting.
#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/error_report.h"
#include "libs/core/system/system_handlers.h"
#include "libs/core/system/system_wait.h"
#include "libs/core/system/timer.h"

namespace core {
namespace {

// Runs the script commands that start, read, control and wait on stopwatch timers, plus the plain
// timed wait. The commands for an existing timer share one path: check the argument count, look
// the record up with findTimer, return its error code on a miss, then act through the timer
// functions. A timer can be found only while it is linked in timerList(), which these commands
// share. A handler returns the number of values it pushed or an error code.
enum WaitUnit : int32_t { UNIT_SECONDS = 0, UNIT_MILLISECONDS = 1, UNIT_TICKS = 2 };
constexpr int64_t kTickMillis = 20;
// Longer waits than about 24 days are not meant; the limit keeps the
// arithmetic in range.
constexpr double kMaxWaitMillis = 2147483647.0;

// The timer named by the argument, or nullptr with the not-found code in
// err (returned, not raised, so that the script's error policy applies).
TimerRecord* findTimer(VmState* L, int index, int32_t& err) {
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    fw::ObjectHeader* header = fw::findInList(timerList(), ref);
    if (header) return asTimer(header);
    if (ref.handle) {
        err = ERR_FINDARRAY;
    } else {
        fw::setErrorNumber(ref.id);
        err = ERR_FINDTIMER;
    }
    return nullptr;
}


}  // namespace

int cmdStartTimer(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    if (!id.isNil) {
        // An id already in use restarts its timer from zero instead of linking a second record
        // under the same id.
        if (fw::ObjectHeader* old = fw::findById(timerList(), id.id)) {
            timerReset(*asTimer(old), 0);
            return 0;
        }
    }
    auto* timer = new TimerRecord;
    fw::linkNewObject(timerList(), &timer->header, fw::OT_TIMER, id);
    // A fresh record has startMicros 0, so without this reset its elapsed time would be the whole
    // monotonic clock reading.
    timerReset(*timer, 0);
    // With a Nil id the script has nothing to name the timer by, so it gets the object handle as
    // the result.
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, fw::objectHandle(&timer->header));
    return 1;
}

int cmdStopTimer(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    TimerRecord* timer = findTimer(L, 1, err);
    if (!timer) return err;
    freeTimer(L, timer);
    return 0;
}

int cmdGetTimer(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    TimerRecord* timer = findTimer(L, 1, err);
    if (!timer) return err;
    vm::vmPushNumber(L, static_cast<double>(timerElapsedMillis(*timer)));
    return 1;
}

int cmdPauseTimer(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    TimerRecord* timer = findTimer(L, 1, err);
    if (!timer) return err;
    timerPause(*timer);
    return 0;
}

int cmdResumeTimer(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    TimerRecord* timer = findTimer(L, 1, err);
    if (!timer) return err;
    timerResume(*timer);
    return 0;
}

int cmdResetTimer(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    int32_t err = 0;
    TimerRecord* timer = findTimer(L, 1, err);
    if (!timer) return err;
    // The offset is in milliseconds and defaults to 0; a paused timer runs again after this.
    timerReset(*timer, fw::optInteger(L, 2, 0));
    return 0;
}

int cmdWaitTimer(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    int32_t err = 0;
    TimerRecord* timer = findTimer(L, 1, err);
    if (!timer) return err;
    // Widened before the multiplication: 3000000 ms becomes 3000000000 µs, more than 32 bits hold.
    int64_t target = static_cast<int64_t>(fw::checkInteger(L, 2)) * 1000;
    bool reset = fw::optInteger(L, 3, 1) != 0;
    // A paused timer's elapsed time stands still, so waiting could never bring it to the target.
    if (timer->paused) return ERR_WRONGUSAGE;
    // Read before the wait so the list can be searched again afterwards; the record pointer alone
    // cannot show whether the timer still exists.
    fw::ObjectRef ref = fw::readObjectRef(L, 1);
    // For a target of 500 ms with 120 ms elapsed, 380000 µs are left; zero or less skips the wait.
    int64_t left = target - timerElapsedMicros(*timer);
    if (left > 0)
        if (int32_t err = waitMicros(L, left)) return err;
    // A callback run during the wait may have freed the timer.
    fw::ObjectHeader* still = fw::findInList(timerList(), ref);
    if (reset && still) timerReset(*asTimer(still), 0);
    return 0;
}

int cmdWait(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    double n = fw::checkNumber(L, 1);
    int32_t unit = fw::optInteger(L, 2, UNIT_TICKS);
    double millis = 0;
    switch (unit) {
    case UNIT_SECONDS: millis = n * 1000; break;
    case UNIT_MILLISECONDS: millis = n; break;
    case UNIT_TICKS: millis = n * kTickMillis; break;
    default: return ERR_WRONGUSAGE;
    }
    // Written as a negation so that NaN, like zero and negative values, returns at once and never
    // reaches the integer conversion.
    if (!(millis > 0)) return 0;
    if (millis > kMaxWaitMillis) millis = kMaxWaitMillis;
    // 2.5 ticks give 50 ms, so 50000 µs.
    return waitMicros(L, static_cast<int64_t>(millis * 1000));
}

}  // namespace core
