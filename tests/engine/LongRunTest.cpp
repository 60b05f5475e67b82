#include <gtest/gtest.h>

#include <random>

#include "tests/support/TimerTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Three cycles of 20 minutes with 5-second gaps, the initial delay and overtime every 30 s:
// the timer runs to its end and ten minutes into overtime on virtual time.
struct LongRun : ::testing::TestWithParam<bool> {
    static constexpr int32_t kCycle = 1200, kGap = 5;
};

TEST_P(LongRun, ReachesEveryCycleEndAtTheRightWallClockSecond) {
    const bool delayedFirings = GetParam();
    TimerHarness h;
    h.global->setEnableAutoRepeat(true);
    h.global->setAutoRepeatTotalCycles(3);
    h.global->setSecondsBetweenAutoRepeats(kGap);
    h.global->setOvertimeReminderInterval(30);
    // The loop keeps the delay function to the end of the test: so do its generator and range.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> delay(0.0, 3.0);
    if (delayedFirings) h.loop->setFiringDelay([&] { return delay(random); });
    const double start = h.loop->now();
    h.model->updateTimeManuallyTo(kCycle);
    const int32_t total = kCycle + 2 * (kCycle + kGap + 1);
    ASSERT_EQ(h.model->snapshot(), (FTTimerSnapshot{total, 3, 2}));

    // Wall-clock time at which each total remaining time was first published.
    QHash<int32_t, double> publishedAt;
    Subscription s = h.model->snapshotSignal().subscribe([&](const FTTimerSnapshot& snap) {
        if (!publishedAt.contains(snap.timeRemaining)) publishedAt.insert(snap.timeRemaining, h.loop->now());
    });
    h.loop->runUntil(start + 2 + total + 600 + 0.5);

    // The delay holds two seconds; afterwards T reaches value v at start + 2 + (total − v).
    const int32_t cycleEnds[] = {2 * (kCycle + kGap + 1), kCycle + kGap + 1, 0};
    for (int32_t end : cycleEnds) {
        const double due = start + 2 + (total - end);
        // Every cycle end is published, also when a late firing steps over it.
        ASSERT_TRUE(publishedAt.contains(end)) << end;
        if (!delayedFirings) {
            EXPECT_DOUBLE_EQ(publishedAt.value(end), due) << "cycle end at T=" << end;
        } else {
            // A late firing publishes the second on its delivery, never before it is due.
            EXPECT_GE(publishedAt.value(end), due);
            EXPECT_LT(publishedAt.value(end), due + 3.5);
        }
    }
    for (auto it = publishedAt.constBegin(); it != publishedAt.constEnd(); ++it) {
        if (it.key() >= total) continue;
        const double due = start + 2 + (total - it.key());
        EXPECT_GE(it.value() + 1e-9, due - 0.5) << "T=" << it.key() << " published early";
    }
    // Ten minutes into overtime: to the second on time; a late last firing may still be due.
    if (delayedFirings) {
        EXPECT_LE(h.model->snapshot().timeRemaining, -597);
        EXPECT_GE(h.model->snapshot().timeRemaining, -600);
    } else {
        EXPECT_EQ(h.model->snapshot().timeRemaining, -600);
    }
    EXPECT_TRUE(h.model->isCountingDown());

    if (!delayedFirings) {
        // Boundaries: the gap shows 5 … 1 and the next cycle starts at its full length.
        EXPECT_EQ(h.interpreter->timeToDisplayForRemainingTime(cycleEnds[0] - 1), kGap);
        EXPECT_TRUE(h.interpreter->isBetweenCyclesForRemainingTime(cycleEnds[0] - 1));
        EXPECT_EQ(h.interpreter->timeToDisplayForRemainingTime(cycleEnds[1] + kCycle), kCycle);
        EXPECT_EQ(publishedAt.size(), total + 1 + 600);
    }
}

INSTANTIATE_TEST_SUITE_P(Firings, LongRun, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DelayedAtRandom" : "OnTime"; });

TEST(LongRunEnd, DelayedFiringsStillEndAtTheRightSecond) {
    // With random late firings of up to 3 s, the second at which T first reaches each cycle
    // end must be the first firing at or after the due time.
    TimerHarness h;
    h.global->setEnableInitialDelay(false);
    h.global->setEnableAutoRepeat(true);
    h.global->setAutoRepeatTotalCycles(3);
    h.global->setSecondsBetweenAutoRepeats(5);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> delay(0.0, 3.0);
    h.loop->setFiringDelay([&] { return delay(random); });
    const double start = h.loop->now();
    h.model->updateTimeManuallyTo(1200);
    QList<std::pair<double, int32_t>> published;
    Subscription s = h.model->snapshotSignal().subscribe(
        [&](const FTTimerSnapshot& snap) { published.append({h.loop->now(), snap.timeRemaining}); });
    h.loop->runUntil(start + 4000);
    // Every firing lands on the whole seconds left by the wall clock; whatever it publishes
    // before that at the same instant are the cycle ends it stepped over, in order.
    const int32_t total = 1200 + 2 * 1206;
    for (qsizetype i = 0; i < published.size(); ++i) {
        const auto& [time, remaining] = published[i];
        if (remaining == total) continue;
        if (i + 1 < published.size() && published[i + 1].first == time) {
            EXPECT_EQ(remaining % 1206, 0) << "at " << time - start;
            EXPECT_GT(remaining, published[i + 1].second);
            continue;
        }
        const double exact = total - (time - start);
        EXPECT_NEAR(double(remaining), std::max(0.0, exact), 0.5 + 1e-9) << "at " << time - start;
    }
    EXPECT_EQ(h.model->snapshot().timeRemaining, 0);
}

}  // namespace
