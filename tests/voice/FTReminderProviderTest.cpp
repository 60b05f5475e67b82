/*
 * Tests FTReminderProvider's English spoken reminders and the texts it gives the settings screen.
 * ProviderFixture builds a new provider on each call from the shared ReminderSettings defaults, so
 * a setting changed between calls reaches the next provider.
 * FormatsAreReadPerCategoryAtEveryRequest shows that a provider already made also rereads formats
 * and the clock. The fixture clock reads 3:05 when a test starts, as the expected clock texts
 * show. The cases cover splitting into units, rounding by the skip value, per-second counts, end
 * and overtime texts, ending effects, formats and custom templates, language matching, the English
 * fallback with its analytics event, and int32 extremes.
 */
#include <gtest/gtest.h>

#include "voice/FTReminderProvider.h"
#include "core/StringTable.h"
#include "tests/support/ReminderTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

struct ProviderFixture : ::testing::Test, ReminderSettings {
    // An empty uuid gives the quick timer; a non-empty one gives a named timer, spoken as "Unnamed
    // Timer" when no name is set.
    std::shared_ptr<FTReminderProvider> provider(const QString& code = QStringLiteral("en"),
                                                 const QString& uuid = QString()) {
        return FTReminderProvider::initWithDefaults(defaults, uuid, code, analytics);
    }
    QString say(int32_t displayed, FTRemindingPointType type = FTRemindingPointTypeRegular,
                const QString& code = QStringLiteral("en")) {
        return provider(code)->reminderForTimeRemaining(displayed, type).spokenText;
    }
};

// The expected "Quick Timer" and "Unnamed Timer" texts come from the interface language, so the
// other tests depend on it being English.
TEST(ReminderEnvironment, InterfaceIsEnglish) {
    ASSERT_TRUE(kEnglishInterface);
    EXPECT_EQ(Localization::interfaceLanguage(), "en");
}

// The English examples with the default settings (regular format 0, initial format 6, skip
// value 0, per-second threshold 10).
TEST_F(ProviderFixture, EnglishExamples) {
    struct Case {
        const char* what;
        int32_t displayed;
        FTRemindingPointType type;
        // Above this many seconds the seconds are dropped by rounding to the nearest minute, with
        // halves going down. 150 gives 2 minutes, 151 gives 3, and 3599 gives 60 minutes, spoken
        // "1 hour". Zero turns rounding off.
        int64_t skipAbove;
        const char* uuid;
        const char* name;
        const char* expected;
    } cases[] = {
        {"minutes and seconds", 1425, FTRemindingPointTypeRegular, 0, "", "", "23 minutes 45 seconds"},
        {"minutes", 600, FTRemindingPointTypeRegular, 0, "", "", "10 minutes"},
        {"one minute and seconds", 90, FTRemindingPointTypeRegular, 0, "", "", "1 minute 30 seconds"},
        {"one hour one minute", 3660, FTRemindingPointTypeRegular, 0, "", "", "1 hour 1 minute"},
        {"zero minutes in the middle", 3605, FTRemindingPointTypeRegular, 0, "", "", "1 hour 0 minutes 5 seconds"},
        {"hours minutes seconds", 7322, FTRemindingPointTypeRegular, 0, "", "", "2 hours 2 minutes 2 seconds"},
        {"per-second", 7, FTRemindingPointTypeRegular, 0, "", "", "7"},
        {"end", 0, FTRemindingPointTypeRegular, 0, "", "", "Time is up."},
        {"overtime", -120, FTRemindingPointTypeRegular, 0, "", "", "Timer ended 2 minutes ago."},
        {"initial, quick timer", 300, FTRemindingPointTypeInitial, 0, "", "", "Quick Timer: 5 minutes"},
        {"initial, named timer", 300, FTRemindingPointTypeInitial, 0, "U-1", "Tea", "Tea: 5 minutes"},
        {"initial, unnamed timer", 300, FTRemindingPointTypeInitial, 0, "U-1", "", "Unnamed Timer: 5 minutes"},
        {"skip 120: 150 rounds down", 150, FTRemindingPointTypeRegular, 120, "", "", "2 minutes"},
        {"skip 120: 151 rounds up", 151, FTRemindingPointTypeRegular, 120, "", "", "3 minutes"},
        {"skip 120: 3599 rounds to the hour", 3599, FTRemindingPointTypeRegular, 120, "", "", "1 hour"},
        {"skip 120: 100 is below it", 100, FTRemindingPointTypeRegular, 120, "", "", "1 minute 40 seconds"},
        {"skip 0: 3599", 3599, FTRemindingPointTypeRegular, 0, "", "", "59 minutes 59 seconds"},
        {"skip 60: 3599", 3599, FTRemindingPointTypeRegular, 60, "", "", "1 hour"},
        {"slot 1 is plural for one second", 61, FTRemindingPointTypeRegular, 0, "", "", "1 minute 1 seconds"},
        {"one minute", 60, FTRemindingPointTypeRegular, 0, "", "", "1 minute"},
        {"one hour", 3600, FTRemindingPointTypeRegular, 0, "", "", "1 hour"},
        {"hour and seconds", 3601, FTRemindingPointTypeRegular, 0, "", "", "1 hour 0 minutes 1 seconds"},
        {"hours and one minute with seconds", 7265, FTRemindingPointTypeRegular, 0, "", "", "2 hours 1 minute 5 seconds"},
        {"hours and minutes", 7320, FTRemindingPointTypeRegular, 0, "", "", "2 hours 2 minutes"},
        {"long overtime", -3725, FTRemindingPointTypeRegular, 0, "", "", "Timer ended 1 hour 2 minutes 5 seconds ago."},
        {"overtime is never per-second", -7, FTRemindingPointTypeRegular, 0, "", "", "Timer ended 7 seconds ago."},
        {"overtime of one second", -1, FTRemindingPointTypeRegular, 0, "", "", "Timer ended 1 second ago."},
        {"per-second at the initial point", 5, FTRemindingPointTypeInitial, 0, "", "", "5"},
    };
    // The defaults persist across cases, so each case sets both the skip value and the name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaults->setSkipSayingSecondsWhenAboveValue(c.skipAbove);
        defaults->setTimerName(QString::fromUtf8(c.name));
        // With the per-second threshold of 10, 7 and 5 are spoken as bare numbers, but overtime is
        // not (-7 gives a sentence). English slot 1 is "1 minute %@ seconds", so 61 says "1
        // seconds".
        const FTReminder reminder = provider("en", QString::fromUtf8(c.uuid))->reminderForTimeRemaining(c.displayed, c.type);
        EXPECT_EQ(reminder.spokenText, QString::fromUtf8(c.expected));
    }
}

// The None point yields an empty FTReminder even at the end with torch, vibration and ringing
// enabled.
TEST_F(ProviderFixture, NoneSaysNothingAndHasNoEffects) {
    defaults->setEnableEndingFlashlight(true);
    defaults->setEnableEndingVibration(true);
    defaults->setTimerEndedReminderType(FTTimerEndedReminderTypeRingingSound);
    for (int32_t displayed : {0, 5, 300, -60})
        EXPECT_EQ(provider()->reminderForTimeRemaining(displayed, FTRemindingPointTypeNone), FTReminder{}) << displayed;
}

// End type 0 gives the default text, 10 gives "0", 11 rings with no speech and 12 is silent. Any
// other value looks up a custom text by its decimal string, falling back to the default when the
// text is empty or missing.
TEST_F(ProviderFixture, EndOfCycleByEndType) {
    // The '%' signs check that typed text is spoken without formatting.
    defaults->setCustomTimerEndedReminders({{"3", "Tea is ready, 100% %@"}, {"4", ""}, {"13", "Thirteen"}});
    struct Case {
        uint64_t endType;
        bool useZero;
        const char* text;
        bool rings;
    } cases[] = {
        {0, false, "Time is up.", false},
        {10, false, "0", false},
        {11, false, "", true},
        {12, false, "", false},
        {3, false, "Tea is ready, 100% %@", false},  // typed text is spoken as typed
        {4, false, "Time is up.", false},            // empty custom text
        {5, false, "Time is up.", false},            // missing custom text
        {13, false, "Thirteen", false},              // above 12 is custom too
        {11, true, "0", false},
        {12, true, "0", false},
        {3, true, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "end type " << c.endType << (c.useZero ? ", zero" : ""));
        defaults->setTimerEndedReminderType(c.endType);
        // The third argument forces "0" for end types 11, 12 and 3, and stops the ringing.
        const FTReminder reminder = provider()->reminderForTimeRemaining(0, FTRemindingPointTypeRegular, c.useZero);
        EXPECT_EQ(reminder.spokenText, QString::fromUtf8(c.text));
        EXPECT_EQ(reminder.playsRingingSound, c.rings);
    }
}

TEST_F(ProviderFixture, EndingEffectsComeOnlyWithTheEnd) {
    defaults->setEnableEndingFlashlight(true);
    defaults->setEnableEndingVibration(true);
    defaults->setOvertimeReminderInterval(20);
    // Torch and vibration are both enabled here, so they must agree at every point.
    auto ended = [&](int32_t displayed) {
        const FTReminder r = provider()->reminderForTimeRemaining(displayed, FTRemindingPointTypeRegular);
        EXPECT_EQ(r.flashesTorch, r.vibrates) << displayed;
        return r.flashesTorch;
    };
    EXPECT_TRUE(ended(0));
    EXPECT_FALSE(ended(5));
    EXPECT_FALSE(ended(300));
    EXPECT_FALSE(ended(-60));
    // Overtime rounded to zero by the skip value is an end too, spoken as "0".
    defaults->setSkipSayingSecondsWhenAboveValue(10);
    EXPECT_TRUE(ended(-20));
    EXPECT_EQ(say(-20), "0");

    // Each effect follows its own setting; turning the torch off leaves vibration.
    defaults->setEnableEndingFlashlight(false);
    const FTReminder vibrateOnly = provider()->reminderForTimeRemaining(0, FTRemindingPointTypeRegular);
    EXPECT_FALSE(vibrateOnly.flashesTorch);
    EXPECT_TRUE(vibrateOnly.vibrates);
}

TEST_F(ProviderFixture, SentenceByFormat) {
    // In the custom template %1$@ is the phrase, %2$@ the clock and %3$@ the timer name. Other '%'
    // sequences are kept as written.
    defaults->setCustomReminderFormat(QStringLiteral("%3$@ — %1$@ at %2$@ (100% sure, %d %@)"));
    struct Case {
        uint64_t format;
        const char* at300;
    } cases[] = {
        {0, "5 minutes"},
        {1, "5 minutes remaining."},
        {2, "5 minutes left."},
        {3, "Quick Timer — 5 minutes at 3:05 (100% sure, %d %@)"},
        {4, "5 minutes remaining. Current time: 3:05"},
        {5, "5 minutes elapsed."},
        {6, "Quick Timer: 5 minutes"},
        {7, "Current time: 3:05"},
        {42, "5 minutes"},
    };
    // An unknown format such as 42 gives the bare phrase.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        defaults->setReminderFormat(c.format);
        EXPECT_EQ(say(300), QString::fromUtf8(c.at300));
        // Bare numbers and the end text bypass every format.
        EXPECT_EQ(say(9), "9");
        EXPECT_EQ(say(0), "Time is up.");
        // Overtime has its own template.
        EXPECT_EQ(say(-60), "Timer ended 1 minute ago.");
    }
}

// Regular and initial formats are stored separately, and both are read when a reminder is asked
// for.
TEST_F(ProviderFixture, FormatsAreReadPerCategoryAtEveryRequest) {
    auto p = provider();
    defaults->setReminderFormat(2, FTReminderCategoryRegular);
    defaults->setReminderFormat(5, FTReminderCategoryInitial);
    EXPECT_EQ(p->reminderForTimeRemaining(120, FTRemindingPointTypeRegular).spokenText, "2 minutes left.");
    EXPECT_EQ(p->reminderForTimeRemaining(120, FTRemindingPointTypeInitial).spokenText, "2 minutes elapsed.");
    // Advancing the clock by an hour turns 3:05 into 4:05, so the clock time is read at each
    // request.
    clock->advanceBy(3600);
    defaults->setReminderFormat(7, FTReminderCategoryRegular);
    EXPECT_EQ(p->reminderForTimeRemaining(120, FTRemindingPointTypeRegular).spokenText, "Current time: 4:05");
}

TEST_F(ProviderFixture, EmptyCustomTemplateIsSilentButTheEndIsNot) {
    defaults->setReminderFormat(FTReminderFormatCustom);
    // An empty but non-null template is spoken as nothing, while a null QString counts as no
    // template and gives the bare phrase.
    defaults->setCustomReminderFormat(QString(""));
    EXPECT_EQ(say(300), "");
    EXPECT_EQ(say(0), "Time is up.");
    // No template stored at all: the bare phrase.
    defaults->setCustomReminderFormat(QString());
    EXPECT_EQ(say(300), "5 minutes");
}

// A name full of placeholders is inserted as is, in both the default initial sentence and a custom
// one.
TEST_F(ProviderFixture, TimerNamesAreSubstitutedNotFormatted) {
    defaults->setTimerName(QStringLiteral("50% %@ %1$@ %d"));
    EXPECT_EQ(provider("en", "U-1")->reminderForTimeRemaining(300, FTRemindingPointTypeInitial).spokenText,
              "50% %@ %1$@ %d: 5 minutes");
    defaults->setInitialReminderFormat(FTReminderFormatCustom);
    defaults->setCustomInitialReminderFormat(QStringLiteral("%3$@ / %1$@"));
    EXPECT_EQ(provider("en", "U-1")->reminderForTimeRemaining(300, FTRemindingPointTypeInitial).spokenText,
              "50% %@ %1$@ %d / 5 minutes");
}

// The templates keep the phrase as a placeholder but fill in the clock and the timer name.
TEST_F(ProviderFixture, TemplatesForTheSettingsScreen) {
    defaults->setCustomReminderFormat(QStringLiteral("%1$@ by %2$@"));
    struct Case {
        uint64_t format;
        const char* templateText;
    } cases[] = {
        {0, "%@"},
        {1, "%@ remaining."},
        {3, "%1$@ by 3:05"},
        {4, "%1$@ remaining. Current time: 3:05"},
        {6, "Quick Timer: %1$@"},
        {7, "Current time: 3:05"},
    };
    for (const Case& c : cases) {
        defaults->setReminderFormat(c.format);
        EXPECT_EQ(provider()->remainingTemplateForCateogry(FTReminderCategoryRegular), QString::fromUtf8(c.templateText))
            << c.format;
    }
    // A given date and time zone: 12:40 UTC is 9:40 in UTC+9.
    defaults->setReminderFormat(FTReminderFormatClockOnly);
    // QTimeZone(9 * 3600) is a fixed offset of nine hours. 12:40 UTC is 21:40 there, so "9:40"
    // shows the clock is spoken on a 12-hour dial with no suffix.
    const QDateTime noonUtc(QDate(2026, 3, 1), QTime(12, 40), QTimeZone::utc());
    EXPECT_EQ(provider()->remainingTemplateWithClockTime(noonUtc, QTimeZone(9 * 3600), FTReminderCategoryRegular),
              "Current time: 9:40");
}

// Spoken end texts are shown in quotes, while ringing and silence are shown by name. Type 7 has no
// custom text and falls back to the default.
TEST_F(ProviderFixture, EndTextsForTheSettingsScreen) {
    defaults->setCustomTimerEndedReminders({{"3", "Bye"}});
    auto p = provider();
    struct Case {
        uint64_t type;
        const char* text;
        const char* display;
    } cases[] = {
        {0, "Time is up.", "\"Time is up.\""}, {10, "Zero", "\"Zero\""},       {11, "Ringing Sound", "Ringing Sound"},
        {12, "", "None"},                      {3, "Bye", "\"Bye\""},          {7, "Time is up.", "\"Time is up.\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p->timerEndedReminderInReminderLanguageForType(c.type), QString::fromUtf8(c.text)) << c.type;
        EXPECT_EQ(p->timerEndedReminderToDisplayInReminderLanguageForType(c.type), QString::fromUtf8(c.display)) << c.type;
    }
    EXPECT_EQ(p->defaultTimerEndedReminderInReminderLanguage(), "Time is up.");
}

// In the pictures ⏲ stands for the phrase, 🕒 for the clock and 🔠 for the name. With resolving
// false, a custom format is shown as "Custom", and 99 falls back to the phrase.
TEST_F(ProviderFixture, PicturesOfFormats) {
    defaults->setCustomReminderFormat(QStringLiteral("%3$@ %1$@ %2$@"));
    auto p = provider();
    struct Case {
        uint64_t format;
        bool resolving;
        const char* picture;
    } cases[] = {
        {0, true, "⏲"},
        {1, true, "⏲ remaining."},
        {2, true, "⏲ left."},
        {3, true, "🔠 ⏲ 🕒"},
        {3, false, "Custom"},
        {4, true, "⏲ remaining. Current time: 🕒"},
        {5, true, "⏲ elapsed."},
        {6, true, "🔠: ⏲"},
        {7, true, "Current time: 🕒"},
        {99, true, "⏲"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p->displayStringForReminderFormat(c.format, FTReminderCategoryRegular, c.resolving),
                  QString::fromUtf8(c.picture))
            << c.format;
}

// Regional codes map to a shared string table (de-AT to de, pt-BR to pt, and Chinese by script),
// yet the provider keeps the requested code and records no event.
TEST_F(ProviderFixture, ResourcesServingALanguage) {
    struct Case {
        const char* code;
        const char* table;
    } cases[] = {{"de-AT", "de"}, {"zh-CN", "zh-Hans"}, {"zh-HK", "zh-Hant"}, {"zh-TW", "zh-Hant"}, {"pt-BR", "pt"}};
    for (const Case& c : cases) {
        auto p = provider(QString::fromUtf8(c.code));
        ASSERT_TRUE(p->bundleBestMatchingReminderLanguage()) << c.code;
        EXPECT_EQ(p->bundleBestMatchingReminderLanguage()->code(), QString::fromUtf8(c.table));
        EXPECT_EQ(p->reminderLanguageCode(), QString::fromUtf8(c.code));
    }
    EXPECT_TRUE(sink->events().isEmpty());
}

TEST_F(ProviderFixture, ForeignSentences) {
    defaults->setReminderFormat(FTReminderFormatRemaining);
    EXPECT_EQ(say(1425, FTRemindingPointTypeRegular, "de-DE"), "Noch 23 Minuten 45 Sekunden.");
    EXPECT_EQ(say(-120, FTRemindingPointTypeRegular, "de-DE"), "Der Timer ist vor 2 Minuten abgelaufen.");
    EXPECT_EQ(say(3605, FTRemindingPointTypeRegular, "ja-JP"), "残り1時間 0分5秒です。");
    EXPECT_EQ(say(3660, FTRemindingPointTypeRegular, "zh-CN"), "还剩1小时 1分钟。");
    // The expected French end text is read from the French string table, so the test follows that
    // table's wording.
    EXPECT_EQ(say(0, FTRemindingPointTypeRegular, "fr-FR"), localizedString(StringTable::named("fr"),
                                                                             "TimerEndedReminderTimeIsUp", "?"));
    // The timer's name comes from the interface language.
    EXPECT_EQ(say(300, FTRemindingPointTypeInitial, "es-ES"), "Quick Timer: 5 minutos");
}

// An unknown language switches the provider to English phrases and resources. It records exactly
// one "failed_to_get_time_strings" event labelled with the requested code.
TEST_F(ProviderFixture, LanguageWithoutPhrasesFallsBackToEnglish) {
    auto p = provider(QStringLiteral("xx-YY"));
    EXPECT_EQ(p->reminderLanguageCode(), "en");
    EXPECT_EQ(p->timeStrings().value(0), "%1$@ minutes %2$@ seconds");
    ASSERT_TRUE(p->bundleBestMatchingReminderLanguage());
    EXPECT_EQ(p->bundleBestMatchingReminderLanguage()->code(), "en");
    EXPECT_EQ(p->reminderForTimeRemaining(-120, FTRemindingPointTypeRegular).spokenText, "Timer ended 2 minutes ago.");
    ASSERT_EQ(sink->events().size(), 1);
    EXPECT_EQ(sink->events()[0].name, "failed_to_get_time_strings");
    EXPECT_EQ(sink->events()[0].parameters.value("label").toString(), "xx-YY");
}

TEST_F(ProviderFixture, ExtremeTimesDoNotOverflow) {
    // 2147483647 s = 596523·3600 + 847, and 847 s = 14 m 7 s.
    EXPECT_EQ(say(INT32_MAX), "596523 hours 14 minutes 7 seconds");
    // The magnitude 2147483648 does not fit int32_t, yet it is split as 596523 h 14 m 8 s.
    EXPECT_EQ(say(INT32_MIN), "Timer ended 596523 hours 14 minutes 8 seconds ago.");
}

}  // namespace
