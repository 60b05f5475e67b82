#include <gtest/gtest.h>

#include "TimerTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

using Snapshots = QList<FTTimerSnapshot>;

struct RecordingDelegate final : FTTimerModelDelegate {
    void totalRemainingTimeReachedZeroForTimer(const std::shared_ptr<FTTimerModel>& timer) override {
        calls.append(timer->snapshot());
    }
    QList<FTTimerSnapshot> calls;
};

TEST(FTTimerModelTest, InitialDelayHoldsTwoSecondsThenCounts) {
    TimerHarness h;
    h.model->updateTimeManuallyTo(60);
    h.loop->advanceBy(5);
    EXPECT_EQ(h.snapshots, (Snapshots{{0, 0, 0}, {60, 3, 2}, {60, 2, 1}, {60, 1, 1}, {59, 0, 1}, {58, 0, 1}, {57, 0, 1}}));
}

TEST(FTTimerModelTest, StepArithmeticAbsorbsLateAndEarlyFirings) {
    TimerHarness h;
    h.global->setEnableInitialDelay(false);
    h.model->updateTimeManuallyTo(100);
    // 3.6 s unaccounted: 4 s taken off; 0.5 s later only 0.1 s is unaccounted: nothing.
    h.loop->jumpTimeBy(3.6);
    h.model->oneSecondElapsed();
    EXPECT_EQ(h.model->snapshot().timeRemaining, 96);
    h.loop->jumpTimeBy(0.5);
    h.model->oneSecondElapsed();
    EXPECT_EQ(h.model->snapshot(), (FTTimerSnapshot{96, 0, 1}));
}

TEST(FTTimerModelTest, ALargeStepEndsAtZeroWithoutOvertimeAndGoesNegativeWithIt) {
    for (int overtime : {0, 5}) {
        TimerHarness h;
        h.global->setEnableInitialDelay(false);
        h.global->setOvertimeReminderInterval(overtime);
        h.model->updateTimeManuallyTo(3);
        h.loop->jumpTimeBy(10);
        h.model->oneSecondElapsed();
        EXPECT_EQ(h.model->snapshot().timeRemaining, overtime ? -7 : 0) << "overtime " << overtime;
        EXPECT_EQ(h.model->isCountingDown(), overtime != 0);
    }
}

TEST(FTTimerModelTest, AStepOverTheDelayEndsItWithoutTakingTimeOff) {
    TimerHarness h;
    h.model->updateTimeManuallyTo(60);
    h.loop->jumpTimeBy(10);
    h.model->oneSecondElapsed();
    EXPECT_EQ(h.model->snapshot(), (FTTimerSnapshot{60, 0, 1}));
}

TEST(FTTimerModelTest, StopLeavesAPausedStateOnlyWithTwoSecondsLeftInDurationMode) {
    struct Row {
        int32_t left;
        uint64_t mode;
        bool paused;
    };
    for (const Row& row : {Row{1, 0, false}, Row{2, 0, true}, Row{30, 1, false}}) {
        TimerHarness h;
        h.global->setEnableInitialDelay(false);
        h.global->setTimingMode(row.mode);
        h.model->updateTimeManuallyTo(row.left);
        h.model->updateTimeManuallyTo(0);
        EXPECT_EQ(h.global->inMemoryRestorableState.has_value(), row.paused) << row.left << " mode " << row.mode;
        EXPECT_EQ(h.model->snapshot(), (FTTimerSnapshot{0, 0, 2}));
    }
}

TEST(FTTimerModelTest, ResumeRestoresTheLayoutOnlyFromIdle) {
    TimerHarness h;
    h.global->setEnableAutoRepeat(true);
    h.global->setAutoRepeatTotalCycles(3);
    h.global->setEnableInitialDelay(false);
    h.model->updateTimeManuallyTo(60);
    EXPECT_EQ(h.model->snapshot().timeRemaining, 188);
    h.loop->advanceBy(10);
    h.model->updateTimeManuallyTo(0);
    h.interpreter->resetWithSecondsPerCycle(5, 0);

    h.model->updateTimeManuallyTo(-1);
    EXPECT_EQ(h.model->snapshot(), (FTTimerSnapshot{178, 0, 2}));
    EXPECT_EQ(h.interpreter->secondsPerCycle(), 60);
    EXPECT_EQ(h.interpreter->secondsBetweenCycles(), 3);
    EXPECT_FALSE(h.global->inMemoryRestorableState.has_value());
    EXPECT_TRUE(h.analyticsSink->events.contains("timer_restore"));

    // A resume while running changes nothing, not even the pending notification.
    auto pending = h.notifications->pendingRequests();
    h.loop->advanceBy(1);
    h.model->updateTimeManuallyTo(-1);
    EXPECT_EQ(h.model->snapshot(), (FTTimerSnapshot{177, 0, 1}));
    EXPECT_EQ(h.notifications->pendingRequests(), pending);
}

TEST(FTTimerModelTest, AddTimeWhileRunningLengthensTheCurrentAndLaterCycles) {
    TimerHarness h;
    h.global->setEnableAutoRepeat(true);
    h.global->setAutoRepeatTotalCycles(3);
    h.global->setEnableInitialDelay(false);
    h.model->updateTimeManuallyTo(60);
    h.loop->advanceBy(38);
    ASSERT_EQ(h.model->snapshot().timeRemaining, 150);
    h.inputs.send(30);
    EXPECT_EQ(h.model->snapshot(), (FTTimerSnapshot{240, 0, 2}));
}

TEST(FTTimerModelTest, SameSnapshotTwiceIsDeliveredTwiceButDerivedSignalsStayQuiet) {
    TimerHarness h;
    QList<bool> on, counting;
    Subscription a = h.model->timerOnSignal().subscribe([&](const bool& v) { on.append(v); });
    Subscription b = h.model->countingDownSignal().subscribe([&](const bool& v) { counting.append(v); });
    h.model->updateTimeManuallyTo(0);
    h.model->updateTimeManuallyTo(0);
    EXPECT_EQ(h.snapshots, (Snapshots{{0, 0, 0}, {0, 0, 2}, {0, 0, 2}}));
    EXPECT_EQ(on, (QList<bool>{false}));
    EXPECT_EQ(counting, (QList<bool>{false}));
}

TEST(FTTimerModelTest, ReachingZeroCallsTheDelegateAfterTheTickAndReleasesTheScreen) {
    TimerHarness h;
    auto delegate = std::make_shared<RecordingDelegate>();
    h.model->setDelegate(delegate);
    h.global->setEnableInitialDelay(false);
    h.model->updateTimeManuallyTo(2);
    EXPECT_TRUE(h.wakeness->screenReasons.contains("_simple_timer_"));
    h.loop->advanceBy(2);
    EXPECT_EQ(delegate->calls, (QList<FTTimerSnapshot>{{0, 0, 1}}));
    EXPECT_TRUE(h.wakeness->screenReasons.isEmpty());
    EXPECT_FALSE(h.model->isCountingDown());
    EXPECT_TRUE(h.analyticsSink->events.contains("effective_timer_done"));
    ASSERT_EQ(h.analyticsSink->traces.size(), 1);
    EXPECT_TRUE(h.analyticsSink->traces[0]->stopped);
    EXPECT_EQ(h.analyticsSink->traces[0]->metrics.value("elapsed_seconds"), 2);
}

TEST(FTTimerModelTest, OvertimeTicksBelowZeroAndKeepsTheTraceRunning) {
    TimerHarness h;
    QList<bool> counting;
    Subscription s = h.model->countingDownSignal().subscribe([&](const bool& v) { counting.append(v); });
    h.global->setEnableInitialDelay(false);
    h.global->setOvertimeReminderInterval(10);
    h.model->updateTimeManuallyTo(2);
    h.loop->advanceBy(5);
    EXPECT_EQ(h.model->snapshot().timeRemaining, -3);
    EXPECT_EQ(counting, (QList<bool>{false, true}));
    EXPECT_FALSE(h.analyticsSink->traces[0]->stopped);
    h.model->updateTimeManuallyTo(0);
    EXPECT_EQ(counting, (QList<bool>{false, true, false}));
    EXPECT_TRUE(h.analyticsSink->events.contains("timer_reset(< 0)"));
    EXPECT_FALSE(h.model->isCountingDown());
    // The screen was released at zero, when overtime began.
    EXPECT_EQ(h.wakeness->screenCalls.last(), (std::pair<bool, QString>{false, "_simple_timer_"}));
}

TEST(FTTimerModelTest, ResetLabelsBucketTheRemainingTime) {
    struct Row {
        int32_t start, elapsed;
        const char* label;
    };
    for (const Row& row : {Row{20, 0, "(0, 0.5) min"}, Row{45, 0, "[0.5, 1) min"}, Row{300, 0, "[1, 10) min"},
                           Row{1200, 0, "[10, 60) min"}, Row{4000, 0, ">= 1 hour"}}) {
        TimerHarness h;
        h.global->setEnableInitialDelay(false);
        h.model->updateTimeManuallyTo(row.start);
        h.model->updateTimeManuallyTo(0);
        EXPECT_EQ(h.analyticsSink->events.last(), QString("timer_reset(%1)").arg(row.label));
    }
}

TEST(FTTimerModelTest, PersistsTheEndingTimeAndQuickTimerFaceValue) {
    TimerHarness h;
    h.model->updateTimeManuallyTo(90);
    EXPECT_EQ(Clock::referenceSecondsFromDate(*h.global->expectedEndingTime()), h.loop->now() + 90);
    EXPECT_EQ(h.global->timerFaceValue(), 90);
    h.model->updateTimeManuallyTo(0);
    EXPECT_FALSE(h.global->expectedEndingTime().has_value());

    TimerHarness named("UUID-1");
    named.settings->setTimerFaceValue(7);
    named.model->updateTimeManuallyTo(90);
    EXPECT_TRUE(named.settings->expectedEndingTime().has_value());
    EXPECT_EQ(named.settings->timerFaceValue(), 7);
}

TEST(FTTimerModelTest, RestoreDoesNotRepersistButReschedulesTheNotification) {
    TimerHarness h;
    h.model->updateTimeManuallyTo(300, 120, FTTimerSnapshotCauseRestored);
    EXPECT_EQ(h.model->snapshot(), (FTTimerSnapshot{120, 0, 3}));
    EXPECT_FALSE(h.global->expectedEndingTime().has_value());
    ASSERT_EQ(h.notifications->pendingRequests().size(), 1);
    EXPECT_EQ(h.notifications->pendingRequests()[0].timeInterval, 122);
}

TEST(FTTimerModelTest, TimeUpNotificationIsScheduledForTheEndPlusTwoSeconds) {
    TimerHarness h;
    h.model->updateTimeManuallyTo(60);
    ASSERT_EQ(h.notifications->pendingRequests().size(), 1);
    const NotificationRequest request = h.notifications->pendingRequests()[0];
    EXPECT_EQ(request.identifier, "QuickTimer");
    EXPECT_EQ(request.timeInterval, 64);
    EXPECT_EQ(request.title, "Time is up.");
    const QString expectedClock = Clock::dateFromReferenceSeconds(h.loop->now() + 62).toLocalTime().toString("HH:mm");
    EXPECT_EQ(request.body, QString("The quick timer ended at %1.").arg(expectedClock));
    EXPECT_TRUE(request.critical);
    EXPECT_EQ(request.soundName, "alarm-clock-elapsed");

    // Delivered 2 s after the computed end, then a stop removes nothing already delivered.
    h.loop->advanceBy(64);
    EXPECT_EQ(h.presenter->presented.size(), 1);
}

TEST(FTTimerModelTest, NotificationIdentifierAndNamedBody) {
    TimerHarness chain("UUID-2", "TheOnlyChain");
    chain.settings->setTimerName("Tea %@ 100%");
    chain.model->updateTimeManuallyTo(30);
    ASSERT_EQ(chain.notifications->pendingRequests().size(), 1);
    EXPECT_EQ(chain.notifications->pendingRequests()[0].identifier, "TheOnlyChain");
    EXPECT_TRUE(chain.notifications->pendingRequests()[0].body.startsWith("The timer named \"Tea %@ 100%\" ended at "));
    chain.model->updateTimeManuallyTo(0);
    EXPECT_TRUE(chain.notifications->pendingRequests().isEmpty());

    TimerHarness advanced("UUID-3");
    advanced.model->updateTimeManuallyTo(30);
    EXPECT_EQ(advanced.notifications->pendingRequests()[0].identifier, "UUID-3");
}

TEST(FTTimerModelTest, AStartWhilePausedDiscardsThePausedState) {
    TimerHarness h;
    h.global->setEnableInitialDelay(false);
    h.model->updateTimeManuallyTo(60);
    h.model->updateTimeManuallyTo(0);
    ASSERT_TRUE(h.global->inMemoryRestorableState.has_value());
    h.model->updateTimeManuallyTo(30);
    EXPECT_FALSE(h.global->inMemoryRestorableState.has_value());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("LANGUAGE", "en");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
