/*
 * Tests FTQuickTimer against the simulated clock, store and speech of QuickTimerWorld. The tests
 * cover how a keypad entry becomes a duration, the arithmetic of ending times, resuming after a
 * simulated process kill, what pause, resume and clear publish, overtime, spoken announcements and
 * label formatting. The fixture builds one timer from the world's dependencies; a relaunch builds
 * another from depsOfNextLaunch, which shares only the store. Time moves through the loop:
 * advanceBy for ordinary passage, and jumpTimeBy to move the clock as a killed or suspended
 * process would see it, with runDueTasks used where due tasks must then run. Without
 * setEnableInitialDelay(false), a start holds a delay before counting, seen as delayState 3.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "screens/logic/FTDialRules.h"
#include "screens/logic/FTQuickTimer.h"
#include "tests/support/QuickTimerTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

struct QuickTimerTest : ::testing::Test, QuickTimerWorld {
    // Built from the world's dependencies when the fixture is constructed; tests may reset it to
    // simulate a kill.
    std::shared_ptr<FTQuickTimer> quick = FTQuickTimer::initWithCommonDeps(deps);

    // Types keys on the keypad as the dial does: the editing rules, then the entry stored.
    void type(const std::vector<int32_t>& keys) {
        // A key that keypadValueAfterKey rejects returns nothing and leaves the stored entry
        // unchanged.
        for (int32_t key : keys)
            if (auto next = keypadValueAfterKey(quick->keypadValue(), key)) quick->setKeypadValue(*next);
    }
    FTTimerSnapshot snapshot() const { return quick->timerModel()->snapshot(); }
    QString remainingText() const {
        QString text;
        // This relies on the signal calling back with its current label during subscribe;
        // otherwise the function would return an empty string.
        quick->remainingLabelSignal().subscribe([&](const FTLabelText& label) { text = label.text; });
        return text;
    }
};

// Keypad entry to duration ----------------------------------------------------------------------

struct KeypadCase {
    std::vector<int32_t> keys;
    int32_t seconds;
};

TEST_F(QuickTimerTest, KeypadEntryStartsTheClampedDuration) {
    global->setEnableInitialDelay(false);
    // Digits fill seconds, then minutes, then hours, and the minute and second fields are clamped
    // to 59 only when a higher field is present. For example 1,7,5,0,0 reads as 1 h 75 min, which
    // becomes 1 h 59 min: 3600 + 3540 = 7140. Six nines give 99×3600 + 59×60 + 59 = 359999.
    const std::vector<KeypadCase> cases = {
        {{1, 3, 0}, 90},                 // 1 min 30 s
        {{9, 9}, 99},                    // seconds alone are not clamped
        {{9, 0}, 90},
        {{1, 0, 0, 0, 0}, 3600},         // one hour
        {{1, 9, 0}, 119},                // 1 min 90 s → 1 min 59 s
        {{9, 9, 5, 9}, 5999},            // minutes alone are not clamped
        {{1, 7, 5, 0, 0}, 7140},         // 1 h 75 min → 1 h 59 min
        {{9, 9, 9, 9, 9, 9}, 359999},    // 99 h 99 min 99 s → 99:59:59
        {{1, kKeypadDoubleZero}, 60},    // "1" then "00": 1 min 0 s
    };
    for (const KeypadCase& c : cases) {
        quick->clear();
        type(c.keys);
        // Each case starts from a cleared timer, and the start must also zero the entry and the
        // global decimal face value.
        quick->startTimerWithKeypadEntry();
        EXPECT_EQ(snapshot().timeRemaining, c.seconds) << "entry " << ::testing::PrintToString(c.keys);
        EXPECT_EQ(quick->keypadValue(), 0) << "the start empties the entry";
        EXPECT_EQ(global->temporaryDecimalTimerFaceValue, 0);
    }
}

TEST_F(QuickTimerTest, KeypadStartHoldsTheInitialDelayAndAnEmptyEntryStartsNothing) {
    // With nothing entered the model stays at 0, with cause Initial.
    quick->startTimerWithKeypadEntry();
    EXPECT_EQ(snapshot(), (FTTimerSnapshot{0, 0, FTTimerSnapshotCauseInitial}));

    type({4, 5});
    quick->startTimerWithKeypadEntry();
    EXPECT_EQ(snapshot().timeRemaining, 45);
    // The delay is on by default here: the time stays at 45 for two seconds and reaches 44 only at
    // the third.
    EXPECT_EQ(snapshot().delayState, 3);
    loop->advanceBy(2);
    EXPECT_EQ(snapshot().timeRemaining, 45) << "the delay holds two seconds";
    loop->advanceBy(1);
    EXPECT_EQ(snapshot().timeRemaining, 44);
}

// Ending time --------------------------------------------------------------------------------

TEST_F(QuickTimerTest, SecondsUntilTimeOfDay) {
    struct Case {
        int32_t target, now;
        bool delay;
        int32_t expected;
    } cases[] = {
        {3600, 3590, false, 10},
        {3600, 3600, false, 0},
        {3590, 3600, false, 86390},    // already past today: tomorrow
        {3600, 3600, true, 86398},     // now, with the delay: a day minus the held seconds
        {3601, 3600, true, 86399},     // one second away is too close for the delay
        {3602, 3600, true, 0},
        {3660, 3600, true, 58},
        {0, 86399, false, 1},          // across midnight
    };
    // Expected values, traced: a target ahead of now gives the difference; a target already past
    // adds 86400. With the delay, two held seconds are subtracted, and any target less than two
    // seconds away moves to tomorrow: 3600 at 3600 gives 86400 − 2 = 86398, and 3601 gives 1 +
    // 86400 − 2 = 86399.
    for (const Case& c : cases)
        EXPECT_EQ(FTQuickTimer::secondsUntilTimeOfDay(c.target, c.now, c.delay), c.expected)
            << "target " << c.target << " now " << c.now << " delay " << c.delay;
}

TEST_F(QuickTimerTest, EndingTimeEqualToNowWithTheDelayRunsADayMinusTwoSeconds) {
    const QTime now = loop->localNow().time();
    // The current wall-clock time as target: the duration is a full day minus the two delay
    // seconds.
    EXPECT_EQ(quick->resetAndStartTimerByEndingTime(now.hour(), now.minute(), now.second()), 86398);
    EXPECT_EQ(snapshot().timeRemaining, 86398);
    EXPECT_EQ(snapshot().delayState, 3);
}

TEST_F(QuickTimerTest, EndingTimeWithTheDelayReachesZeroAtThatTime) {
    const double start = loop->now();
    const QTime target = loop->localNow().time().addSecs(60);
    // 60 s ahead gives 58 counting seconds; with the two held seconds, zero falls exactly at start
    // + 60.
    EXPECT_EQ(quick->resetAndStartTimerByEndingTime(target.hour(), target.minute(), target.second()), 58);
    double reachedZeroAt = 0;
    auto subscription = quick->timerModel()->timeRemainingSignal().subscribe([&](const int32_t& t) {
        if (t == 0 && reachedZeroAt == 0) reachedZeroAt = loop->now();
    });
    loop->advanceBy(120);
    // Only the first zero is recorded, so later overtime values do not overwrite it.
    EXPECT_DOUBLE_EQ(reachedZeroAt, start + 60);
}

TEST_F(QuickTimerTest, EndingTimeReplacesARunningTimer) {
    global->setEnableInitialDelay(false);
    quick->send(600);
    const QTime target = loop->localNow().time().addSecs(30);
    quick->resetAndStartTimerByEndingTime(target.hour(), target.minute(), target.second());
    // 600 s were running; the ending time 30 s ahead must replace them rather than add to them.
    EXPECT_EQ(snapshot().timeRemaining, 30) << "the old timer is stopped first, not lengthened";
}

// Persisted timer ----------------------------------------------------------------------------

TEST_F(QuickTimerTest, PersistedTimerResumesAtTheRemainingTimeWithItsCycles) {
    global->setEnableInitialDelay(false);
    global->setEnableAutoRepeat(true);
    global->setAutoRepeatTotalCycles(3);
    global->setSecondsBetweenAutoRepeats(3);
    quick->send(60);
    // Three cycles of 60 s with 3 s gaps: 60 + 2 × 64 = 188 seconds in all.
    ASSERT_EQ(snapshot().timeRemaining, 60 + 2 * 64);
    loop->advanceBy(100);
    quick.reset();  // the process is killed: only the store survives
    // The clock moves 20 s with no process running.
    loop->jumpTimeBy(20);

    auto next = FTQuickTimer::initWithCommonDeps(depsOfNextLaunch());
    ASSERT_TRUE(next->resumePersistedTimerIfApplicable());
    // 100 s ran, then 20 s of down time: 188 − 120 = 68 remain, marked as Restored.
    EXPECT_EQ(next->timerModel()->snapshot(), (FTTimerSnapshot{188 - 120, 0, FTTimerSnapshotCauseRestored}));
    EXPECT_EQ(next->interpreter()->displayedSecondsPerCycle(), 60) << "the cycle length is the persisted face value";
    EXPECT_EQ(next->activeTimerCount(), 1);
    loop->advanceBy(1);
    EXPECT_EQ(next->timerModel()->snapshot().timeRemaining, 67) << "and it ticks";
}

TEST_F(QuickTimerTest, ExpiredOrStoppedTimerIsNotResumed) {
    global->setEnableInitialDelay(false);
    quick->send(30);
    quick.reset();
    loop->jumpTimeBy(31);
    // Killed after 30 s of a 30 s timer plus one second, so the persisted end has passed and
    // nothing resumes.
    auto expired = FTQuickTimer::initWithCommonDeps(depsOfNextLaunch());
    EXPECT_FALSE(expired->resumePersistedTimerIfApplicable());
    EXPECT_EQ(expired->timerModel()->snapshot().timeRemaining, 0);

    expired->send(30);
    expired->stopAllActiveTimers();
    auto stopped = FTQuickTimer::initWithCommonDeps(depsOfNextLaunch());
    // A relaunch after stopAllActiveTimers finds no ending time in the store.
    EXPECT_FALSE(stopped->resumePersistedTimerIfApplicable()) << "a stop forgets the ending time";
}

// A timer killed and started again ends when the uninterrupted one would have: the persisted
// ending time is the end of the countdown, the initial delay included.
TEST_F(QuickTimerTest, KilledAndResumedTimerEndsWhenTheUninterruptedOneWould) {
    struct Row {
        const char* name;
        bool byEndingTime;    // started by a clock time one minute ahead, else 20 s by the buttons
        double killedAfter;   // seconds after the start
        double downFor;       // seconds until the next launch
        double lateAtMost;    // the restored time is whole seconds, rounded
    };
    const Row rows[] = {
        {"killed in the first held second", false, 0.5, 0.3, 0.5},
        {"killed in the last delay second", false, 2.2, 0.5, 0.5},
        {"killed with two seconds left", false, 20.0, 0.7, 0.5},
        {"killed with one second left", false, 21.1, 0.2, 0.5},
        {"restarted in the last half second", false, 21.3, 0.4, 1.0},
        {"started for a clock time", true, 30.4, 5.0, 0.5},
        {"started for a clock time, killed in the delay", true, 1.0, 0.8, 0.5},
    };
    // Each row gets its own world, so stores and clocks never carry over between rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QuickTimerWorld world;
        auto first = FTQuickTimer::initWithCommonDeps(world.deps);
        const double start = world.loop->now();
        double end;
        if (row.byEndingTime) {
            const QTime target = world.loop->localNow().time().addSecs(60);
            first->resetAndStartTimerByEndingTime(target.hour(), target.minute(), target.second());
            end = start + 60;
        } else {
            first->send(20);
            // Two held seconds of delay, then 20 s of counting.
            end = start + 2 + 20;
        }
        world.loop->advanceBy(row.killedAfter);
        first.reset();  // killed: only the store survives
        // Time passes with no timer alive, as between a kill and the next launch.
        world.loop->jumpTimeBy(row.downFor);

        auto next = FTQuickTimer::initWithCommonDeps(world.depsOfNextLaunch());
        ASSERT_TRUE(next->resumePersistedTimerIfApplicable());
        QString shown;
        Subscription label =
            next->remainingLabelSignal().subscribe([&](const FTLabelText& text) { shown = text.text; });
        EXPECT_NE(shown, "00:00") << "a resumed timer is not at an end";
        double reachedZeroAt = -1;
        Subscription s = next->timerModel()->timeRemainingSignal().subscribe([&](const int32_t& t) {
            if (t == 0 && reachedZeroAt < 0) reachedZeroAt = world.loop->now();
        });
        world.loop->advanceBy(120);
        EXPECT_GE(reachedZeroAt, end - 0.5);
        // The restored time is whole seconds, so zero may come up to half a second early; it may
        // come up to lateAtMost seconds late, which is a full second for the restart in the last
        // half second.
        EXPECT_LE(reachedZeroAt, end + row.lateAtMost);
        EXPECT_EQ(world.spokenTexts().last(), "Time is up.");
        // Exactly one "Time is up." across the kill and resume: the end is announced once, and
        // last.
        EXPECT_EQ(world.spokenTexts().count("Time is up."), 1) << world.spokenTexts().join(" | ").toStdString();
    }
}

// Pause, resume, clear and the published state -------------------------------------------------

TEST_F(QuickTimerTest, PauseResumeAndClearKeepStateLabelsAndWakenessTogether) {
    global->setEnableInitialDelay(false);
    QList<int64_t> counts;
    QStringList texts;
    // The three subscriptions record every value published, including those published in passing.
    auto countSubscription = quick->activeTimerCountSignal().subscribe([&](const int64_t& n) { counts.append(n); });
    auto labelSubscription =
        quick->remainingLabelSignal().subscribe([&](const FTLabelText& label) { texts.append(label.text); });
    QList<FTQuickTimerState> states;
    auto stateSubscription = quick->stateSignal().subscribe([&](const FTQuickTimerState& s) { states.append(s); });

    quick->send(90);
    loop->advanceBy(10);
    EXPECT_TRUE(wakeness->reasons.contains(FTQuickTimer::kKeepAwakeReason));
    texts.clear();

    // After 10 s of 90 the first pause keeps 80 in pausedState and sets the running time to 0. It
    // stops counting down and removes the keep-awake reason.
    quick->pauseOrResume();
    FTQuickTimerState paused = quick->state();
    EXPECT_EQ(paused.snapshot.timeRemaining, 0);
    ASSERT_TRUE(paused.pausedState.has_value());
    EXPECT_EQ(paused.pausedState->timeRemaining, 80);
    EXPECT_FALSE(paused.countingDown);
    EXPECT_FALSE(wakeness->reasons.contains(FTQuickTimer::kKeepAwakeReason));

    quick->pauseOrResume();
    EXPECT_EQ(quick->state().snapshot.timeRemaining, 80);
    EXPECT_FALSE(quick->state().pausedState.has_value());
    EXPECT_TRUE(quick->state().countingDown);
    // The label kept showing 01:20 through the pause and the resume, without a flash of
    // "00:00" while the stop and its paused state arrived.
    EXPECT_EQ(texts, QStringList{});

    quick->pauseOrResume();
    quick->clear();
    // Clear leaves a manual zero snapshot with no paused state, keypad 0, not counting, and no
    // in-memory restorable state.
    EXPECT_EQ(quick->state(), (FTQuickTimerState{{0, 0, FTTimerSnapshotCauseManual}, std::nullopt, 0, false}));
    EXPECT_FALSE(global->inMemoryRestorableState.has_value());
    // Expected: 0 on subscribe, 1 at the start, 0 at the pause, 1 at the resume, and one final 0
    // across the last pause and the clear.
    EXPECT_EQ(counts, (QList<int64_t>{0, 1, 0, 1, 0}));
    // No published state, not even one in passing, has a paused timer while time runs.
    for (const FTQuickTimerState& s : states)
        EXPECT_TRUE(!s.pausedState || s.snapshot.timeRemaining == 0) << "t " << s.snapshot.timeRemaining;
}

TEST_F(QuickTimerTest, StopWithOneSecondLeftKeepsNoPausedState) {
    global->setEnableInitialDelay(false);
    // Of 3 seconds, 2 have passed, so one second is left when the timer is stopped.
    quick->send(3);
    loop->advanceBy(2);
    quick->stopAllActiveTimers();
    EXPECT_FALSE(quick->state().pausedState.has_value());
    EXPECT_EQ(remainingText(), "00:00");
}

TEST_F(QuickTimerTest, OvertimeCountsAsActiveAndShowsAPlus) {
    global->setEnableInitialDelay(false);
    global->setOvertimeReminderInterval(30);
    quick->send(3);
    loop->advanceBy(5);
    // 3 s timer, 5 s elapsed: 2 s into overtime, shown with a plus sign.
    EXPECT_EQ(remainingText(), "+00:02");
    EXPECT_EQ(quick->activeTimerCount(), 1);
    EXPECT_TRUE(quick->state().countingDown);
    quick->stopAllActiveTimers();
    EXPECT_EQ(quick->activeTimerCount(), 0);
    EXPECT_FALSE(quick->state().pausedState.has_value()) << "overtime leaves nothing to resume";
}

// The first second of overtime: the time is 0 and the overtime tick has just started.
TEST_F(QuickTimerTest, StopOrRestartInTheFirstSecondOfOvertimeEndsOvertime) {
    global->setEnableInitialDelay(false);
    global->setOvertimeReminderInterval(5);
    quick->send(3);
    // The 3 s timer has just reached 0, and the ending was announced.
    loop->advanceBy(3);
    ASSERT_EQ(snapshot().timeRemaining, 0);
    ASSERT_EQ(spokenTexts().last(), "Time is up.");

    quick->stopAllActiveTimers();
    const qsizetype spokenAtStop = spokenTexts().size();
    loop->advanceBy(30);
    EXPECT_EQ(remainingText(), "00:00");
    EXPECT_EQ(quick->activeTimerCount(), 0);
    // After the stop the 5 s reminder interval passes several times over, yet nothing more is
    // spoken.
    EXPECT_EQ(spokenTexts().size(), spokenAtStop) << "no overtime reminder after a stop";

    // A link starts anew the same way: a stop, then the new duration.
    quick->send(3);
    loop->advanceBy(3);
    ASSERT_EQ(snapshot().timeRemaining, 0);
    quick->resetAndStartTimerByDurationSeconds(30);
    loop->advanceBy(3);
    // The 30 s start replaces the overtime, and 3 s later 27 remain.
    EXPECT_EQ(remainingText(), "00:27");
}

// A firing that comes late (a busy or suspended machine) still ends the timer audibly.
TEST_F(QuickTimerTest, ALateFiringIntoOvertimeStillAnnouncesTheEnd) {
    global->setEnableInitialDelay(false);
    global->setOvertimeReminderInterval(30);
    global->setEnableEndingVibration(true);
    quick->send(5);
    loop->advanceBy(3);
    ASSERT_EQ(snapshot().timeRemaining, 2);
    // The clock jumps 4.2 s without running tasks, then due tasks run at once: 5 − 7.2 truncates
    // to −2, so the end is reached only in overtime.
    loop->jumpTimeBy(4.2);
    loop->runDueTasks();
    EXPECT_EQ(snapshot().timeRemaining, -2);
    // One more second lets the announcement and the ending vibration run.
    loop->advanceBy(1);
    EXPECT_TRUE(spokenTexts().contains("Time is up.")) << spokenTexts().join(" | ").toStdString();
    EXPECT_TRUE(effects->calls().contains("vibrate"));
}

TEST_F(QuickTimerTest, QuickTimerSpeaksThroughTheSharedQueue) {
    // The run has no delay override, so 40 s covers the delay and the 30 s count; the first words
    // spoken and the final ending are both checked.
    quick->send(30);
    loop->advanceBy(40);
    const QStringList spoken = spokenTexts();
    ASSERT_FALSE(spoken.isEmpty());
    EXPECT_TRUE(spoken.first().startsWith("Quick Timer")) << spoken.join(" | ").toStdString();
    EXPECT_EQ(spoken.last(), "Time is up.");
}

// Labels ---------------------------------------------------------------------------------------

TEST_F(QuickTimerTest, RemainingLabelRules) {
    FTRemainingTimeInterpreter interpreter(global);
    // The interpreter is reset outside the fixture's timer, so remainingLabelFor can be checked as
    // a pure function of its arguments.
    interpreter.resetWithSecondsPerCycle(60, 3);  // cycles of 60 s with 3-second gaps: L = 64
    struct Case {
        int32_t t;
        std::optional<FTTimerState> paused;
        int32_t keypad;
        QString text;
        QString spoken;
    } cases[] = {
        {0, std::nullopt, 5, "00:05", "00:05"},
        {0, std::nullopt, 12345, "1:23:45", "1:23:45"},
        {0, std::nullopt, 999999, "99:99:99", "99:99:99"},
        {0, std::nullopt, 0, "00:00", "0 minutes 0 seconds remaining."},
        {-3600, std::nullopt, 0, "+1:00:00", "Timer ended 1 hours 0 minutes 0 seconds ago."},
        {100, std::nullopt, 5, "00:36", "0 minutes 36 seconds remaining."},  // a running time wins over the entry
        {0, FTTimerState{45, 60, 3}, 5, "00:45", "0 minutes 45 seconds remaining."},
        {62, std::nullopt, 0, "00:00", "0 minutes 0 seconds remaining."},  // between cycles
        {-45, std::nullopt, 0, "+00:45", "Timer ended 0 minutes 45 seconds ago."},
    };
    // Keypad entries are shown unclamped (99:99:99), and an empty entry with no time speaks "0
    // minutes 0 seconds remaining." A paused state wins over the entry. Overtime is spoken in the
    // past tense. With 100 s left the current cycle shows 100 − 64 = 36.
    for (const Case& c : cases) {
        const FTLabelText label = FTQuickTimer::remainingLabelFor(interpreter, c.t, c.paused, c.keypad);
        EXPECT_EQ(label.text, c.text) << "t " << c.t << " keypad " << c.keypad;
        EXPECT_EQ(label.accessibilityLabel, c.spoken) << "t " << c.t << " keypad " << c.keypad;
    }
}

TEST_F(QuickTimerTest, RemainingLabelCountsUpWhenTheSettingsSaySo) {
    global->setCountsUp(true);
    FTRemainingTimeInterpreter interpreter(global);
    interpreter.resetWithSecondsPerCycle(60, 0);
    // 50 s left of a 60 s cycle with no gap is shown counting up as 00:11.
    EXPECT_EQ(FTQuickTimer::remainingLabelFor(interpreter, 50, std::nullopt, 0).text, "00:11");
}

TEST_F(QuickTimerTest, RepeatLabelRules) {
    FTRemainingTimeInterpreter interpreter(global);
    interpreter.resetWithSecondsPerCycle(60, 3);
    const QString twoRepeats = "2 repeats remaining, each repeat is 1 minutes 0 seconds.";
    const QString oneRepeat = "1 repeats remaining, each repeat is 1 minutes 0 seconds.";
    struct Case {
        FTTimerSnapshot snapshot;
        QString text;
        QString spoken;
    } cases[] = {
        {{188, 0, 1}, "01:00 ✕ 2", twoRepeats},
        {{100, 0, 1}, "01:00 ✕ 1", oneRepeat},
        {{62, 0, 1}, "2 • 01:00 ✕ 1", ""},  // in the gap before the last cycle
        {{126, 0, 1}, "2 • 01:00 ✕ 2", oneRepeat},
        {{30, 0, 1}, "", ""},               // the last cycle
        {{188, 3, 2}, "", twoRepeats},      // during the initial delay
        {{0, 0, 2}, "", ""},
        {{-5, 0, 1}, "", ""},
    };
    // The repeat label is empty in the last cycle, in overtime and at zero. During the delay it
    // has no text but is still spoken. Spoken text is also empty in the gap before the last cycle.
    for (const Case& c : cases) {
        const FTLabelText label = FTQuickTimer::repeatLabelFor(interpreter, c.snapshot);
        EXPECT_EQ(label.text, c.text) << "t " << c.snapshot.timeRemaining << " delay " << c.snapshot.delayState;
        EXPECT_EQ(label.accessibilityLabel, c.spoken) << "t " << c.snapshot.timeRemaining;
    }
}

TEST_F(QuickTimerTest, LabelsFollowTheTimer) {
    global->setEnableInitialDelay(false);
    global->setEnableAutoRepeat(true);
    global->setAutoRepeatTotalCycles(2);
    global->setSecondsBetweenAutoRepeats(3);
    FTLabelText repeat;
    auto subscription = quick->repeatLabelSignal().subscribe([&](const FTLabelText& label) { repeat = label; });
    quick->setKeypadValue(5);
    EXPECT_EQ(remainingText(), "00:05");
    // A running timer replaces the keypad entry in the label. The repeat label shows the cycle
    // length and one repeat left out of two cycles.
    quick->send(3600);
    EXPECT_EQ(remainingText(), "1:00:00");
    EXPECT_EQ(repeat.text, "1:00:00 ✕ 1");
    loop->advanceBy(3601);
    EXPECT_EQ(remainingText(), "00:05") << "nothing is displayed between cycles, so the entry shows";
    // After 3601 s the timer is in the 3 s gap before the last cycle: the remaining label falls
    // back to the entry, and the repeat label shows the gap form.
    EXPECT_EQ(repeat.text, "3 • 1:00:00 ✕ 1");
    quick->setKeypadValue(0);
    EXPECT_EQ(remainingText(), "00:00");
}

}  // namespace
