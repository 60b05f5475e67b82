/*
 * Checks how an Intent becomes calls on the shell. IntentDispatcher validates the intent, selects
 * the intent's tab and pops it to its root at once, then starts the timer half a second later on a
 * VirtualRunLoop. parseIntentArguments turns command-line options into an Intent or a reason for
 * refusing them, and headlessOptionsForIntent turns an Intent into terminal-mode options. A
 * recording target stamps each call with the loop's virtual time, so each expectation pins both
 * order and timing. The dispatcher is given the target as a shared_ptr, so a test can drop the
 * target and check that it is not kept alive.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <limits>
#include <optional>
#include <variant>

#include "app/IntentCommandLine.h"
#include "app/IntentDispatcher.h"
#include "core/VirtualRunLoop.h"

using namespace tarnwick;

namespace {

// Records what the dispatcher asks of the shell, with the virtual time of each call.
class RecordingIntentTarget final : public IntentTarget {
  public:
    // Keeps the loop by reference, so the loop must outlive the target; in the fixture the loop is
    // declared first and is therefore destroyed last.
    explicit RecordingIntentTarget(VirtualRunLoop& loop) : loop_(loop) {}
    void selectTab(int index) override { record(QStringLiteral("tab %1").arg(index)); }
    void popTabToRoot(int index) override { record(QStringLiteral("root %1").arg(index)); }
    void resetAndStartTimerByDurationSeconds(int32_t seconds, bool fullscreen) override {
        // The flag becomes a suffix, so a call reads "duration 300" without full screen and
        // "duration 300 fullscreen" with it.
        record(QStringLiteral("duration %1%2").arg(seconds).arg(fullscreen ? " fullscreen" : ""));
    }
    void resetAndStartTimerByEndingTime(int hour, int minute, int second,
                                        bool fullscreen) override {
        // Seconds are recorded separately so the tests can see which seconds value the dispatcher
        // passes, e.g. "ending 7:5:0"; arg does not pad, so minute 5 prints as 5.
        record(QStringLiteral("ending %1:%2:%3%4")
                   .arg(hour)
                   .arg(minute)
                   .arg(second)
                   .arg(fullscreen ? " fullscreen" : ""));
    }
    void startAdvancedTimerByName(const QString& name, bool fullscreen) override {
        // The name is quoted so the tests can see whether spaces around it reached the target.
        record(QStringLiteral("advanced \"%1\"%2").arg(name, fullscreen ? " fullscreen" : ""));
    }
    void startTimerChainByName(const QString& name, bool fullscreen) override {
        record(QStringLiteral("chain \"%1\"%2").arg(name, fullscreen ? " fullscreen" : ""));
    }
    // Public so the tests can compare and clear the record directly.
    QStringList calls;

  private:
    void record(const QString& call) {
        // Appends the virtual time: a call made at 100 reads "tab 0 @100", and one made after the
        // delay reads "duration 300 @100.5".
        calls.append(QStringLiteral("%1 @%2").arg(call).arg(loop_.now()));
    }
    VirtualRunLoop& loop_;
};

class IntentDispatch : public ::testing::Test {
  protected:
    // Starting at 100 rather than 0 makes the delayed start's stamp @100.5 easy to tell apart from
    // the immediate ones.
    VirtualRunLoop loop{100.0};
    std::shared_ptr<RecordingIntentTarget> target = std::make_shared<RecordingIntentTarget>(loop);
    // Declared after loop and target, so both already exist when the dispatcher is built from
    // them.
    IntentDispatcher dispatcher{loop, target};
};

TEST(IntentDispatchTiming, EachIntentSelectsItsTabAtOnceAndStartsHalfASecondLater) {
    struct Row {
        const char* what;
        Intent intent;
        QStringList calls;
    };
    // Each row lists three expected calls: the tab and root calls happen at dispatch time, and the
    // start happens only at 100.5. Durations pass through unchanged, including 0, -1 and the
    // largest int32_t, and an advanced name loses the spaces around it.
    const Row rows[] = {
        {"duration",
         Intent::quickTimerForDuration(300, false),
         {"tab 0 @100", "root 0 @100", "duration 300 @100.5"}},
        {"duration 0 (stays stopped)",
         Intent::quickTimerForDuration(0, false),
         {"tab 0 @100", "root 0 @100", "duration 0 @100.5"}},
        {"negative duration (resumes)",
         Intent::quickTimerForDuration(-1, true),
         {"tab 0 @100", "root 0 @100", "duration -1 fullscreen @100.5"}},
        {"largest duration",
         Intent::quickTimerForDuration(std::numeric_limits<int32_t>::max(), false),
         {"tab 0 @100", "root 0 @100", "duration 2147483647 @100.5"}},
        {"ending time",
         Intent::quickTimerWithEndingTime(7, 5, true),
         {"tab 0 @100", "root 0 @100", "ending 7:5:0 fullscreen @100.5"}},
        {"midnight",
         Intent::quickTimerWithEndingTime(0, 0, false),
         {"tab 0 @100", "root 0 @100", "ending 0:0:0 @100.5"}},
        {"last minute of the day",
         Intent::quickTimerWithEndingTime(23, 59, false),
         {"tab 0 @100", "root 0 @100", "ending 23:59:0 @100.5"}},
        {"advanced",
         Intent::advancedTimer("Tea", false),
         {"tab 1 @100", "root 1 @100", "advanced \"Tea\" @100.5"}},
        {"advanced, spaces around",
         Intent::advancedTimer("  Tea ", true),
         {"tab 1 @100", "root 1 @100", "advanced \"Tea\" fullscreen @100.5"}},
        {"chain",
         Intent::timerChain("Warm-up", true),
         {"tab 2 @100", "root 2 @100", "chain \"Warm-up\" fullscreen @100.5"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh loop, target and dispatcher for each row, so every row starts at time 100 with
        // an empty record.
        VirtualRunLoop loop{100.0};
        auto target = std::make_shared<RecordingIntentTarget>(loop);
        IntentDispatcher dispatcher{loop, target};
        // nullopt means the intent was accepted; a refused intent returns its error instead.
        EXPECT_EQ(dispatcher.dispatch(row.intent), std::nullopt);
        // mid(0, 2) keeps only the tab and root calls, which must be recorded before any time
        // passes.
        EXPECT_EQ(target->calls, row.calls.mid(0, 2)) << "tab and root at once";
        // At 100.49 the start is still pending; the next 0.01 reaches exactly 100.5, where it must
        // fire.
        loop.advanceBy(0.49);
        EXPECT_EQ(target->calls.size(), 2) << "nothing starts before the entry delay";
        loop.advanceBy(0.01);
        EXPECT_EQ(target->calls, row.calls);
    }
}

TEST_F(IntentDispatch, BadArgumentsAreRefusedByNameAndChangeNothing) {
    struct Row {
        Intent intent;
        const char* argument;
        const char* message;
    };
    // Out-of-range hours and minutes and empty or whitespace-only names. Each error names the
    // argument and quotes the refused value, e.g. hour 24 gives "hour must be 0–23, not 24", and
    // INT_MIN is printed in full.
    const Row rows[] = {
        {Intent::quickTimerWithEndingTime(24, 0, false), "hour", "hour must be 0–23, not 24"},
        {Intent::quickTimerWithEndingTime(-1, 30, false), "hour", "hour must be 0–23, not -1"},
        {Intent::quickTimerWithEndingTime(7, 60, false), "minute", "minute must be 0–59, not 60"},
        {Intent::quickTimerWithEndingTime(7, -5, false), "minute", "minute must be 0–59, not -5"},
        {Intent::quickTimerWithEndingTime(std::numeric_limits<int>::min(), 0, false), "hour",
         "hour must be 0–23, not -2147483648"},
        {Intent::advancedTimer("", false), "name", "name must name a timer; it is empty"},
        {Intent::advancedTimer(" \t ", true), "name", "name must name a timer; it is empty"},
        {Intent::timerChain("", false), "name", "name must name a timer; it is empty"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const auto error = dispatcher.dispatch(row.intent);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->argument, row.argument);
        EXPECT_EQ(error->message, row.message);
    }
    // Runs every pending task, so a start that a refused intent had scheduled would show up in
    // calls.
    loop.runUntilIdle();
    EXPECT_TRUE(target->calls.isEmpty()) << target->calls.join(", ").toStdString();
}

TEST_F(IntentDispatch, IntentsInQuickSuccessionKeepTheirOrderAndALostTargetIsNotCalled) {
    // The second intent at 100.2 gets its tab and root calls before the first start at 100.5. Each
    // start keeps its own 0.5-second delay, so the chain starts at 100.7.
    dispatcher.dispatch(Intent::advancedTimer("Tea", false));
    loop.advanceBy(0.2);
    dispatcher.dispatch(Intent::timerChain("Run", false));
    loop.runUntilIdle();
    EXPECT_EQ(target->calls,
              (QStringList{"tab 1 @100", "root 1 @100", "tab 2 @100.2", "root 2 @100.2",
                           "advanced \"Tea\" @100.5", "chain \"Run\" @100.7"}));

    target->calls.clear();
    dispatcher.dispatch(Intent::advancedTimer("Tea", false));
    // After target.reset the weak pointer expires only if neither the dispatcher nor its pending
    // start holds a strong reference to the target.
    const std::weak_ptr<RecordingIntentTarget> weak = target;
    target.reset();
    // The pending start then runs with the target gone and must not call it.
    loop.runUntilIdle();
    EXPECT_TRUE(weak.expired()) << "the delayed start does not keep the window's target alive";
}

TEST(IntentCommandLine, ReadsTheFourStartOptions) {
    struct Row {
        QStringList arguments;
        Intent intent;
    };
    // Each row pairs arguments with the intent they must parse to. --fullscreen may come before or
    // after the start option, and a duration may be given as plain seconds, 5m, 1:30 or 1h30m; for
    // example, 1h30m is 3600 + 1800 = 5400 seconds.
    const Row rows[] = {
        {{"--start-quick", "90"}, Intent::quickTimerForDuration(90, false)},
        {{"--start-quick", "5m", "--fullscreen"}, Intent::quickTimerForDuration(300, true)},
        {{"--fullscreen", "--start-quick", "1:30"}, Intent::quickTimerForDuration(90, true)},
        {{"--start-quick", "1h30m"}, Intent::quickTimerForDuration(5400, false)},
        {{"--start-quick-at", "7:05"}, Intent::quickTimerWithEndingTime(7, 5, false)},
        {{"--start-quick-at", "00:00", "--fullscreen"},
         Intent::quickTimerWithEndingTime(0, 0, true)},
        {{"--start-quick-at", "23:59"}, Intent::quickTimerWithEndingTime(23, 59, false)},
        {{"--start-advanced", "Tea"}, Intent::advancedTimer("Tea", false)},
        {{"--start-advanced", "Green tea", "--fullscreen"},
         Intent::advancedTimer("Green tea", true)},
        {{"--start-chain", "Warm-up"}, Intent::timerChain("Warm-up", false)},
        // A name that looks like an option is still the name that follows the option.
        {{"--start-advanced", "--fullscreen"}, Intent::advancedTimer("--fullscreen", false)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        // The result is a variant: an Intent on success, or a QString giving the reason for
        // refusal.
        const auto parsed = parseIntentArguments(row.arguments);
        // The message is streamed only when the assertion fails, so std::get<QString> runs only
        // when the variant holds the reason.
        ASSERT_TRUE(std::holds_alternative<Intent>(parsed))
            << std::get<QString>(parsed).toStdString();
        EXPECT_EQ(std::get<Intent>(parsed), row.intent);
    }
}

TEST(IntentCommandLine, RefusesWhatCannotStartATimerWithTheReason) {
    struct Row {
        QStringList arguments;
        const char* saying;
    };
    // Each row gives a fragment of the reason, not the whole text; for bad durations only the
    // "--start-quick: " prefix is checked. A duration of 0 is refused here, although the
    // dispatcher passes 0 through.
    const Row rows[] = {
        {{"--start-quick"}, "--start-quick takes a duration"},
        {{"--start-quick", "soon"}, "--start-quick: "},
        {{"--start-quick", "0"}, "--start-quick: "},
        {{"--start-quick", "99999999999"}, "--start-quick: "},
        {{"--start-quick-at", "24:00"}, "\"24:00\" is not a clock time H:MM, 00:00 to 23:59"},
        {{"--start-quick-at", "7:60"}, "\"7:60\" is not a clock time"},
        {{"--start-quick-at", "7"}, "\"7\" is not a clock time"},
        {{"--start-quick-at", "7:05:00"}, "\"7:05:00\" is not a clock time"},
        {{"--start-quick-at"}, "--start-quick-at takes a clock time H:MM"},
        {{"--start-advanced"}, "--start-advanced takes a timer name"},
        {{"--start-advanced", ""}, "--start-advanced: name must name a timer; it is empty"},
        {{"--start-chain", "  "}, "--start-chain: name must name a timer; it is empty"},
        {{"--start-quick", "5m", "--start-advanced", "Tea"},
         "--start-quick and --start-advanced: one timer at a time"},
        {{"--start-quick", "5m", "--loud"}, "unknown option --loud"},
        {{"--start-quick", "5m", "extra"}, "unexpected argument \"extra\""},
        {{"--fullscreen"}, "no --start-quick, --start-quick-at, --start-advanced or --start-chain"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const auto parsed = parseIntentArguments(row.arguments);
        ASSERT_TRUE(std::holds_alternative<QString>(parsed));
        // contains lets the parser's reason say more than the fragment checked.
        EXPECT_TRUE(std::get<QString>(parsed).contains(QString::fromUtf8(row.saying)))
            << std::get<QString>(parsed).toStdString();
    }
}

// Where there is no display the terminal mode runs the intent: its options start the same timer.
TEST(IntentCommandLine, TheTerminalModeRunsTheSameTimer) {
    // An ending-time intent reaches the terminal mode as a link, read back with actionForLink, so
    // both paths agree on 7:05.
    const HeadlessOptions atSeven =
        headlessOptionsForIntent(Intent::quickTimerWithEndingTime(7, 5, true));
    ASSERT_TRUE(atSeven.link.has_value());
    const LinkAction action = actionForLink(*atSeven.link);
    EXPECT_EQ(action.kind, LinkAction::Kind::EndingTime);
    EXPECT_EQ(action.hour, 7);
    EXPECT_EQ(action.minute, 5);

    EXPECT_EQ(headlessOptionsForIntent(Intent::quickTimerForDuration(90, false)).seconds, 90);
    // The advanced name is trimmed on this path too.
    EXPECT_EQ(headlessOptionsForIntent(Intent::advancedTimer(" Tea ", false)).advancedNames,
              QStringList{"Tea"});
    EXPECT_EQ(headlessOptionsForIntent(Intent::timerChain("Run", false)).chainTimerName,
              QString("Run"));
    // The options also carry the intent itself, unchanged.
    EXPECT_EQ(headlessOptionsForIntent(Intent::timerChain("Run", false)).intent,
              Intent::timerChain("Run", false));
}

}  // namespace
