// SetInterval, SetTimeout, ClearInterval, ClearTimeout, ChangeInterval.
#include "base/error_codes.h"
#include "events/event_handlers.h"
#include "events/timers.h"
#include "framework/args.h"

namespace events {
namespace {

// Carries out the timer commands through helpers that take the timer kind, so intervals and
// timeouts share their code. Setting checks the arguments and hands stack indexes to startTimer,
// while clearing and changing look the timer up by id or handle and raise an error if there is
// none.
int setTimer(vm::VmState* L, TimerKind kind) {
    fw::checkArgCount(L, 3, 4);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    fw::checkFunction(L, 2);
    int32_t period = fw::checkInteger(L, 3);
    if (period <= 0) return ERR_WRONGUSAGE;
    TimerEntry* e = startTimer(L, kind, id, 2, period, fw::hasArg(L, 4) ? 4 : 0);
    // A caller that gave its own id needs nothing back; with nil, the returned handle is what
    // names the timer.
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, fw::objectHandle(&e->header));
    return 1;
}

// Raises ERR_FINDINTERVAL / ERR_FINDTIMEOUT for a number, ERR_FINDARRAY for a handle.
[[noreturn]] void raiseMissing(vm::VmState* L, TimerKind kind, fw::ObjectRef ref) {
    if (ref.handle) fw::raiseError(L, ERR_FINDARRAY);
    fw::raiseErrorNumber(L, kind == TimerKind::Interval ? ERR_FINDINTERVAL : ERR_FINDTIMEOUT, ref.id);
}

int clear(vm::VmState* L, TimerKind kind) {
    fw::checkArgCount(L, 1, 1);
    fw::ObjectRef ref = fw::readObjectRef(L, 1);
    if (!clearTimer(L, kind, ref)) raiseMissing(L, kind, ref);
    return 0;
}

}  // namespace

int cmdSetInterval(vm::VmState* L) { return setTimer(L, TimerKind::Interval); }
int cmdSetTimeout(vm::VmState* L) { return setTimer(L, TimerKind::Timeout); }
int cmdClearInterval(vm::VmState* L) { return clear(L, TimerKind::Interval); }
int cmdClearTimeout(vm::VmState* L) { return clear(L, TimerKind::Timeout); }

int cmdChangeInterval(vm::VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::ObjectRef ref = fw::readObjectRef(L, 1);
    int32_t period = fw::checkInteger(L, 2);
    TimerEntry* e = findTimer(TimerKind::Interval, ref);
    if (!e) raiseMissing(L, TimerKind::Interval, ref);
    // Tested after the look-up, so a missing timer is reported ahead of a bad period.
    if (period <= 0) return ERR_WRONGUSAGE;
    e->periodMillis = period;
    // The entry keeps milliseconds but the timer set takes microseconds: 250 becomes 250000.
    // Widening before the multiplication matters, as periods above 2147483 ms would overflow 32
    // bits.
    timerSet().change(TimerName{TimerKind::Interval, e->header.id, e->header.handle}, int64_t(period) * 1000);
    return 0;
}

}  // namespace events
