// Script-side intervals and timeouts.
#include "events/timers.h"

#include "events/callbacks.h"
#include "platform/os/clock.h"

namespace events {
namespace {

TimerName nameOf(TimerKind kind, const fw::ObjectHeader& h) { return TimerName{kind, h.id, h.handle}; }

void freeEntry(vm::VmState* L, TimerEntry* e) {
    releaseReference(L, e->callback);
    releaseReference(L, e->userdata);
    fw::freeObjectData(L, e->header.objectData);
    delete e;
}

}  // namespace

fw::ObjectList& timerList(TimerKind kind) {
    static fw::ObjectList intervals, timeouts;
    // Separate lists let an interval and a timeout carry the same number; the kind in TimerName
    // keeps them apart in the shared TimerSet.
    return kind == TimerKind::Interval ? intervals : timeouts;
}

TimerSet& timerSet() {
    static TimerSet set;
    return set;
}

TimerEntry* findTimer(TimerKind kind, fw::ObjectRef ref) {
    // The cast from header to entry works only while header stays the first member of TimerEntry.
    return reinterpret_cast<TimerEntry*>(fw::findInList(timerList(kind), ref));
}

TimerEntry* startTimer(vm::VmState* L, TimerKind kind, fw::ObjectIdArg id, int fn, int32_t periodMillis, int ud) {
    if (!id.isNil) clearTimer(L, kind, fw::ObjectRef{id.id, nullptr});
    auto* e = new TimerEntry;
    e->callback = makeReference(L, fn);
    e->userdata = ud ? makeReference(L, ud) : -1;
    e->periodMillis = periodMillis;
    // Linking comes before the set's start, since nameOf reads the identifier and handle from the
    // linked header.
    fw::linkNewObject(timerList(kind), &e->header, kind == TimerKind::Interval ? fw::OT_INTERVAL : fw::OT_TIMEOUT, id);
    // The period is widened before the multiplication: 3000000 ms become 3000000000 microseconds,
    // more than an int32_t holds.
    timerSet().start(nameOf(kind, e->header), int64_t(periodMillis) * 1000, platform::monotonicMicros());
    return e;
}

bool clearTimer(vm::VmState* L, TimerKind kind, fw::ObjectRef ref) {
    TimerEntry* e = findTimer(kind, ref);
    if (!e) return false;
    fw::unlinkObject(timerList(kind), &e->header);
    // The name is read from the entry, so this has to happen before the entry is freed.
    timerSet().stop(nameOf(kind, e->header));
    freeEntry(L, e);
    return true;
}

StepOutcome dispatchTimers(vm::VmState* L, int32_t& error) {
    TimerName t;
    while (timerSet().nextExpired(platform::monotonicMicros(), t)) {
        fw::ObjectRef ref{t.id, const_cast<void*>(t.handle)};
        TimerEntry* e = findTimer(t.kind, ref);
        if (!e || e->callback < 0) continue;
        bool timeout = t.kind == TimerKind::Timeout;
        // A timeout leaves its list before its callback runs, so that the
        // callback may set a new timeout under the same id.
        if (timeout) fw::unlinkObject(timerList(t.kind), &e->header);
        // An interval's callback may clear its own timer and so free e. The copy keeps the
        // identifier usable, and after the call e is touched only for a timeout, which is no
        // longer in its list.
        fw::ObjectHeader h = e->header;
        error = callEventCallback(L, e->callback, e->userdata, timeout ? "Timeout" : "Interval", [&](vm::VmState* S) {
            vm::vmPushString(S, "id");
            if (h.handle) vm::vmPushLightUserdata(S, h.handle);
            else vm::vmPushNumber(S, h.id);
            vm::vmRawSet(S, -3);
        });
        if (timeout) freeEntry(L, e);
        // One callback per call; the set keeps its cursor, so the next call goes on with the
        // timers behind this one.
        return error ? StepOutcome::Failed : StepOutcome::Ran;
    }
    return StepOutcome::Done;
}

void clearAllTimers(vm::VmState* L) {
    for (TimerKind kind : {TimerKind::Interval, TimerKind::Timeout}) {
        fw::ObjectList& list = timerList(kind);
        while (list.head) {
            auto* e = reinterpret_cast<TimerEntry*>(list.head);
            fw::unlinkObject(list, list.head);
            freeEntry(L, e);
        }
    }
    // Emptying the set once replaces a stop for each entry and also ends a walk in progress.
    timerSet().clear();
}

}  // namespace events
