// The event queue's bound, its full-queue rules and ageing; the timer set's
// fixed grid and cursor.
#include <gtest/gtest.h>

#include "events/event_queue.h"
#include "events/timer_set.h"

namespace events {
namespace {

InputEvent key(int32_t code, bool down, int64_t time = 0) {
    InputEvent e;
    e.kind = EV_KEY;
    e.arg1 = down;
    e.arg3 = code;
    e.timeMicros = time;
    return e;
}

InputEvent button(int32_t kind, bool down) {
    InputEvent e;
    e.kind = kind;
    e.arg3 = down;
    return e;
}

InputEvent window(int32_t kind, int x, int y) {
    InputEvent e;
    e.kind = kind;
    e.arg1 = x;
    e.arg2 = y;
    return e;
}

// Fills the queue with presses of keys 1..256 (none released).
void fill(EventQueue& q) {
    for (int i = 0; i < int(EventQueue::kCapacity); ++i) ASSERT_TRUE(q.post(key(i + 1, true)));
}

TEST(EventQueue, The257thEventIsDropped) {
    EventQueue q;
    fill(q);
    EXPECT_FALSE(q.post(key(300, true)));
    EXPECT_FALSE(q.post(window(EV_ACTIVEWINDOW, 0, 0)));
    EXPECT_EQ(q.size(), EventQueue::kCapacity);
    InputEvent first;
    ASSERT_TRUE(q.takeFirst(first));
    EXPECT_EQ(first.arg3, 1);
}

TEST(EventQueue, AFullQueueNeverSplitsAPressFromItsRelease) {
    EventQueue q;
    ASSERT_TRUE(q.post(button(EV_LEFTMOUSE, true)));
    InputEvent taken;
    ASSERT_TRUE(q.takeFirst(taken));  // the script saw the press
    fill(q);
    // Its release is still delivered, beyond the bound.
    EXPECT_TRUE(q.post(button(EV_LEFTMOUSE, false)));
    EXPECT_EQ(q.size(), EventQueue::kCapacity + 1);
    // A release whose press is still queued takes the press with it.
    EXPECT_FALSE(q.post(key(7, false)));
    EXPECT_EQ(q.size(), EventQueue::kCapacity);
    bool found = false;
    while (q.takeFirst(taken)) found |= taken.kind == EV_KEY && taken.arg3 == 7;
    EXPECT_FALSE(found);
    // A release whose press was dropped is dropped too.
    fill(q);
    EXPECT_FALSE(q.post(key(300, true)));
    EXPECT_FALSE(q.post(key(300, false)));
}

TEST(EventQueue, AFullQueueCollapsesWindowMovesAndSizes) {
    EventQueue q;
    ASSERT_TRUE(q.post(window(EV_MOVEWINDOW, 1, 1)));
    for (int i = 1; i < int(EventQueue::kCapacity); ++i) ASSERT_TRUE(q.post(key(i, true)));
    EXPECT_TRUE(q.post(window(EV_MOVEWINDOW, 5, 6)));
    EXPECT_FALSE(q.post(window(EV_SIZEWINDOW, 5, 6)));  // nothing to collapse into
    InputEvent first;
    ASSERT_TRUE(q.takeFirst(first));
    EXPECT_EQ(first.kind, EV_MOVEWINDOW);
    EXPECT_EQ(first.arg1, 5);
    EXPECT_EQ(first.arg2, 6);
}

TEST(EventQueue, AgeingDropsTheLastOldEntryAndEverythingBefore) {
    EventQueue q;
    q.post(key(1, true, 100));
    q.post(key(2, true, 5000));  // newer but queued before an older entry
    q.post(key(3, true, 200));
    q.post(key(4, true, 9000));
    EXPECT_EQ(q.dropAged(10'000, 1'500), 3u);
    InputEvent left;
    ASSERT_TRUE(q.takeFirst(left));
    EXPECT_EQ(left.arg3, 4);
    EXPECT_EQ(q.dropAged(1'000'000, 1'500), 0u);
}

TEST(EventQueue, ScanRemovesThroughTheMatch) {
    EventQueue q;
    for (int i = 1; i <= 4; ++i) q.post(key(i, true));
    EXPECT_TRUE(q.scanUntil([](const InputEvent& e) { return e.arg3 == 2; }));
    EXPECT_FALSE(q.scanUntil([](const InputEvent& e) { return e.arg3 == 9; }));
    EXPECT_EQ(q.size(), 2u);
}

// ---- timers ----

constexpr int64_t kMs = 1000;
const TimerName kInterval{TimerKind::Interval, 1, nullptr};

// Reports expired timers at `now` until the walk ends.
std::vector<TimerName> expired(TimerSet& set, int64_t now) {
    std::vector<TimerName> out;
    TimerName t;
    while (set.nextExpired(now, t)) out.push_back(t);
    return out;
}

TEST(TimerSet, IntervalsStayOnTheGridWithoutBursts) {
    TimerSet set;
    set.start(kInterval, 1000 * kMs, 0);
    EXPECT_TRUE(expired(set, 999 * kMs).empty());
    EXPECT_EQ(expired(set, 1000 * kMs).size(), 1u);  // next due 2000
    // A slow callback: the program looks again only at 4500.
    EXPECT_EQ(expired(set, 4500 * kMs).size(), 1u);  // one late tick, not three
    EXPECT_EQ(set.earliestDue(), 5500 * kMs);
    EXPECT_EQ(expired(set, 5500 * kMs).size(), 1u);
    EXPECT_EQ(set.earliestDue(), 6500 * kMs);
    // A small delay keeps the grid.
    EXPECT_EQ(expired(set, 6700 * kMs).size(), 1u);
    EXPECT_EQ(set.earliestDue(), 7500 * kMs);
}

TEST(TimerSet, ChangeKeepsTheWaitInProgress) {
    TimerSet set;
    set.start(kInterval, 1000 * kMs, 0);
    EXPECT_TRUE(set.change(kInterval, 100 * kMs));
    EXPECT_EQ(set.earliestDue(), 1000 * kMs);
    expired(set, 1000 * kMs);
    EXPECT_EQ(set.earliestDue(), 1100 * kMs);
    EXPECT_FALSE(set.change(TimerName{TimerKind::Timeout, 1, nullptr}, 5));
}

TEST(TimerSet, TimeoutsFireOnceAndStoppingDuringAWalkSkipsThem) {
    TimerSet set;
    TimerName a{TimerKind::Timeout, 1, nullptr}, b{TimerKind::Timeout, 2, nullptr}, c{TimerKind::Timeout, 3, nullptr};
    set.start(a, 10 * kMs, 0);
    set.start(b, 10 * kMs, 0);
    set.start(c, 10 * kMs, 0);
    TimerName t;
    ASSERT_TRUE(set.nextExpired(10 * kMs, t));
    EXPECT_EQ(t, a);
    EXPECT_TRUE(set.stop(b));  // cleared by a's callback, before its turn
    ASSERT_TRUE(set.nextExpired(10 * kMs, t));
    EXPECT_EQ(t, c);
    EXPECT_FALSE(set.nextExpired(10 * kMs, t));
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.stop(a));
}

TEST(TimerSet, StartingAnIdInUseReplacesTheTimer) {
    TimerSet set;
    set.start(kInterval, 50 * kMs, 0);
    set.start(kInterval, 300 * kMs, 0);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(expired(set, 100 * kMs).empty());
    // The same number as a timeout is another timer.
    set.start(TimerName{TimerKind::Timeout, 1, nullptr}, 50 * kMs, 0);
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace events
