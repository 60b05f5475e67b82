/*
 * Drives FTTimerModel through TimerHarness on a virtual run loop and checks what it publishes and
 * records. That covers snapshots, derived signals, delegate calls, screen-wake reasons, analytics
 * events and traces, the persisted ending time and face value, and the time-up notification. Each
 * test sets the harness settings, then starts the model with updateTimeManuallyTo or the inputs
 * subject. Time moves with advanceBy, or with jumpTimeBy followed by a hand call to
 * oneSecondElapsed to model a late or early firing. A snapshot holds the remaining time, a middle
 * count that runs 3, 2, 1, 0 through the initial delay, and a cause: 1 after a tick, 2 after a
 * manual update, 3 after a restore.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/support/TimerTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

using Snapshots = QList<FTTimerSnapshot>;

// Copies the snapshot at the moment of the call, so each entry shows the state the delegate saw,
// not the model's later state.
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
    // The first entry is the idle state before the start. The start publishes 60 with the delay
    // count at 3. Two ticks hold 60 while the count falls, and the third tick takes the first
    // second off.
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
    // A tick that takes nothing off still publishes a snapshot with the tick cause.
    EXPECT_EQ(h.model->snapshot(), (FTTimerSnapshot{96, 0, 1}));
}

TEST(FTTimerModelTest, ALargeStepEndsAtZeroWithoutOvertimeAndGoesNegativeWithIt) {
    // With 3 s left and a firing 10 s late, the timer without overtime clamps at 0 and stops
    // counting; with overtime it reaches 3 − 10 = −7 and keeps counting.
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
    // Ten late seconds right after the start only end the delay: the middle count drops to 0, but
    // the remaining time stays 60.
    EXPECT_EQ(h.model->snapshot(), (FTTimerSnapshot{60, 0, 1}));
}

TEST(FTTimerModelTest, StopLeavesAPausedStateOnlyWithTwoSecondsLeftInDurationMode) {
    struct Row {
        int32_t left;
        uint64_t mode;
        bool paused;
    };
    // In the mode set to 0, stopping with 1 s left keeps no paused state, while 2 s left does;
    // mode 1 never does. Every stop publishes 0 with the manual cause.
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
    // Scrambles the layout, so the resume below must prove it brings back 60 s cycles with 3 s
    // gaps from the paused state.
    h.interpreter->resetWithSecondsPerCycle(5, 0);

    // −1 asks for a resume; it continues from 188 − 10 = 178 and consumes the paused state.
    h.model->updateTimeManuallyTo(-1);
    EXPECT_EQ(h.model->snapshot(), (FTTimerSnapshot{178, 0, 2}));
    EXPECT_EQ(h.interpreter->secondsPerCycle(), 60);
    EXPECT_EQ(h.interpreter->secondsBetweenCycles(), 3);
    EXPECT_FALSE(h.global->inMemoryRestorableState.has_value());
    EXPECT_TRUE(h.analyticsSink->labelledEvents().contains("timer_restore"));

    // A resume while running changes nothing, not even the pending notification.
    auto pending = h.notifications->pendingRequests();
    h.loop->advanceBy(1);
    // A second resume request while running is ignored: only the tick to 177 shows.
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
    // 188 − 38 = 150 leaves 2 full cycles after the current one, so adding 30 to each of three
    // cycles gives 240, published with the manual cause.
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
    // The stop snapshot appears twice because the main signal passes duplicates; timerOn and
    // countingDown report only changes, so each holds its single initial false.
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
    // Two ticks reach zero; the delegate sees the state of the tick that published 0, and the
    // screen reason taken at the start is dropped.
    h.loop->advanceBy(2);
    EXPECT_EQ(delegate->calls, (QList<FTTimerSnapshot>{{0, 0, 1}}));
    EXPECT_TRUE(h.wakeness->screenReasons.isEmpty());
    EXPECT_FALSE(h.model->isCountingDown());
    EXPECT_TRUE(h.analyticsSink->labelledEvents().contains("effective_timer_done"));
    ASSERT_EQ(h.analyticsSink->traces().size(), 1);
    EXPECT_TRUE(h.analyticsSink->traces()[0]->stopped);
    EXPECT_EQ(h.analyticsSink->traces()[0]->metrics.value("elapsed_seconds"), 2);
}

TEST(FTTimerModelTest, OvertimeTicksBelowZeroAndKeepsTheTraceRunning) {
    TimerHarness h;
    QList<bool> counting;
    Subscription s = h.model->countingDownSignal().subscribe([&](const bool& v) { counting.append(v); });
    h.global->setEnableInitialDelay(false);
    h.global->setOvertimeReminderInterval(10);
    // 2 s to zero, then 3 s of overtime: 2 − 5 = −3.
    h.model->updateTimeManuallyTo(2);
    h.loop->advanceBy(5);
    EXPECT_EQ(h.model->snapshot().timeRemaining, -3);
    // Counting turns true at the start and stays true through zero into overtime.
    EXPECT_EQ(counting, (QList<bool>{false, true}));
    EXPECT_FALSE(h.analyticsSink->traces()[0]->stopped);
    // A stop in overtime ends the count, and the reset event uses the < 0 bucket.
    h.model->updateTimeManuallyTo(0);
    EXPECT_EQ(counting, (QList<bool>{false, true, false}));
    EXPECT_TRUE(h.analyticsSink->labelledEvents().contains("timer_reset(< 0)"));
    EXPECT_FALSE(h.model->isCountingDown());
    // The screen was released at zero, when overtime began.
    EXPECT_EQ(h.wakeness->screenCalls.last(), (std::pair<bool, QString>{false, "_simple_timer_"}));
}

TEST(FTTimerModelTest, ResetLabelsBucketTheRemainingTime) {
    struct Row {
        int32_t start, elapsed;
        const char* label;
    };
    // The bucket comes from the remaining time at the stop: 20 s is under half a minute, 45 s
    // under a minute, 300 s under ten, 1200 s under an hour, and 4000 s an hour or more.
    for (const Row& row : {Row{20, 0, "(0, 0.5) min"}, Row{45, 0, "[0.5, 1) min"}, Row{300, 0, "[1, 10) min"},
                           Row{1200, 0, "[10, 60) min"}, Row{4000, 0, ">= 1 hour"}}) {
        TimerHarness h;
        h.global->setEnableInitialDelay(false);
        h.model->updateTimeManuallyTo(row.start);
        h.model->updateTimeManuallyTo(0);
        EXPECT_EQ(h.analyticsSink->labelledEvents().last(), QString("timer_reset(%1)").arg(row.label));
    }
}

TEST(FTTimerModelTest, PersistsTheEndingTimeAndQuickTimerFaceValue) {
    TimerHarness h;
    h.model->updateTimeManuallyTo(90);
    // The two held seconds of the initial delay are part of the wait.
    EXPECT_EQ(Clock::referenceSecondsFromDate(*h.global->expectedEndingTime()), h.loop->now() + 92);
    // The unnamed harness is the quick timer, and its started value is saved as the face value.
    EXPECT_EQ(h.global->timerFaceValue(), 90);
    h.model->updateTimeManuallyTo(0);
    EXPECT_FALSE(h.global->expectedEndingTime().has_value());

    TimerHarness named("UUID-1");
    named.settings->setTimerFaceValue(7);
    // A named timer still gets an ending time, but its face value stays 7; only the quick timer
    // saves the started value.
    named.model->updateTimeManuallyTo(90);
    EXPECT_TRUE(named.settings->expectedEndingTime().has_value());
    EXPECT_EQ(named.settings->timerFaceValue(), 7);
}

TEST(FTTimerModelTest, RestoreDoesNotRepersistButReschedulesTheNotification) {
    TimerHarness h;
    // Passing the restored cause starts the model from 120 with no initial delay. It writes no
    // ending time but still schedules the notification for 120 + 2 s.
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
    // 64 = 60 s countdown + 2 s initial delay + 2 s after the end; the body shows the end, now +
    // 62, as local HH:mm.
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
    // The name holds %@ and %, which the body must carry through literally.
    chain.settings->setTimerName("Tea %@ 100%");
    chain.model->updateTimeManuallyTo(30);
    ASSERT_EQ(chain.notifications->pendingRequests().size(), 1);
    // A chain timer's notification uses the chain identifier, an advanced one uses its UUID, and
    // the quick timer uses QuickTimer.
    EXPECT_EQ(chain.notifications->pendingRequests()[0].identifier, "TheOnlyChain");
    EXPECT_TRUE(chain.notifications->pendingRequests()[0].body.startsWith("The timer named \"Tea %@ 100%\" ended at "));
    // A stop withdraws the pending notification.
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
    // Starting 30 s while paused drops the 60 s paused state kept by the stop.
    h.model->updateTimeManuallyTo(30);
    EXPECT_FALSE(h.global->inMemoryRestorableState.has_value());
}


// Overtime and manual updates ----------------------------------------------------------------

// In the first second of overtime the remaining time is exactly 0 while the overtime tick
// already runs; a stop or a new start there must end that tick.
TEST(FTTimerModelTest, ManualUpdatesInTheFirstSecondOfOvertimeEndTheOvertimeTick) {
    struct Row {
        const char* name;
        QList<int64_t> inputs;
        int32_t timeRemainingThreeSecondsLater;
        bool countingDown;
    };
    // A 2 s timer with overtime 5 reaches 0 after 2 s with the overtime tick armed; each row then
    // sends its inputs and waits 3 s. A fresh 30 s start with the delay off shows 30 − 3 = 27.
    const Row rows[] = {
        {"stop", {0}, 0, false},
        {"stop, then start anew (links, widgets)", {0, 30}, 27, true},
        {"start anew", {30}, 27, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TimerHarness h;
        QList<bool> counting;
        Subscription s = h.model->countingDownSignal().subscribe([&](const bool& v) { counting.append(v); });
        h.global->setEnableInitialDelay(false);
        h.global->setOvertimeReminderInterval(5);
        h.model->updateTimeManuallyTo(2);
        h.loop->advanceBy(2);
        ASSERT_EQ(h.model->snapshot().timeRemaining, 0);
        ASSERT_TRUE(h.model->isCountingDown()) << "the overtime tick has started";

        // Inputs go through the subject, the model's input signal, rather than
        // updateTimeManuallyTo.
        for (int64_t input : row.inputs) h.inputs.send(input);
        h.loop->advanceBy(3);
        EXPECT_EQ(h.model->snapshot().timeRemaining, row.timeRemainingThreeSecondsLater);
        EXPECT_EQ(h.model->isCountingDown(), row.countingDown);
        EXPECT_EQ(counting.last(), row.countingDown);
        if (!row.countingDown) {
            // No tick is left behind, and the stop ends the trace.
            h.loop->advanceBy(60);
            EXPECT_EQ(h.model->snapshot().timeRemaining, 0);
            EXPECT_FALSE(h.loop->hasPendingTasks());
            EXPECT_TRUE(h.analyticsSink->traces().last()->stopped);
        }
    }
}

// A firing that comes several seconds late takes them all off at once, but the cycle ends and
// zero it passes are published on the way, in order, before the time it lands on.
TEST(FTTimerModelTest, ALateFiringPublishesEveryCycleEndItStepsOver) {
    struct Row {
        const char* name;
        int32_t seconds;       // per cycle
        int64_t cycles;        // 1 = no auto-repeat; gaps of 1 s
        int64_t overtime;      // the overtime reminder interval
        double late;           // seconds the firing comes after the start
        QList<int32_t> published;
    };
    // For one 3 s cycle and a firing 10 s late, zero is published first, then 3 − 10 = −7 in
    // overtime; without overtime it stops at zero.
    const Row rows[] = {
        {"over zero into overtime", 3, 1, 5, 10, {0, -7}},
        {"onto zero without overtime", 3, 1, 0, 10, {0}},
        // Cycles of 4 s with 1-second gaps: 16 at the start, cycle ends at 12, 6 and 0.
        {"over two cycle ends", 4, 3, 0, 13, {12, 6, 3}},
        {"over every cycle end into overtime", 4, 3, 5, 20, {12, 6, 0, -4}},
        {"landing on a cycle end", 4, 3, 0, 4, {12}},
        {"one second", 4, 3, 0, 1, {15}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TimerHarness h;
        auto delegate = std::make_shared<RecordingDelegate>();
        h.model->setDelegate(delegate);
        h.global->setEnableInitialDelay(false);
        h.global->setOvertimeReminderInterval(row.overtime);
        h.global->setEnableAutoRepeat(row.cycles > 1);
        h.global->setAutoRepeatTotalCycles(row.cycles);
        h.global->setSecondsBetweenAutoRepeats(1);
        // Cycle length is 4 + 1 + 1 = 6, so three cycles start from 6 · 2 + 4 = 16.
        h.model->updateTimeManuallyTo(row.seconds);
        // Only the snapshots of the late firing are compared.
        h.snapshots.clear();

        // A jump of 13 lands on 16 − 13 = 3, passing the cycle ends 12 and 6; a jump of 4 lands
        // exactly on 12.
        h.loop->jumpTimeBy(row.late);
        h.model->oneSecondElapsed();
        QList<int32_t> published;
        for (const FTTimerSnapshot& snapshot : h.snapshots) {
            EXPECT_EQ(snapshot.cause, FTTimerSnapshotCauseTick);
            published.append(snapshot.timeRemaining);
        }
        EXPECT_EQ(published, row.published);
        // The delegate runs as a due task, so it is heard only after runDueTasks; a landing at or
        // below zero gives exactly one call.
        h.loop->runDueTasks();
        EXPECT_EQ(delegate->calls.size(), row.published.last() <= 0 ? 1 : 0) << "the delegate hears of zero once";
    }
}

// Persisted ending time --------------------------------------------------------------------------

// The persisted ending time is the moment the countdown reaches zero, whatever is left of the
// initial delay, so that a timer restored from it ends when the uninterrupted one would.
TEST(FTTimerModelTest, PersistedEndingTimeIsWhenTheCountdownReachesZero) {
    struct Row {
        const char* name;
        bool initialDelay;
        double addTimeAfter;  // < 0: no time added
    };
    const Row rows[] = {
        {"without the delay", false, -1},
        {"with the delay", true, -1},
        {"time added in the held second", true, 1},
        {"time added in the last delay second", true, 2},
        {"time added while counting", true, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TimerHarness h;
        h.global->setEnableInitialDelay(row.initialDelay);
        // A 20 s start; with the delay on, zero falls 22 s after now.
        h.model->updateTimeManuallyTo(20);
        if (row.addTimeAfter >= 0) {
            h.loop->advanceBy(row.addTimeAfter);
            // A positive manual update while running adds time, so the ending time and the
            // notification both move by 10 s.
            h.model->updateTimeManuallyTo(10);
        }
        const double persisted = Clock::referenceSecondsFromDate(*h.global->expectedEndingTime());
        ASSERT_EQ(h.notifications->pendingRequests().size(), 1);
        EXPECT_DOUBLE_EQ(h.notifications->pendingRequests()[0].timeInterval, persisted - h.loop->now() + 2)
            << "the notification comes 2 s after the same end";
        double reachedZeroAt = -1;
        // Subscribed after the start, yet it catches the first zero, which only happens later
        // during advanceBy.
        Subscription s = h.model->timeRemainingSignal().subscribe([&](const int32_t& t) {
            if (t == 0 && reachedZeroAt < 0) reachedZeroAt = h.loop->now();
        });
        h.loop->advanceBy(60);
        // Zero is reached on the persisted second in every row, whether the delay or added time is
        // involved.
        EXPECT_DOUBLE_EQ(reachedZeroAt, persisted);
    }
}

TEST(FTTimerModelTest, RestoredTimeRemainingRoundsButNeverDropsAnUnexpiredTimer) {
    struct Row {
        double secondsLeft;
        int32_t restored;
    };
    // Rounds to nearest, 10.4 → 10 and 10.5 → 11. Any end not yet passed, even exactly now, gives
    // at least 1; a past end gives 0. 4e9 s clamps to the int32 maximum.
    for (const Row& row : {Row{10.4, 10}, Row{10.5, 11}, Row{0.3, 1}, Row{0.0, 1}, Row{-0.1, 0}, Row{-30, 0},
                           Row{4.0e9, std::numeric_limits<int32_t>::max()}}) {
        EXPECT_EQ(FTTimerModel::restoredTimeRemaining(1000.0 + row.secondsLeft, 1000.0), row.restored)
            << row.secondsLeft << " s left";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The tests compare English notification texts; LANGUAGE is set to en before any test runs.
    qputenv("LANGUAGE", "en");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
