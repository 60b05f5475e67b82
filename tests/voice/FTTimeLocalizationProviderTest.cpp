#include <gtest/gtest.h>

#include <QRegularExpression>

#include "FTTimeLocalizationProvider.h"

using namespace tarnwick;

namespace {

using P = FTTimeLocalizationProvider;

const QStringList kCodesInOrder = {
    "fr", "en", "zh", "ja", "af", "sq", "am", "ar", "hy", "az", "eu", "be", "bn", "bs", "bg", "ca", "co",
    "hr", "cs", "da", "nl", "eo", "et", "fi", "fy", "gl", "ka", "de", "el", "gu", "ht", "ha", "he", "hi",
    "hu", "is", "ig", "id", "ga", "it", "jw", "kn", "kk", "km", "ko", "ku", "ky", "lo", "lv", "lt", "lb",
    "mk", "mg", "ms", "ml", "mt", "mi", "mr", "mn", "my", "ne", "no", "nb", "ny", "ps", "fa", "pl", "pt",
    "pa", "ro", "ru", "sm", "gd", "sr", "st", "sn", "sd", "si", "sk", "sl", "so", "es", "su", "sw", "sv",
    "tl", "tg", "ta", "te", "th", "tr", "uk", "ur", "uz", "vi", "cy", "xh", "yi", "yo", "zu"};

TEST(TimeLocalization, TableHoldsTheHundredLanguagesInOrder) {
    EXPECT_EQ(P::allLocalizedLanguages(), kCodesInOrder);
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
    for (auto it = rows.begin(); it != rows.end(); ++it) EXPECT_EQ(P::langToStringBlockList().value(it.key()), it.value()) << qPrintable(it.key());
}

// Where each slot's markers stand: 77 hours, 88 minutes, 99 seconds.
TEST(TimeLocalization, EveryLanguageHasEightSlotsWithTheirMarkers) {
    const char* const expectedMarkers[P::kSlotCount] = {"88 99", "99", "77", "88", "99", "", "", ""};
    const QRegularExpression marker(QStringLiteral("77|88|99"));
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
    for (const Case& c : cases) EXPECT_EQ(P::languageCodeWithoutCountryCode(c.code), QString::fromUtf8(c.bare)) << c.code;

    const QStringList chinese = P::stringListForLanguageCode("zh");
    ASSERT_FALSE(chinese.isEmpty());
    EXPECT_EQ(P::stringListForLanguageCode("zh-Hans"), chinese);
    EXPECT_EQ(P::stringListForLanguageCode("zh-HK"), chinese);
    EXPECT_EQ(P::stringListForLanguageCode("en-US"), P::stringListForLanguageCode("en"));
    EXPECT_TRUE(P::hasTranslationsFor("pt-BR"));
}

TEST(TimeLocalization, CodesWithoutATable) {
    for (const char* code : {"xx", "", "zz-ZZ", "e"}) {
        EXPECT_TRUE(P::stringListForLanguageCode(code).isEmpty()) << code;
        EXPECT_FALSE(P::hasTranslationsFor(code)) << code;
    }
}

TEST(TimeLocalization, EnglishPlaceholderForm) {
    const QStringList en = P::stringListForLanguageCode("en");
    EXPECT_EQ(en[0], "%1$@ minutes %2$@ seconds");
    EXPECT_EQ(en[1], "1 minute %@ seconds");
    EXPECT_EQ(en[2], "%@ hours");
    EXPECT_EQ(en[5], "1 hour");
}

}  // namespace
