/*
 * Checks the text helpers of the timer settings screen against table cases. They cover reminder
 * texts for second counts, names of timer-end reminder types, the ordering of voice language
 * codes, and filtering and sorting of voices. Each table loop streams its input into the failure
 * message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "screens/settings/logic/FTTimerSettingsTexts.h"

using namespace tarnwick;

// Rows sit where the helpers change behaviour. Negatives and zero both read Disabled. Going from
// 59 to 60 switches the overtime text from seconds to "Every minute". At 119 the minute count is
// rounded down, 119 / 60 giving 1. The per-second text never changes unit.
TEST(TimerSettingsTextsTest, ValueTextsAtTheirBoundaries) {
    struct Case {
        int64_t value;
        const char* perSecond;
        const char* overtime;
    } cases[] = {
        {-5, "Disabled", "Disabled"},       {0, "Disabled", "Disabled"},
        {5, "Last 5 Seconds", "Every 5 seconds"}, {59, "Last 59 Seconds", "Every 59 seconds"},
        {60, "Last 60 Seconds", "Every minute"},  {119, "Last 119 Seconds", "Every 1 minutes"},
        {3600, "Last 3600 Seconds", "Every 60 minutes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(perSecondReminderText(c.value), c.perSecond) << c.value;
        EXPECT_EQ(overtimeReminderIntervalText(c.value), c.overtime) << c.value;
    }
}

// Types 0 and 10 to 12 have fixed names, while 1 and 9 expect numbered Custom names.
TEST(TimerSettingsTextsTest, EndTypeNames) {
    struct Case {
        uint64_t type;
        const char* name;
    } cases[] = {{0, "Default"}, {10, "Zero"}, {11, "Ringing Sound"}, {12, "None"}, {1, "Custom 1"}, {9, "Custom 9"}};
    for (const Case& c : cases) EXPECT_EQ(timerEndedReminderTypeName(c.type), c.name) << c.type;
}

// The expected order puts the empty code first, then the English codes, then the Chinese codes,
// then every other code alphabetically; within each group codes are alphabetical.
TEST(TimerSettingsTextsTest, LanguageListPutsSystemEnglishAndChineseFirst) {
    const QSet<QString> codes = {"fr-FR", "zh-HK", "", "de-DE", "en-US", "zh-CN", "en-GB", "ar", "yue"};
    EXPECT_EQ(sortedVoiceLanguageCodes(codes),
              (QStringList{"", "en-GB", "en-US", "zh-CN", "zh-HK", "ar", "de-DE", "fr-FR", "yue"}));
}

// Only the three en-US voices pass the filter, and they are ordered by their name field rather
// than their identifier. The voice whose identifier has the special prefix gets a suffix in its
// display name; the others show the plain name.
TEST(TimerSettingsTextsTest, VoiceListKeepsOneLanguageSortedByName) {
    const QList<SpeechVoice> voices = {{"en-US", "v/zed", "Zed"},
                                       {"en-GB", "v/amy", "Amy"},
                                       {"en-US", "com.apple.siri.ava", "Ava"},
                                       {"en-US", "v/bob", "Bob"}};
    const QList<SpeechVoice> sorted = voicesOfLanguageSortedByName(voices, "en-US");
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(voiceDisplayName(sorted.at(0)), "Ava (Siri)");
    EXPECT_EQ(voiceDisplayName(sorted.at(1)), "Bob");
    EXPECT_EQ(voiceDisplayName(sorted.at(2)), "Zed");
}
