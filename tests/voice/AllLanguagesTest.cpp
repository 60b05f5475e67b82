/*
 * Runs every language listed by FTTimeLocalizationProvider through FTReminderProvider, with the
 * ICU plural rules installed by the fixture. The first test builds one provider per language. It
 * speaks each sample under five sentence formats and both end types. It asserts that the text is
 * non-empty and holds no '%' and no 77/88/99 marker. It asserts that its digits are exactly the
 * counts the language's plural table does not spell out, and that no analytics event reports a
 * fallback. The second test writes one block of sentences per language to the file named by
 * TARNWICK_SENTENCES_FILE and prints the blocks of six languages.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include "voice/FTReminderProvider.h"
#include "voice/FTTimeLocalizationProvider.h"
#include "platform/linux/IcuPluralRules.h"
#include "core/StringTable.h"
#include "tests/support/ReminderTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The language tag a voice of the language would carry; Chinese voices name their script.
QString voiceLanguageFor(const QString& code) { return code == QLatin1String("zh") ? QStringLiteral("zh-CN") : code; }

// A displayed time in seconds, negative for overtime, with the units its phrase is expected to
// name.
struct Sample {
    int32_t displayed;
    // A unit with a zero count in the middle is listed, because it is spoken (3605 gives 1 h 0 m 5
    // s). Trailing zero units are not listed (3660, 60).
    QList<std::pair<char, int>> counts;  // the units spoken ('h', 'm', 's') with their counts
};

// Each entry splits the absolute value into hours, minutes and seconds. For example, 1425 = 23·60
// + 45, 7322 = 2·3600 + 2·60 + 2, and -3725 gives 1 h 2 m 5 s. No count is 77, 88 or 99, so a
// marker match below can only be a leftover.
const QList<Sample> kSamples = {
    {1425, {{'m', 23}, {'s', 45}}},         {3605, {{'h', 1}, {'m', 0}, {'s', 5}}}, {3660, {{'h', 1}, {'m', 1}}},
    {61, {{'m', 1}, {'s', 1}}},             {60, {{'m', 1}}},   {7322, {{'h', 2}, {'m', 2}, {'s', 2}}},
    {-120, {{'m', 2}}},                     {-3725, {{'h', 1}, {'m', 2}, {'s', 5}}},
};

// The numbers that must appear as digits: every count but 1, unless the language spells that
// count of that unit out (an exact form without the number, such as a dual).
QStringList insertedNumbers(const QString& code, const Sample& sample) {
    // Null when the language has no plural table; then every count other than 1 is expected as
    // digits.
    const PluralPhrases* forms = FTTimeLocalizationProvider::pluralPhrasesForLanguageCode(code);
    QStringList numbers;
    for (const auto& [unit, count] : sample.counts) {
        // A count of 1 is never expected, matching digitRunsOtherThanOne, which drops runs that
        // are exactly "1".
        if (count == 1) continue;
        if (forms) {
            const UnitPluralForms& unitForms = unit == 'h' ? forms->hour : unit == 'm' ? forms->minute : forms->second;
            // An exact form removes the count only when its text lacks the digits. A form that
            // still writes the number, like a "1 ..." form, keeps it expected.
            const QString* exact = unitForms.exactForm(count);
            if (exact && !exact->contains(QString::number(count))) continue;
        }
        // Appended in the sample's unit order h, m, s, so the list is compared by position with
        // the runs found left to right in the sentence.
        numbers << QString::number(count);
    }
    return numbers;
}

// Collects each maximal run of ASCII digits in order and drops runs equal to "1"; "11" or "21"
// stay. For "1 hour 0 minutes 5 seconds" it returns ["0", "5"].
QStringList digitRunsOtherThanOne(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QStringList runs;
    for (auto m = digits.globalMatch(text); m.hasNext();) {
        const QString run = m.next().captured();
        if (run != QLatin1String("1")) runs << run;
    }
    return runs;
}

// SetUp installs the ICU plural rules before any provider exists, since a provider chooses plural
// categories with the rules in force when it is created.
struct AllLanguagesFixture : ::testing::Test, ReminderSettings {
    void SetUp() override { useEnvironment({.pluralRules = std::make_shared<IcuPluralRules>()}); }
};

// For every language and the sentence formats that wrap the phrase: the sentence is built
// from that language's own phrases and resources, and no placeholder or marker survives.
TEST_F(AllLanguagesFixture, EveryLanguageSpeaksEverySample) {
    const QRegularExpression marker(QStringLiteral("77|88|99"));
    for (const QString& code : FTTimeLocalizationProvider::allLocalizedLanguages()) {
        // An empty uuid is the quick timer; voiceLanguageFor turns "zh" into "zh-CN".
        auto provider = FTReminderProvider::initWithDefaults(defaults, QString(), voiceLanguageFor(code), analytics);
        // A language without phrases would report "en" here instead of the requested code.
        ASSERT_EQ(provider->reminderLanguageCode(), voiceLanguageFor(code));
        // ASSERT stops the test at the first language without string resources, because the
        // sentences below are built from them.
        ASSERT_TRUE(provider->bundleBestMatchingReminderLanguage()) << qPrintable(code) << " has no string resources";
        for (uint64_t format : {FTReminderFormatPhraseOnly, FTReminderFormatRemaining, FTReminderFormatLeft,
                                FTReminderFormatElapsed, FTReminderFormatRemainingAndClock}) {
            // Formats are read from the defaults at each request, so one provider serves all five.
            defaults->setReminderFormat(format);
            for (const Sample& sample : kSamples) {
                // Every sample is at least 60 seconds from zero, above the default per-second
                // threshold of 10, so each is spoken as a phrase and not as a bare number.
                const QString text = provider->reminderForTimeRemaining(sample.displayed, FTRemindingPointTypeRegular).spokenText;
                SCOPED_TRACE(::testing::Message() << qPrintable(code) << ", format " << format << ", " << sample.displayed
                                                << " s: " << qPrintable(text));
                EXPECT_FALSE(text.trimmed().isEmpty());
                // A '%' would be a template placeholder that was not substituted.
                EXPECT_FALSE(text.contains(QLatin1Char('%')));
                EXPECT_FALSE(marker.match(text).hasMatch());
                if (format != FTReminderFormatRemainingAndClock) {  // the clock adds digits of its own
                    // Lists are compared whole, so both order and count matter. In a language
                    // without a plural table, 3605 must yield exactly ["0", "5"].
                    EXPECT_EQ(digitRunsOtherThanOne(text), insertedNumbers(code, sample));
                }
            }
        }
        // At 0 the end text is spoken for both end types, and looking it up directly must also
        // give text.
        for (auto endType : {FTTimerEndedReminderTypeDefault, FTTimerEndedReminderTypeZero}) {
            defaults->setTimerEndedReminderType(endType);
            EXPECT_FALSE(provider->reminderForTimeRemaining(0, FTRemindingPointTypeRegular).spokenText.isEmpty()) << qPrintable(code);
            EXPECT_FALSE(provider->timerEndedReminderInReminderLanguageForType(endType).isEmpty()) << qPrintable(code);
        }
        // The defaults are shared by every language in the loop, so the end type is put back
        // before the next provider is made.
        defaults->setTimerEndedReminderType(FTTimerEndedReminderTypeDefault);
        // The sink collects events across all languages so far, so after a first fallback this
        // check fails for that language and every later one.
        EXPECT_TRUE(sink->events().isEmpty()) << qPrintable(code) << " fell back to English";
    }
}

// Writes the sentences of every language to a file for people to read, and shows a few.
TEST_F(AllLanguagesFixture, WritesTheSentencesForReviewers) {
    QFile file(QStringLiteral(TARNWICK_SENTENCES_FILE));
    // Truncate makes each run replace the earlier file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    QTextStream out(&file);
    QString shown;
    defaults->setReminderFormat(FTReminderFormatRemaining);
    // The name is heard only on the initial point of a timer with a non-empty uuid, which the
    // "init" line uses.
    defaults->setTimerName(QStringLiteral("Tea"));
    for (const QString& code : FTTimeLocalizationProvider::allLocalizedLanguages()) {
        auto provider = FTReminderProvider::initWithDefaults(defaults, QStringLiteral("U-1"), voiceLanguageFor(code), analytics);
        // Pairs the requested language with the code of the string table chosen for it.
        QString block = QStringLiteral("== %1 (strings: %2)\n").arg(code, provider->bundleBestMatchingReminderLanguage()->code());
        // Covers phrases, a per-second count (7), the end (0) and overtime.
        for (int32_t displayed : {1425, 3605, 3660, 61, 60, 7322, 7, 0, -120, -3725}) {
            // arg(displayed, 6) right-aligns the number in a field six characters wide.
            block += QStringLiteral("%1\t%2\n").arg(displayed, 6).arg(
                provider->reminderForTimeRemaining(displayed, FTRemindingPointTypeRegular).spokenText);
        }
        block += QStringLiteral("%1\t%2\n").arg(QStringLiteral("init"), 6).arg(
            provider->reminderForTimeRemaining(300, FTRemindingPointTypeInitial).spokenText);
        out << block << '\n';
        // Every block goes to the file; only these six are printed.
        if (QStringList{"en", "de", "ru", "ar", "hi", "ja"}.contains(code)) shown += block;
    }
    out.flush();
    std::printf("%s\nAll languages: %s\n", qPrintable(shown), TARNWICK_SENTENCES_FILE);
    // Checked after flush, so buffered write errors are included.
    EXPECT_EQ(file.error(), QFileDevice::NoError);
}

}  // namespace
