/*
 * Tests how the reminder provider picks a voice language for a requested code. It matches the code
 * against installed codes by dropping subtags, falls back to English when a language has no voice
 * or no time phrases, and applies per-language voice overrides. Language names for the reminder
 * language come from a display-name service swapped into the test environment: first one that
 * echoes its inputs, then the locale data. A last test fixes the order of delegate callbacks that
 * the fake speech platform reports.
 */
#include <gtest/gtest.h>

#include "voice/FTReminderProvider.h"
#include "tests/support/FakeSpeechPlatform.h"
#include "platform/linux/IcuLanguageDisplayNames.h"
#include "platform/api/LanguageDisplayNames.h"
#include "tests/support/ReminderTestSupport.h"
#include "voice/VoiceLanguageNames.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// An installed code is returned as it is; otherwise the code is cut back to the language alone,
// except that Chinese keeps its script subtag. A trailing dash is dropped, and an empty code stays
// empty.
TEST(VoiceChoice, BestMatchOf) {
    const QSet<QString> installed = {"en-US", "fr-FR", "zh-Hant-HK"};
    struct Case {
        const char* code;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"en-US", "en-US"},            // installed as it is
        {"zh-Hant-HK", "zh-Hant-HK"},  // installed as it is
        {"en-AU", "en"},
        {"fr", "fr"},
        {"sr-Latn-RS", "sr"},
        {"ab-", "ab"},
        {"zh-Hant-TW", "zh-Hant"},
        {"zh-Hans-CN", "zh-Hans"},
        {"zh-TW", "zh-TW"},
        {"zh", "zh"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FTReminderProvider::bestMatchOf(c.code, installed), QString::fromUtf8(c.expected)) << c.code;
    // With nothing installed, Hong Kong Chinese keeps its region rather than its script, so the
    // result for the same code depends on the installed set.
    EXPECT_EQ(FTReminderProvider::bestMatchOf("zh-Hant-HK", {}), "zh-HK");
}

struct VoiceFixture : ::testing::Test {
    // The second French voice gives the override tests an installed alternative, and the Hawaiian
    // voice is a language that has a voice but no phrases.
    FakeSpeechPlatform platform{[] {
        auto voices = FakeSpeechPlatform::typicalVoices();
        voices << SpeechVoice{"fr-FR", "fake/fr-FR-2", "French, second voice"}
               << SpeechVoice{"haw-US", "fake/haw", "Hawaiian"};  // a language without time phrases
        return voices;
    }()};
    // A missing voice is turned into the string "(none)" so that every case compares as text.
    QString safeLanguage(const QString& code, const QVariantMap& overrides = {}) {
        auto voice = FTReminderProvider::safeVoiceForLanguageCode(code, overrides, platform);
        return voice ? voice->identifier : QStringLiteral("(none)");
    }
};

// Each miss falls back to the US English voice: an unknown code, an empty code, a language without
// phrases, and one without any voice.
TEST_F(VoiceFixture, SafeVoiceServesALanguageWithPhrases) {
    struct Case {
        const char* code;
        const char* voice;
    } cases[] = {
        {"fr-CA", "fake/fr-FR"},     {"de", "fake/de-DE"},       {"en-GB", "fake/en-GB"},
        {"zh-Hans", "fake/zh-CN"},   {"zh-Hans-CN", "fake/zh-CN"}, {"zh-Hant-HK", "fake/zh-HK"},
        {"xx", "fake/en-US"},        {"", "fake/en-US"},         {"haw", "fake/en-US"},  // voice without phrases
        {"ru-RU", "fake/en-US"},     // no voice at all
    };
    for (const Case& c : cases) EXPECT_EQ(safeLanguage(c.code), QString::fromUtf8(c.voice)) << c.code;
}

// An override counts only while its voice identifier is installed; an empty or uninstalled
// identifier leaves the default voice of that language.
TEST_F(VoiceFixture, OverridesReplaceTheVoiceWhileInstalled) {
    EXPECT_EQ(safeLanguage("fr", {{"fr-FR", "fake/fr-FR-2"}}), "fake/fr-FR-2");
    EXPECT_EQ(safeLanguage("fr", {{"fr-FR", "gone/voice"}}), "fake/fr-FR");
    EXPECT_EQ(safeLanguage("fr", {{"fr-FR", ""}}), "fake/fr-FR");
    EXPECT_EQ(safeLanguage("fr", {{"de-DE", "fake/fr-FR-2"}}), "fake/fr-FR");  // another language's choice
    // The override is keyed by the safe voice's language, so it follows the fallback.
    EXPECT_EQ(safeLanguage("ru", {{"en-US", "fake/en-GB"}}), "fake/en-GB");
}

// With English gone there is no fallback, and an override that names the installed but phrase-less
// voice does not bring it back.
TEST_F(VoiceFixture, NoVoiceWhenNotEvenEnglishIsInstalled) {
    platform.setVoices({SpeechVoice{"haw-US", "fake/haw", "Hawaiian"}});
    EXPECT_EQ(safeLanguage("haw"), "(none)");
    EXPECT_EQ(safeLanguage("fr", {{"haw-US", "fake/haw"}}), "(none)");
}

// Names as "<code> in <language>", to see which codes were asked for in which language.
class EchoLanguageNames final : public LanguageDisplayNames {
public:
    // "xx" has no name here, so the callers must fall back to the code itself.
    QString displayName(const QString& code, const QString& displayLanguage) const override {
        return code == QLatin1String("xx") ? QString() : code + QStringLiteral(" in ") + displayLanguage;
    }
};

// SetUp makes German the interface language, so every echoed name ends in " in de", which shows
// the language the name was asked in.
struct LanguageNameFixture : VoiceFixture, ReminderSettings {
    void SetUp() override {
        useEnvironment({.languageDisplayNames = std::make_shared<EchoLanguageNames>()});
        defaults->setDevModeInterfaceLanguage(QStringLiteral("de"));
    }
};

TEST_F(LanguageNameFixture, NamesOfTheReminderLanguage) {
    // Nothing chosen: the language of the voice for the interface language.
    EXPECT_EQ(userPreferredVoiceLanguageName(*defaults, platform), "de-DE in de");
    EXPECT_EQ(localizedVoiceLanguageName(*defaults, platform), "de-DE in de");

    // A chosen language is named as chosen; the voice's language may differ from it.
    defaults->setUserPreferredVoiceLanguage(QStringLiteral("ru"));
    EXPECT_EQ(userPreferredVoiceLanguageName(*defaults, platform), "ru in de");
    // Russian has no voice, so the voice's language is the English fallback, while the chosen name
    // stays "ru".
    EXPECT_EQ(localizedVoiceLanguageName(*defaults, platform), "en-US in de");

    // The voice chosen for a language decides whose language is named.
    defaults->setUserPreferredVoiceLanguage(QString());
    // An override that maps the German slot to an English voice makes both names report that
    // voice's language.
    defaults->setReminderVoiceOverrides({{"de-DE", "fake/en-GB"}});
    EXPECT_EQ(localizedVoiceLanguageName(*defaults, platform), "en-GB in de");
    EXPECT_EQ(userPreferredVoiceLanguageName(*defaults, platform), "en-GB in de");

    // No known name: the code itself.
    defaults->setUserPreferredVoiceLanguage(QStringLiteral("xx"));
    EXPECT_EQ(userPreferredVoiceLanguageName(*defaults, platform), "xx");
    // With no display-name service in the environment, any code is named by the code itself.
    useEnvironment({});
    defaults->setUserPreferredVoiceLanguage(QStringLiteral("fr-CA"));
    EXPECT_EQ(userPreferredVoiceLanguageName(*defaults, platform), "fr-CA");
}

TEST_F(LanguageNameFixture, NamesFromTheLocaleData) {
    useEnvironment({.languageDisplayNames = std::make_shared<IcuLanguageDisplayNames>()});
    defaults->setDevModeInterfaceLanguage(QStringLiteral("en"));
    defaults->setUserPreferredVoiceLanguage(QStringLiteral("zh-Hant-HK"));
    // The locale data names the code in the interface language: English here, then French for
    // German below.
    EXPECT_EQ(localizedVoiceLanguageName(*defaults, platform), "Chinese (Hong Kong SAR China)");
    defaults->setDevModeInterfaceLanguage(QStringLiteral("fr"));
    defaults->setUserPreferredVoiceLanguage(QStringLiteral("de"));
    EXPECT_EQ(userPreferredVoiceLanguageName(*defaults, platform), "allemand");
}

TEST(FakeSpeechPlatform, ReportsEachUtteranceOnceAsStartedThenFinishedOrCancelled) {
    struct Recorder final : SpeechSynthesizerDelegate {
        QStringList calls;
        void didStartSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>& u) override {
            calls << "start " + u->text;
        }
        void didFinishSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>& u) override {
            calls << "finish " + u->text;
        }
        void didCancelSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>& u) override {
            calls << "cancel " + u->text;
        }
    };
    FakeSpeechPlatform platform;
    auto recorder = std::make_shared<Recorder>();
    // The cast reaches the fake's controls, finishSpeaking and the counters, which the platform
    // interface does not expose.
    auto synthesizer = std::static_pointer_cast<FakeSpeechSynthesizer>(platform.makeSynthesizer());
    synthesizer->setDelegate(recorder);
    auto say = [&](const char* text) {
        auto utterance = std::make_shared<SpeechUtterance>();
        utterance->text = text;
        synthesizer->speakUtterance(utterance);
    };
    say("a");
    synthesizer->finishSpeaking();
    say("b");
    say("c");  // cuts "b" off
    EXPECT_TRUE(synthesizer->isSpeaking());
    synthesizer->stopSpeakingImmediately();
    // A stop with nothing speaking adds no callback but is still counted, which gives the stop
    // count of 2 below.
    synthesizer->stopSpeakingImmediately();  // nothing left to cancel
    // Finishing while idle reports nothing, so "c" ends only as cancelled.
    synthesizer->finishSpeaking();
    EXPECT_FALSE(synthesizer->isSpeaking());
    EXPECT_EQ(recorder->calls, (QStringList{"start a", "finish a", "start b", "cancel b", "start c", "cancel c"}));
    // Cut-off utterances are still recorded as spoken.
    EXPECT_EQ(synthesizer->spokenUtterances().size(), 3u);
    EXPECT_EQ(synthesizer->stopCount(), 2);
    EXPECT_EQ(platform.synthesizers().size(), 1u);
}

}  // namespace
