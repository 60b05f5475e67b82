/*
 * Drives VirtualRunLoop, whose clock moves only through advanceBy, runUntil, runUntilIdle and
 * jumpTimeBy, and checks what runs when. Tasks run by due time, with ties in posting order.
 * Repeating timers keep a nominal schedule and coalesce firings they overran when delivered late
 * through setFiringDelay. Invalidating a timer or dropping its last shared_ptr stops it. The
 * fixture starts the loop at 100 s and records each task's name and time relative to that start,
 * so expected times read from zero.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VirtualRunLoop.h"

using namespace tarnwick;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pointwise;

namespace {

// Matches a list of virtual times; they are sums of binary fractions, so allow rounding.
auto timesAre(std::vector<double> expected) {
    // Compares each actual time with the expected one at the same index, within 1e-9; Pointwise
    // also fails when the lengths differ.
    return Pointwise(DoubleNear(1e-9), expected);
}

// Records what ran and at which virtual time.
struct VirtualRunLoopTest : ::testing::Test {
    // Starting away from zero shows that times are read relative to the start; record and
    // tickRecorder subtract the 100.
    VirtualRunLoop loop{100.0};
    std::vector<std::string> order;
    std::vector<double> times;

    std::function<void()> record(std::string name) {
        // The name is captured by value because the task runs long after record has returned.
        return [this, name] {
            order.push_back(name);
            times.push_back(loop.now() - 100.0);
        };
    }
    // A repeating tick that records the virtual time (relative to the start) of each firing.
    std::function<void()> tickRecorder() {
        return [this] { times.push_back(loop.now() - 100.0); };
    }
};

// A negative delay counts as now, so F runs after B and E at 0.0. runUntilIdle leaves the clock at
// the last due time, 101, not beyond it.
TEST_F(VirtualRunLoopTest, RunsByDueTimeAndTiesInPostingOrder) {
    loop.postAfter(1.0, record("A at 1"));
    loop.post(record("B now"));
    loop.postAfter(1.0, record("C at 1"));
    loop.postAfter(0.5, record("D at 0.5"));
    loop.post(record("E now"));
    loop.postAfter(-3.0, record("F negative delay is now"));

    loop.runUntilIdle();

    EXPECT_THAT(order, ElementsAre("B now", "E now", "F negative delay is now", "D at 0.5",
                                   "A at 1", "C at 1"));
    EXPECT_THAT(times, timesAre({0.0, 0.0, 0.0, 0.5, 1.0, 1.0}));
    EXPECT_DOUBLE_EQ(loop.now(), 101.0);
}

TEST_F(VirtualRunLoopTest, AdvanceByRunsOnlyWhatIsDueAndEndsAtTheTarget) {
    loop.postAfter(2.0, record("at 2"));
    loop.postAfter(5.0, record("at 5"));

    // The clock moves to the target, 101, even though nothing is due there.
    loop.advanceBy(1.0);
    EXPECT_THAT(order, IsEmpty());
    EXPECT_DOUBLE_EQ(loop.now(), 101.0);

    loop.advanceBy(1.0);  // exactly the due time of the first task
    EXPECT_THAT(order, ElementsAre("at 2"));
    EXPECT_DOUBLE_EQ(loop.now(), 102.0);

    // At 104.5 the task due at 105 is still queued, which is the one pending task.
    loop.advanceBy(2.5);
    EXPECT_THAT(order, ElementsAre("at 2"));
    EXPECT_DOUBLE_EQ(loop.now(), 104.5);
    EXPECT_EQ(loop.pendingTaskCount(), 1);

    // runUntil never moves time backwards.
    loop.runUntil(50.0);
    EXPECT_DOUBLE_EQ(loop.now(), 104.5);
    // runUntil takes an absolute time, so 105.0 reaches the second task's due time.
    loop.runUntil(105.0);
    EXPECT_THAT(order, ElementsAre("at 2", "at 5"));
    EXPECT_FALSE(loop.hasPendingTasks());
}

TEST_F(VirtualRunLoopTest, TasksPostedWhileRunningRunInTheSameAdvanceWhenDue) {
    // The task posted for now runs in the same pass at 101, "second" at 101.5, and the +1 task at
    // 102 before the advance ends at 103. The +10 task at 111 is the one still pending.
    loop.postAfter(1.0, [this] {
        record("first")();
        loop.post(record("posted now from first"));
        loop.postAfter(1.0, record("posted +1 from first"));
        loop.postAfter(10.0, record("posted +10 from first"));
    });
    loop.postAfter(1.5, record("second"));

    loop.advanceBy(3.0);

    EXPECT_THAT(order,
                ElementsAre("first", "posted now from first", "second", "posted +1 from first"));
    EXPECT_THAT(times, timesAre({1.0, 1.0, 1.5, 2.0}));
    EXPECT_EQ(loop.pendingTaskCount(), 1);
}

TEST_F(VirtualRunLoopTest, RepeatingTimerKeepsItsNominalScheduleFromItsStart) {
    // A timer started at 100.3 fires at start + n·1.0, so at 1.3, 2.3, 3.3 and 4.3 within the
    // advance to 4.3; holding the returned pointer keeps it valid.
    loop.advanceBy(0.3);
    auto timer = loop.scheduleRepeating(1.0, tickRecorder());
    loop.advanceBy(4.0);
    EXPECT_THAT(times, timesAre({1.3, 2.3, 3.3, 4.3}));
    EXPECT_TRUE(timer->isValid());
}

TEST_F(VirtualRunLoopTest, ConstantFiringDelayDeliversLateWithoutDrift) {
    // The next nominal time comes from the schedule, not from the late firing; nominal 5 would
    // fire at 5.4, after the 4.5 end.
    loop.setFiringDelay([] { return 0.4; });
    auto timer = loop.scheduleRepeating(1.0, tickRecorder());
    loop.advanceBy(4.5);
    // Late by 0.4 each time, but the nominal schedule stays 1, 2, 3, 4.
    EXPECT_THAT(times, timesAre({1.4, 2.4, 3.4, 4.4}));
}

TEST_F(VirtualRunLoopTest, LateFiringCoalescesTheNominalFiringsItOverran) {
    struct Case {
        const char* name;
        std::vector<double> delays;  // delay of the 1st, 2nd, … firing; 0 afterwards
        std::vector<double> expected;
    };
    // "Second firing 2.5 s late" delivers nominal 2 at 4.5; nominals 3 and 4 have passed by then
    // and are dropped, and the schedule resumes at 5. A delay of 1.0 lands on nominal 3 exactly,
    // which is dropped too, while 0.9 lands at 2.9, before it.
    const Case cases[] = {
        {"no delay", {}, {1, 2, 3, 4, 5, 6}},
        {"second firing 2.5 s late swallows nominal 3 and 4", {0, 2.5}, {1, 4.5, 5, 6}},
        {"late exactly onto the next nominal time coalesces it", {0, 1.0}, {1, 3, 4, 5, 6}},
        {"late by less than one interval coalesces nothing", {0, 0.9}, {1, 2.9, 3, 4, 5, 6}},
        {"first firing 3.2 s late", {3.2}, {4.2, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own loop starting at zero, hiding the fixture's loop, so delays and
        // time never carry over between rows.
        VirtualRunLoop loop;
        std::vector<double> ticks;
        size_t next = 0;
        // next advances once per call, so the first call gets the first delay and later calls get
        // 0.
        loop.setFiringDelay([&] { return next < c.delays.size() ? c.delays[next++] : 0.0; });
        auto timer = loop.scheduleRepeating(1.0, [&] { ticks.push_back(loop.now()); });
        loop.advanceBy(6.0);
        ASSERT_EQ(ticks.size(), c.expected.size());
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.expected[i], 1e-9) << "firing " << i;
    }
}

TEST_F(VirtualRunLoopTest, SuspensionDeliversOneCoalescedFiringThenResumesTheSchedule) {
    auto timer = loop.scheduleRepeating(1.0, tickRecorder());
    // Firings at 1 and 2 have run, and the next nominal firing is 3.
    loop.advanceBy(2.5);
    ASSERT_THAT(times, timesAre({1.0, 2.0}));

    // Suspended for 10 s: nothing runs while time moves.
    loop.jumpTimeBy(10.0);
    EXPECT_THAT(times, timesAre({1.0, 2.0}));
    // jumpTimeBy only moves the clock: 102.5 + 10 = 112.5, with the firing due at 103 still
    // queued.
    EXPECT_DOUBLE_EQ(loop.now(), 112.5);

    // On resumption the overdue firing is delivered once, not once per missed second,
    // and the next one is back on the nominal schedule.
    loop.runDueTasks();
    EXPECT_THAT(times, timesAre({1.0, 2.0, 12.5}));
    // After the coalesced firing at 12.5 the nominal schedule resumes at 13 and 14, both before
    // 12.5 + 1.6 = 14.1.
    loop.advanceBy(1.6);
    EXPECT_THAT(times, timesAre({1.0, 2.0, 12.5, 13.0, 14.0}));
}

TEST_F(VirtualRunLoopTest, SuspensionRunsOverdueOneShotTasksOnceAfterResumption) {
    // The one-shot task due at 1 stays queued through the jump and runs at 5, the time it actually
    // runs.
    loop.postAfter(1.0, record("overdue"));
    loop.jumpTimeBy(5.0);
    EXPECT_THAT(order, IsEmpty());
    loop.runDueTasks();
    EXPECT_THAT(order, ElementsAre("overdue"));
    EXPECT_THAT(times, timesAre({5.0}));  // it sees the time it actually ran at
}

// Four timers fire once by 1.5 s. After that one is invalidated from outside, one loses its last
// shared_ptr, one invalidates itself on its second tick, and the control goes on firing at 1
// through 6 within 6.5 s.
TEST_F(VirtualRunLoopTest, InvalidatedOrDestroyedTimersStopFiring) {
    int invalidatedTicks = 0, destroyedTicks = 0, selfStoppingTicks = 0, otherTicks = 0;
    auto invalidated = loop.scheduleRepeating(1.0, [&] { ++invalidatedTicks; });
    auto destroyed = loop.scheduleRepeating(1.0, [&] { ++destroyedTicks; });
    // Declared before assignment so the callback, which captures by reference, can reach its own
    // timer through the variable.
    std::shared_ptr<RepeatingTimer> selfStopping;
    selfStopping = loop.scheduleRepeating(1.0, [&] {
        if (++selfStoppingTicks == 2) selfStopping->invalidate();
    });
    auto other = loop.scheduleRepeating(1.0, [&] { ++otherTicks; });

    loop.advanceBy(1.5);
    invalidated->invalidate();
    destroyed.reset();
    loop.advanceBy(5.0);

    EXPECT_EQ(invalidatedTicks, 1);
    EXPECT_FALSE(invalidated->isValid());
    EXPECT_EQ(destroyedTicks, 1);
    EXPECT_EQ(selfStoppingTicks, 2);
    EXPECT_FALSE(selfStopping->isValid());
    EXPECT_EQ(otherTicks, 6);
}

TEST_F(VirtualRunLoopTest, RunUntilIdleStopsAtTheTaskLimitWhileATimerRuns) {
    int ticks = 0;
    auto timer = loop.scheduleRepeating(0.5, [&] { ++ticks; });
    // A live repeating timer keeps the loop busy, so the limit caps the run and is returned as the
    // count: 10 firings at 0.5 s end at 105.
    EXPECT_EQ(loop.runUntilIdle(10), 10);
    EXPECT_EQ(ticks, 10);
    EXPECT_DOUBLE_EQ(loop.now(), 105.0);
    timer->invalidate();
    // With the timer invalidated, runUntilIdle without a limit ends and leaves nothing queued.
    loop.runUntilIdle();
    EXPECT_FALSE(loop.hasPendingTasks());
}

TEST_F(VirtualRunLoopTest, IsTheClockOfWhatRunsOnIt) {
    // Virtual time zero is 2001-01-01 00:00 UTC; 90.25 s later is 00:01:30.250, and
    // referenceSecondsFromDate turns that back into 90.25.
    VirtualRunLoop referenceLoop(0.0);
    EXPECT_EQ(referenceLoop.localNow().toUTC(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    referenceLoop.advanceBy(90.25);
    EXPECT_EQ(referenceLoop.localNow().toUTC(),
              QDateTime(QDate(2001, 1, 1), QTime(0, 1, 30, 250), Qt::UTC));
    EXPECT_DOUBLE_EQ(Clock::referenceSecondsFromDate(referenceLoop.localNow()), 90.25);
}

}  // namespace
