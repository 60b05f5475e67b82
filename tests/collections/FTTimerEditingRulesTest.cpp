/*
 * Tests the pure editing rules for timers, with the interface language forced to English: typing
 * into the target-time mask, reformatting the duration field, turning field text into stored face
 * values, trimming names and checking for a single emoji. typeTargetTime feeds each key's result
 * into the next call, as typing does, so a row checks every text shown along the way. Row tables
 * pair inputs with expected results and label each failure.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "collections/FTTimerEditingRules.h"
#include "core/Localization.h"

namespace tarnwick {
namespace {

class TimerEditingRulesTest : public ::testing::Test {
  protected:
    // Accessibility values and default names such as "1 minutes 30 seconds" and "Timer 5" are
    // English only because of this override.
    void SetUp() override { Localization::setInterfaceLanguageOverride(QStringLiteral("en")); }
};

// Types each key (a digit, or "" for delete) into the field and returns every text shown.
QStringList typeTargetTime(QString text, const QStringList& keys) {
    QStringList shown;
    for (const QString& key : keys) {
        // Each call sees the text left by the previous key; an empty key means delete.
        text = FTTimerEditingRules::targetTimeFieldAfterKey(text, key).text;
        shown << text;
    }
    return shown;
}

TEST_F(TimerEditingRulesTest, TargetTimeMaskFillsThePatternAndOpensASecondsGroup) {
    struct Row {
        const char* label;
        QString start;
        QStringList keys;
        QStringList expected;
    };
    // Digits fill the placeholders left to right, a fifth digit opens a seconds group ("12:34"
    // then "5" gives "12:34:5-"), and a seventh digit is ignored.
    const Row rows[] = {
        {"six digits, then more are ignored",
         "--:--",
         {"1", "2", "3", "4", "5", "6", "7"},
         {"1-:--", "12:--", "12:3-", "12:34", "12:34:5-", "12:34:56", "12:34:56"}},
        {"delete skips back over the colon", "12:--", {""}, {"1-:--"}},
        {"delete without placeholders", "12:34", {"", ""}, {"12:3-", "12:--"}},
        {"delete of a full time with seconds", "12:34:56", {""}, {"12:34:5-"}},
        {"delete on the empty pattern is ignored", "--:--", {""}, {"--:--"}},
        {"letters and signs are refused",
         "1-:--",
         {"a", "-", ":", " "},
         {"1-:--", "1-:--", "1-:--", "1-:--"}},
        {"only the first character of a paste counts", "--:--", {"93"}, {"9-:--"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(typeTargetTime(row.start, row.keys), row.expected) << row.label;

    const auto state = FTTimerEditingRules::targetTimeFieldAfterKey("1-:--", "7");
    EXPECT_EQ(state.accessibilityValue, "17:00") << "placeholders read as 0";
    // A refused key reports it was not accepted, besides leaving the text as it was.
    EXPECT_FALSE(FTTimerEditingRules::targetTimeFieldAfterKey("1-:--", "x").accepted);
    // Only the ending-time mode starts from the placeholder pattern; the duration field starts
    // empty.
    EXPECT_EQ(FTTimerEditingRules::initialFieldText(FTTimingModeByEndingTime), "--:--");
    EXPECT_EQ(FTTimerEditingRules::initialFieldText(FTTimingModeByDuration), "");
}

TEST_F(TimerEditingRulesTest, DurationMaskReformatsTheDigitsTyped) {
    struct Row {
        const char* label;
        QStringList keys;
        QStringList expected;
    };
    // Digits fill from the right in groups of two, so "130" shows "1:30" and "1300" shows "13:00";
    // at most seven digits are kept, and leading zeros vanish, so "00" shows nothing.
    const Row rows[] = {
        {"1 3 0 0", {"1", "3", "0", "0"}, {"1", "13", "1:30", "13:00"}},
        {"eight nines keep seven",
         {"9", "9", "9", "9", "9", "9", "9", "9"},
         {"9", "99", "9:99", "99:99", "9:99:99", "99:99:99", "999:99:99", "999:99:99"}},
        {"zeros alone show nothing", {"0", "0"}, {"", ""}},
    };
    for (const Row& row : rows) {
        QString text;
        QStringList shown;
        for (const QString& key : row.keys) {
            // The key is inserted at the end of the text, replacing nothing.
            text = FTTimerEditingRules::durationFieldAfterEdit(text, text.size(), 0, key).text;
            shown << text;
        }
        EXPECT_EQ(shown, row.expected) << row.label;
    }
    // Deleting the last character of "13:00" leaves the digits 130.
    EXPECT_EQ(FTTimerEditingRules::durationFieldAfterEdit("13:00", 4, 1, "").text, "1:30");
    EXPECT_EQ(FTTimerEditingRules::durationFieldAfterEdit("", 0, 0, "130").accessibilityValue,
              "1 minutes 30 seconds");
    // Groups are spelled out from the right: "10203" is 1 hour, 02 minutes, 03 seconds.
    EXPECT_EQ(FTTimerEditingRules::durationFieldAfterEdit("", 0, 0, "10203").accessibilityValue,
              "1 hours 2 minutes 3 seconds");
    EXPECT_EQ(FTTimerEditingRules::durationFieldAfterEdit("", 0, 0, "0").accessibilityValue, "");
}

TEST_F(TimerEditingRulesTest, StoredFaceValuesClampAsTheEditorSays) {
    struct Row {
        const char* text;
        FTTimingMode mode;
        int64_t expected;
    };
    // In a duration, groups after the first are capped at 59 ("1:90:00" is 1 h 59 min) but the
    // leading group is not ("90:00" is 5400 s); empty or zero becomes 60. An ending time is capped
    // at 23:59 ("25:70" gives 86340), placeholders count as 0 ("16:--" gives 57600), and an empty
    // pattern gives 0.
    const Row rows[] = {
        {"999:99:99", FTTimingModeByDuration, 999 * 3600 + 59 * 60 + 59},
        {"90:00", FTTimingModeByDuration, 5400},
        {"1:90:00", FTTimingModeByDuration, 3600 + 59 * 60},
        {"1:30", FTTimingModeByDuration, 90},
        {"75", FTTimingModeByDuration, 75},
        {"", FTTimingModeByDuration, 60},
        {"0", FTTimingModeByDuration, 60},
        {"--:--", FTTimingModeByEndingTime, 0},
        {"25:70", FTTimingModeByEndingTime, 86340},
        {"08:30", FTTimingModeByEndingTime, 30600},
        {"16:--", FTTimingModeByEndingTime, 57600},
        {"12:34:56", FTTimingModeByEndingTime, 12 * 3600 + 34 * 60 + 56},
        {"", FTTimingModeByEndingTime, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FTTimerEditingRules::faceValueForFieldText(row.text, row.mode), row.expected)
            << "\"" << row.text << "\" mode " << int(row.mode);
}

TEST_F(TimerEditingRulesTest, NamesAreTrimmedAndEmojiMustBeOneEmoji) {
    EXPECT_EQ(FTTimerEditingRules::storedName("  Tea  "), "Tea");
    EXPECT_EQ(FTTimerEditingRules::storedName(" \t \n"), "");
    // Inner tabs and newlines become single spaces as well as the ends being trimmed.
    EXPECT_EQ(FTTimerEditingRules::storedName("Soft\nboiled\tegg"), "Soft boiled egg");
    EXPECT_EQ(FTTimerEditingRules::numberedTimerName(5), "Timer 5");

    struct Row {
        const char* text;
        bool emoji;
    };
    // Skin tones, joined sequences, flags, keycaps and variation selectors each count as one
    // emoji; two emoji, an emoji with a trailing space, plain digits and letters do not.
    const Row rows[] = {
        {"🍵", true},    {"😊", true},       {"👍🏽", true}, {"👨‍👩‍👧", true},
        {"🇫🇷", true},   {"1️⃣", true}, {"❤️", true},   {"", false},
        {"a", false},   {"1", false},      {"🍵🍵", false},      {"🍵 ", false},
        {"tea", false}, {" ", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FTTimerEditingRules::isSingleEmoji(QString::fromUtf8(row.text)), row.emoji)
            << "\"" << row.text << "\"";
}

}  // namespace
}  // namespace tarnwick
