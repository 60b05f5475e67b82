#include <gtest/gtest.h>

#include "voice/FTReminderProvider.h"
#include "tests/support/FixedPluralRules.h"
#include "voice/FTTimeLocalizationProvider.h"
#include "platform/linux/IcuPluralRules.h"
#include "tests/support/ReminderTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

// Languages whose words change with the count: the unit forms chosen by plural category and
// exact count, the joining words, and the templates that agree with every count.

namespace {

struct CountedFormsFixture : ::testing::Test, ReminderSettings {
    void SetUp() override {
        ASSERT_TRUE(kEnglishInterface);
        defaults->setPerSecondReminderThreshold(-1);  // small counts as words, not bare numbers
    }
    QString say(const QString& code, int32_t displayed, uint64_t format = FTReminderFormatPhraseOnly) {
        defaults->setReminderFormat(format);
        return FTReminderProvider::initWithDefaults(defaults, QString(), code, analytics)
            ->reminderForTimeRemaining(displayed, FTRemindingPointTypeRegular)
            .spokenText;
    }
};

// The category comes from the rules in force when the provider was made; without rules
// every count takes the "other" form.
TEST_F(CountedFormsFixture, CategoryComesFromTheInjectedRules) {
    using C = PluralCategory;
    useEnvironment({.pluralRules = std::make_shared<FixedPluralRules>(
        FixedPluralRules::Table{{"ru", {{2, C::Few}, {5, C::Many}, {21, C::One}}}})});
    EXPECT_EQ(say("ru-RU", 7322), "2 часа 2 минуты 2 секунды");
    EXPECT_EQ(say("ru", 5 * 3600 + 5 * 60 + 5), "5 часов 5 минут 5 секунд");
    EXPECT_EQ(say("ru", 21 * 60 + 21), "21 минута 21 секунда");

    auto madeEarlier = FTReminderProvider::initWithDefaults(defaults, QString(), "ru", analytics);
    useEnvironment({});
    EXPECT_EQ(madeEarlier->reminderForTimeRemaining(300, FTRemindingPointTypeRegular).spokenText, "5 минут");
    EXPECT_EQ(say("ru", 300), "5 минуты");  // no rules: "other"
    EXPECT_EQ(say("ru", 60), "1 минута");   // an exact count needs none
}

// Sentences as a native speaker expects them, with the plural rules of the locale data.
TEST_F(CountedFormsFixture, SentencesAgreeWithTheirCounts) {
    useEnvironment({.pluralRules = std::make_shared<IcuPluralRules>()});
    const uint64_t phrase = FTReminderFormatPhraseOnly, remaining = FTReminderFormatRemaining,
                   left = FTReminderFormatLeft;
    struct Case {
        const char* code;
        int32_t displayed;
        uint64_t format;
        const char* expected;
    } cases[] = {
        {"ru", 7322, phrase, "2 часа 2 минуты 2 секунды"},
        {"ru", 21, phrase, "21 секунда"},
        {"ru", 270, phrase, "4 минуты 30 секунд"},
        {"ru", 3605, phrase, "1 час 0 минут 5 секунд"},
        {"ru", 11 * 60 + 22, phrase, "11 минут 22 секунды"},
        {"ru", 61, remaining, "Осталось: 1 минута 1 секунда."},
        {"ru", -125, phrase, "После окончания таймера прошло: 2 минуты 5 секунд."},
        {"uk", 22, phrase, "22 секунди"},
        {"be", 3600 * 25, phrase, "25 гадзін"},
        {"pl", 1425, phrase, "23 minuty 45 sekund"},
        {"pl", 7322, remaining, "Pozostało: 2 godziny 2 minuty 2 sekundy."},
        {"pl", 12 * 60 + 22, phrase, "12 minut 22 sekundy"},
        {"cs", -120, phrase, "Od konce časovače uplynulo: 2 minuty."},
        {"cs", 3 * 3600, remaining, "Zbývající čas: 3 hodiny."},
        {"sk", 5 * 60 + 2, phrase, "5 minút 2 sekundy"},
        {"sl", 2 * 3600 + 3 * 60, phrase, "2 uri 3 minute"},
        {"hr", 21 * 60 + 3, phrase, "21 minuta 3 sekunde"},
        {"lt", 21 * 60 + 11, phrase, "21 minutė 11 sekundžių"},
        {"ar", 7322, phrase, "ساعتان ودقيقتان وثانيتان"},
        {"ar", 3 * 60 + 11, phrase, "3 دقائق و11 ثانية"},
        {"ar", -61, phrase, "انتهى المؤقت. الوقت الإضافي: دقيقة واحدة وثانية واحدة."},
        {"he", 61, left, "עוד דקה ושנייה."},
        {"he", 2 * 60 + 5, phrase, "שתי דקות ו־5 שניות"},
        {"ro", 300, phrase, "5 minute"},
        {"ro", 20 * 60 + 19, phrase, "20 de minute 19 secunde"},
        {"ro", 61, phrase, "1 minut 1 secundă"},
        {"sw", 7322, phrase, "saa 2 na dakika 2 na sekunde 2"},
        {"ga", 3 * 3600 + 2, phrase, "3 huaire an chloig 0 nóiméad 2 shoicind"},
        {"cy", 2 * 60, phrase, "2 funud"},
        {"mt", 2 * 3600 + 12 * 60, phrase, "sagħtejn u 12 minuta"},
        {"pt-BR", 61, phrase, "1 minuto 1 segundo"},
        {"nl", 3601, phrase, "1 uur 0 minuten 1 seconde"},
        {"hu", -120, phrase, "Az időzítő lejárt, azóta eltelt 2 perc."},
        {"el", 60, remaining, "Χρόνος που απομένει: 1 λεπτό."},
        // The languages whose tables are fixed keep the plural word after one minute.
        {"en", 61, phrase, "1 minute 1 seconds"},
        {"es", 61, phrase, "1 minuto 1 segundos"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(say(QString::fromUtf8(c.code), c.displayed, c.format), QString::fromUtf8(c.expected))
            << c.code << " " << c.displayed;
}

}  // namespace
