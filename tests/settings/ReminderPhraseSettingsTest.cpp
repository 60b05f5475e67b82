/*
 * Tests how reminder phrasing settings are stored per category and how a custom template is
 * filled. Only the placeholders for clock time and timer name are replaced, the phrase placeholder
 * stays, and inserted text is not rescanned. The tests also check the clock-face symbol and the
 * spoken clock, the timer name used in reminders, and the voice language fallback. The interface
 * language is forced to English during static initialisation, before any test runs.
 */
#include <gtest/gtest.h>

#include "settings/FTUserDefaults.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "core/Localization.h"
#include "settings/ReminderText.h"

using namespace tarnwick;

namespace {

// Interface texts in English whatever the machine's locale.
const bool kEnglishInterface = (Localization::setInterfaceLanguageOverride(QStringLiteral("en")), true);

struct PhraseSettingsFixture : ::testing::Test {
    std::shared_ptr<InMemoryUserDefaultsStorage> storage = std::make_shared<InMemoryUserDefaultsStorage>();
    std::shared_ptr<FTUserDefaults> defaults = FTUserDefaults::initWithStorage(storage);
};

// The regular category uses ReminderFormat and CustomReminderFormat, and the initial category uses
// initialReminderFormat and customInitialReminderFormat. Their defaults are 0 and 6.
TEST_F(PhraseSettingsFixture, FormatsAndTemplatesArePairedByCategory) {
    EXPECT_EQ(defaults->reminderFormatForCategory(FTReminderCategoryRegular), 0u);
    EXPECT_EQ(defaults->reminderFormatForCategory(FTReminderCategoryInitial), 6u);
    defaults->setReminderFormat(4, FTReminderCategoryRegular);
    defaults->setReminderFormat(2, FTReminderCategoryInitial);
    defaults->setCustomReminderFormat(QStringLiteral("regular %1$@"), FTReminderCategoryRegular);
    defaults->setCustomReminderFormat(QStringLiteral("initial %1$@"), FTReminderCategoryInitial);
    EXPECT_EQ(storage->objectForKey("ReminderFormat"), QVariant(qulonglong(4)));
    EXPECT_EQ(storage->objectForKey("initialReminderFormat"), QVariant(qulonglong(2)));
    EXPECT_EQ(storage->objectForKey("CustomReminderFormat").toString(), "regular %1$@");
    EXPECT_EQ(storage->objectForKey("customInitialReminderFormat").toString(), "initial %1$@");
    EXPECT_EQ(defaults->customReminderFormatForCategory(FTReminderCategoryInitial), "initial %1$@");

    // Any other category writes nothing.
    const QVariantMap before = storage->dictionaryRepresentation();
    // Category 2 is neither regular nor initial, so both setters must leave the store unchanged.
    defaults->setReminderFormat(7, FTReminderCategory(2));
    defaults->setCustomReminderFormat(QStringLiteral("x"), FTReminderCategory(2));
    EXPECT_EQ(storage->dictionaryRepresentation(), before);
}

// With nothing stored the template is just the phrase placeholder, and a stored empty template
// stays empty. Only %2$@ becomes the clock time and %3$@ the timer name; %1$@ is left for the
// phrase. In "%%2$@" the first percent is plain text, so the placeholder after it is still
// replaced, giving "%3:05".
TEST_F(PhraseSettingsFixture, CustomTemplateSubstitutesOnlyItsPlaceholders) {
    const auto regular = FTReminderCategoryRegular;
    EXPECT_EQ(defaults->customReminderTemplateWithClockTimeString("3:05", "Tea", regular), "%1$@");  // none stored
    defaults->setCustomReminderFormat(QString(""), regular);
    EXPECT_EQ(defaults->customReminderTemplateWithClockTimeString("3:05", "Tea", regular), "");

    struct Case {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"%3$@ at %2$@: %1$@, %3$@!", "Tea at 3:05: %1$@, Tea!"},
        // Everything else the user typed is spoken as typed, never read as a format.
        {"100% of %1$@ %d %s %@ %% %2$d %4$@ %", "100% of %1$@ %d %s %@ %% %2$d %4$@ %"},
        {"%%2$@", "%3:05"},
    };
    for (const Case& c : cases) {
        defaults->setCustomReminderFormat(QString::fromUtf8(c.typed), regular);
        EXPECT_EQ(defaults->customReminderTemplateWithClockTimeString("3:05", "Tea", regular), QString::fromUtf8(c.expected))
            << c.typed;
    }
}

// The inserted name looks like placeholders but stays literal, while %1$@ from the template
// receives the phrase.
TEST_F(PhraseSettingsFixture, InsertedTextIsNeverScannedForPlaceholders) {
    defaults->setCustomReminderFormat(QStringLiteral("%3$@ — %1$@"), FTReminderCategoryInitial);
    // A timer named like a placeholder stays as named.
    EXPECT_EQ(defaults->customReminderTextWithPhrase("5 minutes", "3:05", "%1$@ %2$@", FTReminderCategoryInitial),
              "%1$@ %2$@ — 5 minutes");
}

// The picture puts symbols in place of the name, phrase and clock placeholders, and the clock
// symbol is chosen from the given time: 14:15 shows the half-past-two face. The initial category
// has no custom template stored, so it shows only the phrase symbol.
TEST_F(PhraseSettingsFixture, CustomTemplatePicture) {
    defaults->setCustomReminderFormat(QStringLiteral("%3$@, %1$@ (%2$@) 50%"), FTReminderCategoryRegular);
    const QDateTime quarterPastTwo(QDate(2026, 3, 1), QTime(14, 15));
    EXPECT_EQ(defaults->customReminderFormatDisplayStringForDate(quarterPastTwo, FTReminderCategoryRegular),
              QStringLiteral("🔠, ⏲ (🕝) 50%"));
    EXPECT_EQ(defaults->customReminderFormatDisplayStringForDate(quarterPastTwo, FTReminderCategoryInitial),
              QStringLiteral("⏲"));
}

// Minutes 0 to 14 keep the hour's face, 15 to 44 give half past, and 45 or later the next hour.
// That makes 11:45 and 23:59 wrap to the twelve o'clock face.
TEST(ReminderText, ClockFaceRoundsToTheNearestHalfHour) {
    struct Case {
        int hour, minute;
        const char* face;
    } cases[] = {
        {0, 0, "🕛"},  {0, 14, "🕛"}, {0, 15, "🕧"},  {0, 44, "🕧"}, {0, 45, "🕐"}, {12, 30, "🕧"},
        {13, 0, "🕐"}, {14, 15, "🕝"}, {11, 30, "🕦"}, {11, 44, "🕦"}, {11, 45, "🕛"}, {23, 59, "🕛"},
        {6, 0, "🕕"},  {18, 40, "🕡"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clockFaceEmoji(QTime(c.hour, c.minute)), QString::fromUtf8(c.face)) << c.hour << ":" << c.minute;
}

// Hours 0 and 12 both read as 12, and minutes always have two digits.
TEST(ReminderText, SpokenClockIsTwelveHourWithoutLeadingZero) {
    struct Case {
        int hour, minute;
        const char* text;
    } cases[] = {{15, 5, "3:05"}, {0, 30, "12:30"}, {12, 0, "12:00"}, {9, 7, "9:07"}, {23, 59, "11:59"}};
    for (const Case& c : cases) EXPECT_EQ(reminderClockString(QTime(c.hour, c.minute)), QString::fromUtf8(c.text));
}

// Without a stored name the result depends on the flag. A stored name is returned as it is,
// percent sign included.
TEST_F(PhraseSettingsFixture, TimerNameForReminders) {
    EXPECT_EQ(defaults->timerNameForRemindersIsSimple(true), "Quick Timer");
    EXPECT_EQ(defaults->timerNameForRemindersIsSimple(false), "Unnamed Timer");
    defaults->setTimerName(QStringLiteral("Tea 100%"));
    EXPECT_EQ(defaults->timerNameForRemindersIsSimple(true), "Tea 100%");
}

// With no voice language stored, the interface language override is used. A stored voice language
// takes precedence.
TEST_F(PhraseSettingsFixture, ReminderLanguageFallsBackToTheInterfaceLanguage) {
    defaults->setDevModeInterfaceLanguage(QStringLiteral("de-AT"));
    EXPECT_EQ(defaults->resolveUserPreferredVoiceLanguage(), "de-AT");
    defaults->setUserPreferredVoiceLanguage(QStringLiteral("ja"));
    EXPECT_EQ(defaults->resolveUserPreferredVoiceLanguage(), "ja");
}

}  // namespace
