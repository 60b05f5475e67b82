/*
 * Tests the texts a timer card shows: the time of day in 12- and 24-hour form, the card face built
 * from a stored profile, and the remaining time and repeat badge read from a remaining-time
 * interpreter. Each test first forces the interface language to English, because every expected
 * string is English. The tests are table-driven, and a scoped trace names the row that failed.
 */
#include <gtest/gtest.h>

#include "core/Localization.h"
#include "engine/FTRemainingTimeInterpreter.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "screens/advanced/logic/FTTimerCardTexts.h"
#include "settings/FTUserDefaults.h"

using namespace tarnwick;

namespace {

// One time-of-day row: seconds since midnight, the format, and the expected text, postfix and
// spoken form. In these rows the postfix is AM or PM for 12-hour and a clock symbol for 24-hour.
struct TimeOfDayCase {
    int64_t seconds;
    bool use24Hour;
    const char* text;
    const char* postfix;
    const char* spoken;
};

TEST(TimerCardTexts, TimeOfDayIn12And24HourFormat) {
    // The override must come before any formatting call, since labels and postfixes are localized.
    Localization::setInterfaceLanguageOverride(QStringLiteral("en"));
    const TimeOfDayCase cases[] = {
        {30 * 60, false, "0:30", "AM", "0:30 AM"},
        {12 * 3600 + 15 * 60, false, "12:15", "PM", "12:15 PM"},
        {13 * 3600 + 5 * 60 + 30, false, "1:05:30", "PM", "1:05:30 PM"},
        {43199, false, "11:59:59", "AM", "11:59:59 AM"},
        {13 * 3600 + 5 * 60, true, "13:05", "🕐", "13:05"},
        {0, true, "0:00", "🕛", "0:00"},
        // A damaged value outside the day wraps into it instead of showing "25:…".
        {86400 + 60, false, "0:01", "AM", "0:01 AM"},
        {-60, true, "23:59", "🕛", "23:59"},
    };
    for (const auto& c : cases) {
        // Failure messages carry the seconds and the format, because several rows share the same
        // expected text shape.
        SCOPED_TRACE(::testing::Message() << c.seconds << (c.use24Hour ? " 24h" : " 12h"));
        EXPECT_EQ(timeOfDayText(c.seconds, c.use24Hour).toStdString(), c.text);
        EXPECT_EQ(timeOfDayPostfix(c.seconds, c.use24Hour).toStdString(), c.postfix);
        EXPECT_EQ(spokenTimeOfDay(c.seconds, c.use24Hour).toStdString(), c.spoken);
    }
}

// One face row: `stored` is written key by key into a fresh store, `paused` becomes the in-memory
// restorable state, and `paused_` is the expected paused flag of the face.
struct ProfileCase {
    const char* row;
    QVariantMap stored;
    std::optional<FTTimerState> paused;
    const char* name;
    const char* nameLabel;
    const char* time;
    const char* timeLabel;
    const char* postfix;
    bool paused_;
};

// The face of a card from its profile, including profiles that another version or a damaged
// store left with missing keys and values of the wrong type.
TEST(TimerCardTexts, FaceFromProfileWithDefaultsForDamage) {
    Localization::setInterfaceLanguageOverride(QStringLiteral("en"));
    // Worked values: 45930 is 12*3600 + 45*60 + 30, so target mode shows 12:45:30 with PM. A
    // paused state of 125 seconds reads 02:05. Rows without a usable face value fall back to
    // 01:00, and a missing or blank name falls back to "Unnamed Timer".
    const ProfileCase cases[] = {
        {"duration",
         {{"TimerName", "Tea"}, {"TimerFaceValue", 3599}},
         std::nullopt,
         "Tea",
         "Timer name: Tea",
         "59:59",
         "Timer duration: 59 minutes 59 seconds",
         "",
         false},
        {"an hour",
         {{"TimerFaceValue", 3600}},
         std::nullopt,
         "Unnamed Timer",
         "Timer name: Unnamed Timer",
         "1:00:00",
         "Timer duration: 1 hours 0 minutes 0 seconds",
         "",
         false},
        {"target time",
         {{"TimingMode", 1}, {"TimerFaceValue", 45930}},
         std::nullopt,
         "Unnamed Timer",
         "Timer name: Unnamed Timer",
         "12:45:30",
         "Target Ending Time: 12:45:30 PM",
         "PM",
         false},
        {"paused",
         {{"TimerFaceValue", 600}},
         FTTimerState{125, 600, 0},
         "Unnamed Timer",
         "Timer name: Unnamed Timer",
         "02:05",
         "Timer duration: 2 minutes 5 seconds",
         "",
         true},
        {"paused in repeats",
         {{"TimerFaceValue", 600}},
         FTTimerState{700, 600, 3},
         "Unnamed Timer",
         "Timer name: Unnamed Timer",
         "01:36",
         "Timer duration: 1 minutes 36 seconds",
         "",
         true},
        {"wrong types",
         {{"TimerName", QVariantMap{{"x", 1}}},
          {"TimerFaceValue", "soon"},
          {"TimingMode", "often"}},
         std::nullopt,
         "Unnamed Timer",
         "Timer name: Unnamed Timer",
         "01:00",
         "Timer duration: 1 minutes 0 seconds",
         "",
         false},
        {"negative duration",
         {{"TimerFaceValue", -30}},
         std::nullopt,
         "Unnamed Timer",
         "Timer name: Unnamed Timer",
         "00:00",
         "Timer duration: 0 minutes 0 seconds",
         "",
         false},
        {"whitespace name",
         {{"TimerName", "   "}},
         std::nullopt,
         "Unnamed Timer",
         "Timer name: Unnamed Timer",
         "01:00",
         "Timer duration: 1 minutes 0 seconds",
         "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // A new store for each row, so keys from one case never leak into the next.
        auto storage = std::make_shared<InMemoryUserDefaultsStorage>();
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
            storage->setObject(it.value(), it.key());
        auto profile = FTUserDefaults::initWithStorage(storage);
        // Assigned directly on the profile; std::nullopt stands for a timer that is not paused,
        // which the expectations check as paused == false.
        profile->inMemoryRestorableState = c.paused;
        const FTCardFace face = cardFaceFor(profile, false);
        EXPECT_EQ(face.name.text.toStdString(), c.name);
        EXPECT_EQ(face.name.accessibilityLabel.toStdString(), c.nameLabel);
        EXPECT_EQ(face.time.text.toStdString(), c.time);
        EXPECT_EQ(face.time.accessibilityLabel.toStdString(), c.timeLabel);
        EXPECT_EQ(face.postfix.toStdString(), c.postfix);
        EXPECT_EQ(face.paused, c.paused_);
    }
}

// The remaining time and the repeat badge of a running timer of 10 s cycles with 3 s gaps.
TEST(TimerCardTexts, RemainingTimeAndRepeatBadgeThroughCyclesAndOvertime) {
    Localization::setInterfaceLanguageOverride(QStringLiteral("en"));
    auto profile = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());
    FTRemainingTimeInterpreter interpreter(profile);
    // Cycles of 10 seconds separated by 3-second gaps; every remaining value below is measured
    // against this setup.
    interpreter.resetWithSecondsPerCycle(10, 3);
    const int32_t twoCycles = interpreter.calculateTotalRemainingTimeForNumberOfCycles(2);  // 24

    // At the start of the last two cycles, the time shows the current cycle's 10 seconds and the
    // badge counts one repeat still to come.
    FTCardText remaining = remainingTimeText(interpreter, twoCycles);
    EXPECT_EQ(remaining.text, "00:10");
    EXPECT_EQ(remaining.accessibilityLabel, "0 minutes 10 seconds remaining.");
    EXPECT_EQ(repeatBadgeText(interpreter, twoCycles).text, "✕ 1");
    EXPECT_EQ(repeatBadgeText(interpreter, twoCycles).accessibilityLabel,
              "1 repeats remaining, each repeat is 0 minutes 10 seconds.");

    // In the gap the time shows 00:00 while the badge counts the gap down.
    const int32_t inGap = twoCycles - 11;
    // Eleven seconds in is past the first 10-second cycle, so this lands inside the gap. The
    // assertion stops the test if that premise fails, rather than checking gap texts on a wrong
    // state.
    ASSERT_TRUE(interpreter.isBetweenCyclesForRemainingTime(inGap));
    EXPECT_EQ(remainingTimeText(interpreter, inGap).text, "00:00");
    EXPECT_EQ(repeatBadgeText(interpreter, inGap).text,
              QString::number(interpreter.timeToDisplayForRemainingTime(inGap)));

    // The last cycle has no badge; overtime reads as "ended … ago".
    EXPECT_EQ(repeatBadgeText(interpreter, 5).text, "");
    // A negative remaining time is overtime: -5 shows as "+00:05".
    remaining = remainingTimeText(interpreter, -5);
    EXPECT_EQ(remaining.text, "+00:05");
    EXPECT_EQ(remaining.accessibilityLabel, "Timer ended 0 minutes 5 seconds ago.");
}

}  // namespace
