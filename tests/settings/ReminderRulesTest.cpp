/*
 * Checks the reminder-point rules of FTUserDefaults over an in-memory store. Each test sets the
 * frequency configuration, the per-second threshold and the overtime interval, then asks what kind
 * of reminder a display time gets: none, regular or initial. Counting down goes through
 * remindingPointTypeForCurrentDisplayTime. Counting up is checked both through that entry point
 * and through remindingPointTypeForCountingUp directly. The table-driven tests reuse one defaults
 * object across their cases, so every case sets all three settings before it checks.
 */
#include <gtest/gtest.h>

#include <set>

#include "settings/FTUserDefaults.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"

using namespace tarnwick;

namespace {

// Cause codes passed as the last argument. When counting down, only a manual change or a tick that
// ends a delay of 1 yields an initial reminder in these cases; the snapshot and restored causes
// stay silent.
constexpr int32_t kInitialSnapshot = 0, kTick = 1, kManual = 2, kRestored = 3;

struct RulesFixture : ::testing::Test {
    // gtest builds a new fixture for each TEST_F, so each test starts from a fresh store with
    // default settings.
    std::shared_ptr<FTUserDefaults> defaults =
        FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());

    // Passes `displayed` as the total time too, so the call describes a timer in its first cycle.
    FTRemindingPointType tick(int32_t displayed, int32_t spc, int32_t delay = 0) const {
        return defaults->remindingPointTypeForCurrentDisplayTime(displayed, displayed, spc, delay, kTick);
    }
};

// Comparing names instead of enum values makes a failure print readable words.
const char* name(FTRemindingPointType type) {
    switch (type) {
        case FTRemindingPointTypeNone: return "none";
        case FTRemindingPointTypeRegular: return "regular";
        case FTRemindingPointTypeInitial: return "initial";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

// One 900-second cycle counting down with the default configuration, threshold 10 and an
// overtime interval of 60: every second from the start to three minutes of overtime.
TEST_F(RulesFixture, WorkedExampleOfOneFifteenMinuteCountdown) {
    // With interval 60, overtime reminds at -60, -120 and -180.
    defaults->setOvertimeReminderInterval(60);
    // The manual start at the full 900 seconds is the initial reminder; the tick loop below begins
    // one second later.
    EXPECT_EQ(defaults->remindingPointTypeForCurrentDisplayTime(900, 900, 900, 0, kManual), FTRemindingPointTypeInitial);

    // Derived from the ranges: 360 to 600 by 60, 90 to 300 by 30, 20 to 60 by 10, then every
    // second from 10 to 1 under the threshold, 0 for the cycle end, and overtime every 60. Nothing
    // in 601 to 899 is a multiple of 300, so that span is silent.
    std::set<int32_t> regular = {600, 540, 480, 420, 360, 60, 50, 40, 30, 20, 0, -60, -120, -180};
    for (int32_t t = 300; t >= 90; t -= 30) regular.insert(t);
    for (int32_t t = 10; t >= 1; --t) regular.insert(t);
    // Walks every second from just after the start to three minutes of overtime; each second not
    // in `regular` must be none.
    for (int32_t t = 899; t >= -180; --t) {
        const FTRemindingPointType expected = regular.count(t) ? FTRemindingPointTypeRegular : FTRemindingPointTypeNone;
        EXPECT_EQ(name(tick(t, 900)), std::string(name(expected))) << "T = " << t;
    }
}

// One table row: the settings to apply, the arguments for the call, and the expected answer.
struct RuleCase {
    const char* what;
    QVariantList config;
    int64_t threshold;
    int64_t overtime;
    int32_t displayed, total, spc, delay, cause;
    FTRemindingPointType expected;
};

// Six intervals, one per range; the boundary test shows the ranges end at 60, 300, 600, 1800 and
// 3600.
const QVariantList kDefaultConfig = {10, 30, 60, 300, 600, 1800};
// Zero switches a range off.
const QVariantList kAllOff = {0, 0, 0, 0, 0, 0};

TEST_F(RulesFixture, CountingDownRules) {
    // Worked rows: at 7 with threshold 10, the per-second rule reminds although 7 is no multiple
    // of 10. At 11 the range interval 10 applies and stays silent. With overtime 45, -135 is three
    // intervals, so it reminds, and -30 is not. A negative first element switches off range 0, so
    // 50 stays silent. Cycle ends and manual starts remind even with everything off.
    const RuleCase cases[] = {
        {"never started: SPC 0", kDefaultConfig, 10, 60, 0, 0, 0, 0, kTick, FTRemindingPointTypeNone},
        {"SPC 0 even on a manual change", kDefaultConfig, 10, 60, 5, 5, 0, 0, kManual, FTRemindingPointTypeNone},
        {"the model's initial snapshot", kDefaultConfig, 10, 60, 300, 300, 300, 0, kInitialSnapshot, FTRemindingPointTypeNone},
        {"a restored timer", kDefaultConfig, 10, 60, 300, 300, 300, 0, kRestored, FTRemindingPointTypeNone},
        {"manual start", kDefaultConfig, 10, 60, 300, 300, 300, 0, kManual, FTRemindingPointTypeInitial},
        {"manual start held by the delay", kDefaultConfig, 10, 60, 300, 300, 300, 3, kManual, FTRemindingPointTypeNone},
        {"manual stop to 0", kDefaultConfig, 10, 60, 0, 0, 300, 0, kManual, FTRemindingPointTypeNone},
        {"delay 3", kDefaultConfig, 10, 60, 300, 300, 300, 3, kTick, FTRemindingPointTypeNone},
        {"delay 2", kDefaultConfig, 10, 60, 300, 300, 300, 2, kTick, FTRemindingPointTypeNone},
        {"delay 1 announces the start", kDefaultConfig, 10, 60, 300, 300, 300, 1, kTick, FTRemindingPointTypeInitial},
        {"first second after the delay", kDefaultConfig, 10, 60, 299, 299, 300, 0, kTick, FTRemindingPointTypeNone},
        {"a new cycle's first second", kDefaultConfig, 10, 60, 300, 1000, 300, 0, kTick, FTRemindingPointTypeInitial},
        {"end of an intermediate cycle", kDefaultConfig, 10, 60, 0, 604, 300, 0, kTick, FTRemindingPointTypeRegular},
        {"all off still ends", kAllOff, 0, 0, 0, 0, 300, 0, kTick, FTRemindingPointTypeRegular},
        {"all off still starts", kAllOff, 0, 0, 300, 300, 300, 0, kManual, FTRemindingPointTypeInitial},
        {"all off: per-second off", kAllOff, 0, 0, 5, 5, 300, 0, kTick, FTRemindingPointTypeNone},
        {"all off: range 1", kAllOff, 0, 0, 120, 120, 300, 0, kTick, FTRemindingPointTypeNone},
        {"all off: no overtime", kAllOff, 0, 0, -60, -60, 300, 0, kTick, FTRemindingPointTypeNone},
        {"negative element is off", {-5, 30, 60, 300, 600, 1800}, 0, 0, 50, 50, 300, 0, kTick, FTRemindingPointTypeNone},
        {"per-second beats the interval", kDefaultConfig, 10, 0, 7, 7, 300, 0, kTick, FTRemindingPointTypeRegular},
        {"above the threshold the interval", kDefaultConfig, 10, 0, 11, 11, 300, 0, kTick, FTRemindingPointTypeNone},
        {"overtime 45: at 45", kDefaultConfig, 10, 45, -45, -45, 300, 0, kTick, FTRemindingPointTypeRegular},
        {"overtime 45: at 135", kDefaultConfig, 10, 45, -135, -135, 300, 0, kTick, FTRemindingPointTypeRegular},
        {"overtime 45: not at 30", kDefaultConfig, 10, 45, -30, -30, 300, 0, kTick, FTRemindingPointTypeNone},
        {"negative threshold: no per-second", kDefaultConfig, -1, 0, 3, 3, 300, 0, kTick, FTRemindingPointTypeNone},
    };
    // Every row sets all three settings because the previous row's values would otherwise remain.
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        defaults->setReminderFrequencyConfig(c.config);
        defaults->setPerSecondReminderThreshold(c.threshold);
        defaults->setOvertimeReminderInterval(c.overtime);
        EXPECT_EQ(name(defaults->remindingPointTypeForCurrentDisplayTime(c.displayed, c.total, c.spc, c.delay, c.cause)),
                  std::string(name(c.expected)));
    }
}

// Counting up takes the same table shape, but the delay is ignored, a manual start is regular
// rather than initial, and only the end of the whole timer reminds.
TEST_F(RulesFixture, CountingUpRules) {
    defaults->setCountsUp(true);
    defaults->setOvertimeReminderInterval(30);
    // Elapsed 120 is a multiple of range 1's interval 30, so it reminds; 125 is not, so it does
    // not. Overtime -60 is two intervals of 30, while -50 is off the interval.
    const RuleCase cases[] = {
        {"SPC 0", kDefaultConfig, 10, 30, 0, 0, 0, 0, kTick, FTRemindingPointTypeNone},
        {"initial snapshot", kDefaultConfig, 10, 30, 0, 300, 300, 0, kInitialSnapshot, FTRemindingPointTypeNone},
        {"restored", kDefaultConfig, 10, 30, 4, 296, 300, 0, kRestored, FTRemindingPointTypeNone},
        {"manual start is regular", kDefaultConfig, 10, 30, 0, 300, 300, 0, kManual, FTRemindingPointTypeRegular},
        {"manual stop", kDefaultConfig, 10, 30, 0, 0, 300, 0, kManual, FTRemindingPointTypeNone},
        {"end of the whole timer", kDefaultConfig, 10, 30, 0, 0, 300, 0, kTick, FTRemindingPointTypeRegular},
        {"end of an intermediate cycle is silent", kDefaultConfig, 10, 30, 0, 301, 300, 0, kTick, FTRemindingPointTypeNone},
        {"first elapsed seconds are spoken", kDefaultConfig, 10, 30, 1, 299, 300, 0, kTick, FTRemindingPointTypeRegular},
        {"delay is ignored", kDefaultConfig, 10, 30, 2, 298, 300, 3, kTick, FTRemindingPointTypeRegular},
        {"never initial at SPC", kDefaultConfig, 10, 30, 300, 1, 300, 1, kTick, FTRemindingPointTypeRegular},
        {"elapsed 120 by range 1", kDefaultConfig, 10, 30, 120, 180, 300, 0, kTick, FTRemindingPointTypeRegular},
        {"elapsed 125", kDefaultConfig, 10, 30, 125, 175, 300, 0, kTick, FTRemindingPointTypeNone},
        {"overtime by its interval", kDefaultConfig, 10, 30, -60, -60, 300, 0, kTick, FTRemindingPointTypeRegular},
        {"overtime off the interval", kDefaultConfig, 10, 30, -50, -50, 300, 0, kTick, FTRemindingPointTypeNone},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        defaults->setReminderFrequencyConfig(c.config);
        defaults->setPerSecondReminderThreshold(c.threshold);
        defaults->setOvertimeReminderInterval(c.overtime);
        // The entry point hands over to the counting-up rule.
        EXPECT_EQ(name(defaults->remindingPointTypeForCurrentDisplayTime(c.displayed, c.total, c.spc, c.delay, c.cause)),
                  std::string(name(c.expected)));
        // The argument order differs from the entry point: cause comes before spc.
        EXPECT_EQ(name(defaults->remindingPointTypeForCountingUp(c.displayed, c.total, c.cause, c.spc)),
                  std::string(name(c.expected)));
    }
}

// A boundary belongs to the lower range: with only one range switched on, a boundary value is
// reminded by that range's interval and not by its neighbour's.
TEST_F(RulesFixture, BoundariesBelongToTheLowerRange) {
    // A threshold of 0 keeps the per-second rule from reminding at any positive display time
    // tested here.
    defaults->setPerSecondReminderThreshold(0);
    // Only element `index` is nonzero. `lower + 1` reaches 5 at most, which is still inside the
    // six elements.
    auto onlyRange = [](int index, int32_t interval) {
        QVariantList config = {0, 0, 0, 0, 0, 0};
        config[index] = interval;
        return config;
    };
    const int32_t boundaries[] = {60, 300, 600, 1800, 3600};
    // For boundary b: the lower range with interval b reminds at b, and the upper range with
    // interval b does not. b + 1 lies in the upper range, so only that range reminds at b + 1.
    // Example: b = 300 with config {0, 300, 0, 0, 0, 0} reminds at 300.
    for (int lower = 0; lower < 5; ++lower) {
        const int32_t b = boundaries[lower];
        SCOPED_TRACE(b);
        defaults->setReminderFrequencyConfig(onlyRange(lower, b));
        EXPECT_EQ(tick(b, 9000), FTRemindingPointTypeRegular);
        defaults->setReminderFrequencyConfig(onlyRange(lower + 1, b));
        EXPECT_EQ(tick(b, 9000), FTRemindingPointTypeNone);
        defaults->setReminderFrequencyConfig(onlyRange(lower + 1, b + 1));
        EXPECT_EQ(tick(b + 1, 9000), FTRemindingPointTypeRegular);
        defaults->setReminderFrequencyConfig(onlyRange(lower, b + 1));
        EXPECT_EQ(tick(b + 1, 9000), FTRemindingPointTypeNone);
    }
}

// Per-second reminders cover 0 through the threshold. A negative threshold switches them off even
// at 0, and a negative display time never qualifies.
TEST_F(RulesFixture, PerSecondThreshold) {
    struct Case {
        int64_t threshold;
        int32_t displayed;
        bool expected;
    } cases[] = {
        {10, 10, true}, {10, 11, false}, {10, 0, true}, {10, -1, false},
        {0, 0, true},   {0, 1, false},   {-1, 0, false}, {-1, -1, false},
    };
    for (const Case& c : cases) {
        defaults->setPerSecondReminderThreshold(c.threshold);
        EXPECT_EQ(defaults->shouldRemindPerSecond(c.displayed), c.expected)
            << "threshold " << c.threshold << ", D = " << c.displayed;
    }
}

TEST_F(RulesFixture, StoredIntervalsAreReadAsSigned32BitIntegers) {
    // 2^32 + 30 reads as 30; a string element reads through the number conversion.
    defaults->setReminderFrequencyConfig({10, QVariant(qlonglong(4294967296LL + 30)), 60, 300, 600, QStringLiteral("1800")});
    // 90 lies in range 1, so it reminds only if the large element read as 30.
    EXPECT_EQ(tick(90, 4000), FTRemindingPointTypeRegular);
    // 5400 is above 3600, in the last range, and a multiple of 1800, so the string element must
    // have converted.
    EXPECT_EQ(tick(3600 + 1800, 9000), FTRemindingPointTypeRegular);
    // A short configuration switches the missing ranges off instead of reading past its end.
    defaults->setReminderFrequencyConfig({10, 30});
    // 600 falls in range 2, which the two-element configuration does not have.
    EXPECT_EQ(tick(600, 4000), FTRemindingPointTypeNone);
}

}  // namespace
