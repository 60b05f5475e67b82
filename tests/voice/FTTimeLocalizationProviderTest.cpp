/*
 * Tests FTTimeLocalizationProvider's static phrase tables, with no instance involved. Each of the
 * 100 languages stores eight slots, where 77, 88 and 99 mark the hour, minute and second counts.
 * stringListForLanguageCode hands these out with %@ placeholders in place of the markers, after
 * reducing the code to its language. Plural tables are read from JSON and may be rejected with an
 * error naming the language and the fault. The last test checks that every table in the
 * ":/time-phrases.json" resource was accepted.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "voice/FTTimeLocalizationProvider.h"

using namespace tarnwick;

namespace {

using P = FTTimeLocalizationProvider;

// Compared as a whole list, so any reordering, insertion or removal fails.
const QStringList kCodesInOrder = {
    "fr", "en", "zh", "ja", "af", "sq", "am", "ar", "hy", "az", "eu", "be", "bn", "bs", "bg", "ca", "co",
    "hr", "cs", "da", "nl", "eo", "et", "fi", "fy", "gl", "ka", "de", "el", "gu", "ht", "ha", "he", "hi",
    "hu", "is", "ig", "id", "ga", "it", "jw", "kn", "kk", "km", "ko", "ku", "ky", "lo", "lv", "lt", "lb",
    "mk", "mg", "ms", "ml", "mt", "mi", "mr", "mn", "my", "ne", "no", "nb", "ny", "ps", "fa", "pl", "pt",
    "pa", "ro", "ru", "sm", "gd", "sr", "st", "sn", "sd", "si", "sk", "sl", "so", "es", "su", "sw", "sv",
    "tl", "tg", "ta", "te", "th", "tr", "uk", "ur", "uz", "vi", "cy", "xh", "yi", "yo", "zu"};

TEST(TimeLocalization, TableHoldsTheHundredLanguagesInOrder) {
    EXPECT_EQ(P::allLocalizedLanguages(), kCodesInOrder);
    // One row of phrase slots per code.
    EXPECT_EQ(P::langToStringBlockList().size(), 100);
}

TEST(TimeLocalization, TellingRowsAreStoredExactly) {
    const QHash<QString, QStringList> rows = {
        {"en", {"88 minutes 99 seconds", "1 minute 99 seconds", "77 hours", "88 minutes", "99 seconds", "1 hour", "1 minute", "1 second"}},
        {"fr", {"88 minutes 99 secondes", "1 minute 99 secondes", "77 heures", "88 minutes", "99 secondes", "1 heure", "1 minute", "1 seconde"}},
        {"de", {"88 Minuten 99 Sekunden", "1 Minute 99 Sekunden", "77 Stunden", "88 Minuten", "99 Sekunden", "1 Stunde", "1 Minute", "1 Sekunde"}},
        {"es", {"88 minutos 99 segundos", "1 minuto 99 segundos", "77 horas", "88 minutos", "99 segundos", "1 hora", "1 minuto", "1 segundo"}},
        {"it", {"88 minuti 99 secondi", "1 minuto 99 secondi", "77 ore", "88 minuti", "99 secondi", "1 ora", "1 minuto", "1 secondo"}},
        {"zh", {"88分钟99秒", "1分钟99秒", "77小时", "88分钟", "99秒", "1小时", "1分钟", "1秒"}},
        {"ja", {"88分99秒", "1分99秒", "77時間", "88分", "99秒", "1時間", "1分", "1秒"}},
        {"ko", {"88분 99초", "일분 99초", "77시간", "88분", "99초", "1시간", "일분", "일초"}},
    };
    // Slot 0 is minutes and seconds and slot 1 is one minute with seconds. Slots 2–4 are hours,
    // minutes and seconds alone, and slots 5–7 are one hour, one minute and one second.
    for (auto it = rows.begin(); it != rows.end(); ++it) EXPECT_EQ(P::langToStringBlockList().value(it.key()), it.value()) << qPrintable(it.key());
}

// Where each slot's markers stand: 77 hours, 88 minutes, 99 seconds.
TEST(TimeLocalization, EveryLanguageHasEightSlotsWithTheirMarkers) {
    // Slots 5–7 fix their count at one, so they carry no marker.
    const char* const expectedMarkers[P::kSlotCount] = {"88 99", "99", "77", "88", "99", "", "", ""};
    const QRegularExpression marker(QStringLiteral("77|88|99"));
    // Stored phrases end without punctuation, since the sentence templates that wrap them add
    // their own, as in "5 minutes remaining.".
    const QRegularExpression trailingPunctuation(QStringLiteral("[\\p{P}]$"));
    for (const QString& code : P::allLocalizedLanguages()) {
        const QStringList stored = P::langToStringBlockList().value(code);
        ASSERT_EQ(stored.size(), P::kSlotCount) << qPrintable(code);
        for (int slot = 0; slot < P::kSlotCount; ++slot) {
            SCOPED_TRACE(::testing::Message() << qPrintable(code) << " slot " << slot << ": " << qPrintable(stored[slot]));
            QStringList found;
            for (auto m = marker.globalMatch(stored[slot]); m.hasNext();) found << m.next().captured();
            EXPECT_EQ(found.join(' '), QString::fromLatin1(expectedMarkers[slot]));
            EXPECT_FALSE(stored[slot].trimmed().isEmpty());
            EXPECT_EQ(stored[slot], stored[slot].trimmed());
            EXPECT_FALSE(trailingPunctuation.match(stored[slot]).hasMatch());
        }
    }
}

TEST(TimeLocalization, HandedOutSlotsCarryPlaceholdersAndNoMarkers) {
    const char* const expectedPlaceholders[P::kSlotCount] = {"%1$@ %2$@", "%@", "%@", "%@", "%@", "", "", ""};
    // Matches both %@ and the positional %N$@.
    const QRegularExpression placeholder(QStringLiteral("%(\\d\\$)?@"));
    for (const QString& code : P::allLocalizedLanguages()) {
        const QStringList list = P::stringListForLanguageCode(code);
        ASSERT_EQ(list.size(), P::kSlotCount) << qPrintable(code);
        for (int slot = 0; slot < P::kSlotCount; ++slot) {
            SCOPED_TRACE(::testing::Message() << qPrintable(code) << " slot " << slot << ": " << qPrintable(list[slot]));
            QStringList found;
            for (auto m = placeholder.globalMatch(list[slot]); m.hasNext();) found << m.next().captured();
            EXPECT_EQ(found.join(' '), QString::fromLatin1(expectedPlaceholders[slot]));
            EXPECT_FALSE(list[slot].contains(QRegularExpression(QStringLiteral("77|88|99"))));
        }
        // Slots without a count are handed out as stored.
        EXPECT_EQ(list.mid(5), P::langToStringBlockList().value(code).mid(5));
    }
}

TEST(TimeLocalization, CodesAreReducedToTheirLanguage) {
    struct Case {
        const char* code;
        const char* bare;
    } cases[] = {{"zh-Hans", "zh"}, {"en-US", "en"}, {"ab-", "ab"}, {"en", "en"}, {"e-", "e-"},
                 {"zh-Hant-HK", "zh"}, {"", ""}, {"fil", "fil"}};
    // The code is cut at the first '-' when at least two letters come before it. "zh-Hant-HK"
    // gives "zh", but a one-letter prefix like "e-" is kept whole, and a code without '-' is
    // unchanged.
    for (const Case& c : cases) EXPECT_EQ(P::languageCodeWithoutCountryCode(c.code), QString::fromUtf8(c.bare)) << c.code;

    const QStringList chinese = P::stringListForLanguageCode("zh");
    ASSERT_FALSE(chinese.isEmpty());
    // Lookups reduce the code first, so any Chinese variant gets the single "zh" row.
    EXPECT_EQ(P::stringListForLanguageCode("zh-Hans"), chinese);
    EXPECT_EQ(P::stringListForLanguageCode("zh-HK"), chinese);
    EXPECT_EQ(P::stringListForLanguageCode("en-US"), P::stringListForLanguageCode("en"));
    EXPECT_TRUE(P::hasTranslationsFor("pt-BR"));
}

TEST(TimeLocalization, CodesWithoutATable) {
    // Each code here fails to name a known language, even after reduction, and gets an empty list.
    for (const char* code : {"xx", "", "zz-ZZ", "e"}) {
        EXPECT_TRUE(P::stringListForLanguageCode(code).isEmpty()) << code;
        EXPECT_FALSE(P::hasTranslationsFor(code)) << code;
    }
}

TEST(TimeLocalization, EnglishPlaceholderForm) {
    const QStringList en = P::stringListForLanguageCode("en");
    // Stored "88 minutes 99 seconds" is handed out with 88 and 99 replaced by %1$@ and %2$@. A
    // lone count, as in slot 2, becomes %@.
    EXPECT_EQ(en[0], "%1$@ minutes %2$@ seconds");
    EXPECT_EQ(en[1], "1 minute %@ seconds");
    EXPECT_EQ(en[2], "%@ hours");
    EXPECT_EQ(en[5], "1 hour");
}

// The text is wrapped in brackets so a bare value or an object parses as an array element.
// Unparseable text gives an empty array, and at(0) is then undefined.
QJsonValue json(const char* text) { return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0); }

// "=N" keys are exact counts, other keys are plural categories, and "other" is the required
// fallback. "join" is the text placed between units.
const char* const kWellFormedTable = R"({
    "hour": {"=1": "1 час", "one": "77 час", "few": "77 часа", "other": "77 часов"},
    "minute": {"=2": "две минуты", "other": "88 минут"},
    "second": {"other": "99 секунд"},
    "join": " и "})";

TEST(TimeLocalization, PluralTableIsRead) {
    QString error;
    const auto table = P::pluralPhrasesFromJson("ru", json(kWellFormedTable), &error);
    ASSERT_TRUE(table) << qPrintable(error);
    EXPECT_EQ(table->join, " и ");
    // joinBeforeNumber is empty when the table does not set it.
    EXPECT_TRUE(table->joinBeforeNumber.isEmpty());
    // Exact counts first, then the category, then "other"; the count goes where the marker is.
    EXPECT_EQ(table->hour.phrase(1, PluralCategory::One), "1 час");
    // No "=21" exists, so the One category is used with 21 put in place of 77.
    EXPECT_EQ(table->hour.phrase(21, PluralCategory::One), "21 час");
    EXPECT_EQ(table->hour.phrase(22, PluralCategory::Few), "22 часа");
    EXPECT_EQ(table->hour.phrase(25, PluralCategory::Many), "25 часов");
    EXPECT_EQ(table->minute.phrase(2, PluralCategory::Few), "две минуты");
    // The minute table has no "few", so "other" is used; the exact "=2" form holds no count at
    // all.
    EXPECT_EQ(table->minute.phrase(3, PluralCategory::Few), "3 минут");
    EXPECT_EQ(table->second.phrase(0, PluralCategory::Many), "0 секунд");
}

// A faulty table is refused with the language and the fault named.
TEST(TimeLocalization, FaultyPluralTablesAreRejected) {
    struct Case {
        const char* table;
        const char* fault;
    } cases[] = {
        {R"({"hour": {"other": "77 h"}, "minute": {"one": "88 m"}, "second": {"other": "99 s"}})", "\"minute\" has no \"other\" form"},
        {R"({"hour": {"other": "h"}, "minute": {"other": "88 m"}, "second": {"other": "99 s"}})", "lacks the marker 77"},
        {R"({"hour": {"other": "77 h"}, "minute": {"few": "m", "other": "88 m"}, "second": {"other": "99 s"}})", "lacks the marker 88"},
        {R"({"hour": {"other": "77 h"}, "minute": {"other": "88 m"}, "second": {"other": "88 s"}})", "lacks the marker 99"},
        {R"({"hour": {"other": "77 h"}, "minute": {"other": "88 m"}})", "\"second\" is missing"},
        {R"({"hour": {"other": "77 h"}, "minute": {"several": "88 m", "other": "88 m"}, "second": {"other": "99 s"}})", "unknown form \"several\""},
        {R"({"hour": {"=-1": "77 h", "other": "77 h"}, "minute": {"other": "88 m"}, "second": {"other": "99 s"}})", "unknown form \"=-1\""},
        {R"({"hour": {"=1": " ", "other": "77 h"}, "minute": {"other": "88 m"}, "second": {"other": "99 s"}})", "is not a phrase"},
        {R"({"hour": {"other": "77 h"}, "minute": {"other": "88 m"}, "second": {"other": "99 s"}, "join": ""})", "\"join\" is not a text"},
        {R"(["77 h"])", "not an object"},
    };
    // Every unit needs "other", and each category form must contain its own unit's marker. A
    // second phrase carrying 88 fails, while an exact form may drop the marker. Exact counts must
    // be non-negative, forms must not be blank, a "join" given must not be empty, and the top
    // level must be an object.
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(P::pluralPhrasesFromJson("uk", json(c.table), &error)) << c.table;
        // Each error starts with the language, so a log line names the table at fault.
        EXPECT_TRUE(error.startsWith("plural table of \"uk\": ")) << qPrintable(error);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.fault))) << qPrintable(error);
    }
}

// Every plural table stored with the phrases is accepted: a rejected one would leave its
// language with the eight slots, noticed only in the log.
TEST(TimeLocalization, StoredPluralTablesAreAllInUse) {
    QFile file(":/time-phrases.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int tables = 0;
    // A language with a "plural" key must get a table, and one without must get none.
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).object().value("languages").toArray()) {
        const QString code = entry.toObject().value("code").toString();
        const bool stored = entry.toObject().contains("plural");
        const PluralPhrases* table = P::pluralPhrasesForLanguageCode(code);
        EXPECT_EQ(table != nullptr, stored) << qPrintable(code);
        if (!table) continue;
        ++tables;
        // A regional suffix resolves to the same table pointer.
        EXPECT_EQ(P::pluralPhrasesForLanguageCode(code + "-XX"), table) << qPrintable(code);
    }
    // Guards against a resource that lists no tables, which would make the loop check nothing.
    EXPECT_GT(tables, 0);
    // English has no table and keeps its fixed eight slots.
    EXPECT_EQ(P::pluralPhrasesForLanguageCode("en"), nullptr);
    EXPECT_EQ(P::pluralPhrasesForLanguageCode("xx"), nullptr);
}

}  // namespace
