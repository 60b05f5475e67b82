// The espeak-ng voices and synthesis, without a sound server: voice tags, voice lookup by
// language, rates and the synthesizer's reports over an output that plays silently.

#include <gtest/gtest.h>

#include <QSet>

#include "platform/linux/EspeakSpeechPlatform.h"
#include "platform/linux/EspeakVoiceLanguages.h"
#include "platform/linux/PulseAudioOutput.h"
#include "tests/support/SpeechTestSupport.h"

namespace tarnwick {
namespace {

using testing::RecordingDelegate;
using Kind = RecordingDelegate::Kind;

// Duration in seconds of a sample buffer at rate samples per second. For example, 22050 samples at
// 22050 Hz give 1.0.
double seconds(const std::vector<int16_t>& samples, int rate) { return double(samples.size()) / rate; }

// ---- Tags of espeak-ng voices ----------------------------------------------------------------

TEST(EspeakVoiceTagTest, EspeakLanguagesBecomeTagsWithTheirRegion) {
    // One case: the voice identifier, the espeak-ng language of that voice, and the tag expected
    // from the two. The tag does not follow the identifier alone: gmw/en with en-gb gives en-GB,
    // and sit/yue-Latn-jyutping with yue gives zh-HK.
    struct Row {
        const char* identifier;
        const char* espeakLanguage;
        const char* tag;
    };
    const Row rows[] = {
        {"gmw/en-US", "en-us", "en-US"},
        {"gmw/en", "en-gb", "en-GB"},
        {"gmw/en-GB-x-rp", "en-gb-x-rp", "en-GB-x-rp"},
        {"gmw/en-GB-scotland", "en-gb-scotland", "en-GB-scotland"},
        {"gmw/en-US-nyc", "en-us-nyc", "en-US-x-nyc"},
        {"gmw/en-029", "en-029", "en-029"},
        {"roa/fr", "fr-fr", "fr-FR"},
        {"roa/fr-BE", "fr-be", "fr-BE"},
        {"gmw/de", "de", "de-DE"},
        {"roa/pt", "pt", "pt-PT"},
        {"roa/pt-BR", "pt-br", "pt-BR"},
        {"roa/es-419", "es-419", "es-419"},
        {"sit/cmn", "cmn", "zh-CN"},
        {"sit/cmn-Latn-pinyin", "cmn-latn-pinyin", "zh-CN"},
        {"sit/yue", "yue", "zh-HK"},
        {"sit/yue-Latn-jyutping", "yue", "zh-HK"},
        {"gmq/nb", "nb", "nb-NO"},
        {"ira/fa-Latn", "fa-latn", "fa-Latn-IR"},
        {"sem/ar", "ar", "ar-001"},
        {"sem/he", "he", "he-IL"},
        {"iro/chr", "chr-US-Qaaa-x-west", "chr-US"},
        {"aav/vi-VN-x-central", "vi-vn-x-central", "vi-VN-x-central"},
        {"art/eo", "eo", "eo"},
    };
    // Streaming the identifier names the failing row, since the loop runs every case even after
    // one fails.
    for (const Row& row : rows)
        EXPECT_EQ(languageTagForEspeakVoice(row.identifier, row.espeakLanguage), row.tag) << row.identifier;
}

// The tag is rebuilt with hyphens and per-subtag case (language lower, script title case, region
// upper). The old code iw becomes he, and an empty tag stays empty.
TEST(EspeakVoiceTagTest, CanonicalTagFixesCaseAndSeparators) {
    EXPECT_EQ(canonicalLanguageTag("en_us"), "en-US");
    EXPECT_EQ(canonicalLanguageTag("ZH-hans-cn"), "zh-Hans-CN");
    EXPECT_EQ(canonicalLanguageTag("iw"), "he");
    EXPECT_EQ(canonicalLanguageTag(""), "");
}

// ---- The installed voices --------------------------------------------------------------------

class EspeakVoicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the tests that dereference voiceWithLanguage from running when
        // no voice data could be loaded.
        if (!platform_.isAvailable()) GTEST_SKIP() << "espeak-ng could not start here (no voice data)";
    }
    // The output is created with connect false, so no sound server is needed; these tests only
    // look at voices and at the samples synthesize returns.
    EspeakSpeechPlatform platform_{PulseAudioOutput::create({.server = {}, .sink = {}, .connect = false})};
};

TEST_F(EspeakVoicesTest, EveryVoiceHasACanonicalTagAUniqueIdentifierAndAName) {
    const QList<SpeechVoice> voices = platform_.speechVoices();
    // ASSERT stops here, so a short or empty list cannot pass the loop below without checking
    // anything.
    ASSERT_GT(voices.size(), 100);
    QSet<QString> identifiers;
    for (const SpeechVoice& voice : voices) {
        EXPECT_FALSE(voice.name.isEmpty()) << voice.identifier.toStdString();
        EXPECT_EQ(voice.name, voice.name.trimmed()) << voice.identifier.toStdString();
        EXPECT_EQ(canonicalLanguageTag(voice.language), voice.language) << voice.identifier.toStdString();
        // Each identifier is checked before it is inserted, so a second voice with the same
        // identifier fails and names it.
        EXPECT_FALSE(identifiers.contains(voice.identifier)) << voice.identifier.toStdString();
        identifiers.insert(voice.identifier);
        // Looking a voice up by its own identifier must return an equal voice. An unknown
        // identifier, as in the last check, must give nullopt.
        EXPECT_EQ(platform_.voiceWithIdentifier(voice.identifier), voice);
    }
    EXPECT_EQ(platform_.voiceWithIdentifier("no/such-voice"), std::nullopt);
}

TEST_F(EspeakVoicesTest, LanguageCodesFindTheirVoice) {
    struct Row {
        const char* code;
        const char* language;    // of the voice found, empty for none
        const char* identifier;  // of the voice found, or empty to skip the check
    };
    // A bare or unsupported region picks a default voice: en-AU finds the en-GB voice gmw/en,
    // en-CA finds en-US, and bare pt finds pt-BR rather than pt-PT. Script subtags pick a region:
    // zh-Hant finds zh-TW, and Chinese finds the pinyin variant rather than sit/cmn.
    const Row rows[] = {
        {"en-US", "en-US", "gmw/en-US"},
        {"en", "en-US", "gmw/en-US"},
        {"en_us", "en-US", "gmw/en-US"},
        {"en-GB", "en-GB", "gmw/en"},
        {"en-AU", "en-GB", "gmw/en"},
        {"en-CA", "en-US", "gmw/en-US"},
        {"fr", "fr-FR", "roa/fr"},
        {"fr-CA", "fr-FR", "roa/fr"},
        {"fr-BE", "fr-BE", ""},
        {"de", "de-DE", "gmw/de"},
        {"pt", "pt-BR", "roa/pt-BR"},
        {"pt-PT", "pt-PT", "roa/pt"},
        {"es", "es-ES", "roa/es"},
        {"es-MX", "es-419", "roa/es-419"},
        {"zh", "zh-CN", "sit/cmn-Latn-pinyin"},
        {"zh-Hans", "zh-CN", "sit/cmn-Latn-pinyin"},
        {"zh-CN", "zh-CN", "sit/cmn-Latn-pinyin"},
        {"zh-Hant", "zh-TW", ""},
        {"zh-TW", "zh-TW", ""},
        {"zh-Hant-HK", "zh-HK", "sit/yue"},
        {"zh-HK", "zh-HK", "sit/yue"},
        {"yue", "zh-HK", "sit/yue"},
        {"no", "nb-NO", "gmq/nb"},
        {"nb", "nb-NO", "gmq/nb"},
        {"iw", "he-IL", "sem/he"},
        {"ja", "ja-JP", "jpx/ja"},
        {"vi", "vi-VN", "aav/vi"},
        {"ar", "ar-001", "sem/ar"},
        {"sr-Latn", "sr-RS", "zls/sr"},
        {"eo", "eo", "art/eo"},
        // No voice speaks these.
        {"zu", "", ""},
        {"jw", "", ""},
        {"tl", "", ""},
        {"xx-YY", "", ""},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        const auto voice = platform_.voiceWithLanguage(row.code);
        // An empty expected language means no voice may be found; the message shows the language
        // of any voice that was wrongly returned.
        if (QString(row.language).isEmpty()) {
            EXPECT_EQ(voice, std::nullopt) << row.code << " → " << (voice ? voice->language.toStdString() : "");
            continue;
        }
        ASSERT_TRUE(voice.has_value()) << row.code;
        EXPECT_EQ(voice->language, row.language) << row.code;
        // Rows such as fr-BE and zh-TW leave the identifier empty, so only the language of the
        // voice found is checked.
        if (QString(row.identifier).size() > 0) {
            EXPECT_EQ(voice->identifier, row.identifier) << row.code;
        }
    }
}

// Each voice must load under its identifier: a voice that failed to load would be replaced
// by the en-US voice, with a line on stderr naming it.
TEST_F(EspeakVoicesTest, EveryVoiceLoadsUnderItsIdentifier) {
    SpeechUtterance utterance;
    utterance.text = QStringLiteral("12 34");
    // stderr is captured across every synthesis and restored before it is read, so the captured
    // text holds only what synthesize wrote.
    testing::StderrCapture stderrCapture;
    for (const SpeechVoice& voice : platform_.speechVoices()) {
        utterance.voice = voice;
        // Every voice must produce some samples for the short text; the failure message names the
        // voice.
        EXPECT_FALSE(platform_.synthesize(utterance).empty()) << voice.identifier.toStdString();
    }
    stderrCapture.restore();
    EXPECT_FALSE(stderrCapture.text().contains("has no voice")) << stderrCapture.text().toStdString();
}

// espeak-ng varies its output slightly from one run to the next, so voices are told apart by
// length: the test sentence is much longer in English than in French.
TEST_F(EspeakVoicesTest, AnUtteranceWithoutAnInstalledVoiceUsesItsLanguageElseEnglish) {
    // The sample count is the measure, since only length, not content, separates the voices
    // reliably.
    auto lengthWith = [this](SpeechVoice voice) {
        SpeechUtterance utterance;
        utterance.text = QStringLiteral("Bonjour 42");
        utterance.voice = std::move(voice);
        return double(platform_.synthesize(utterance).size());
    };
    const double french = lengthWith(*platform_.voiceWithLanguage("fr-FR"));
    const double english = lengthWith(*platform_.voiceWithLanguage("en-US"));
    // The English reading must be more than 10% longer than the French one. Otherwise the 2%
    // windows below could not tell the two voices apart.
    ASSERT_GT(english, french * 1.1);
    // A voice with language fr but an identifier no installed voice has must sound like the French
    // voice, within 2% of its length.
    EXPECT_NEAR(lengthWith(SpeechVoice{"fr", "gone/voice", "Gone"}), french, french * 0.02);
    // Both an empty voice and one with the unknown language xx must come out like the en-US voice.
    EXPECT_NEAR(lengthWith(SpeechVoice{}), english, english * 0.02);
    EXPECT_NEAR(lengthWith(SpeechVoice{"xx", "", ""}), english, english * 0.02);
}

// ---- Rates -----------------------------------------------------------------------------------

TEST(EspeakRateTest, RateScaleMapsToWordsPerMinuteAroundTheNormal175) {
    // The scale is anchored at 0 → 80, 0.5 → 175 and 1 → 450 words per minute. Rates outside 0…1
    // clamp to the ends, and NaN gives the normal 175.
    EXPECT_EQ(EspeakSpeechPlatform::wordsPerMinuteForRate(0.0f), 80);
    EXPECT_EQ(EspeakSpeechPlatform::wordsPerMinuteForRate(0.5f), 175);
    EXPECT_EQ(EspeakSpeechPlatform::wordsPerMinuteForRate(1.0f), 450);
    EXPECT_EQ(EspeakSpeechPlatform::wordsPerMinuteForRate(-3.0f), 80);
    EXPECT_EQ(EspeakSpeechPlatform::wordsPerMinuteForRate(7.0f), 450);
    EXPECT_EQ(EspeakSpeechPlatform::wordsPerMinuteForRate(std::nanf("")), 175);
    // Across 101 steps of 0.01 the mapping must strictly increase, so no two neighbouring rates
    // round to the same integer rate.
    for (int i = 1; i <= 100; ++i)
        EXPECT_GT(EspeakSpeechPlatform::wordsPerMinuteForRate(i / 100.0f),
                  EspeakSpeechPlatform::wordsPerMinuteForRate((i - 1) / 100.0f)) << i;
}

// The rates the voice model uses (0.3 … 0.75 in steps of 0.05) must each sound different: every
// step makes the same sentence clearly shorter.
TEST_F(EspeakVoicesTest, EachRateStepShortensTheSameSentence) {
    SpeechUtterance utterance;
    utterance.text = QStringLiteral("Tea: 4 minutes 30 seconds remaining. Time is up.");
    utterance.voice = *platform_.voiceWithLanguage("en-US");
    // previous starts at 0, but step 0 only records its length; comparisons begin at step 1.
    double previous = 0;
    for (int step = 0; step <= 9; ++step) {
        // Each rate is computed from the step rather than by adding 0.05 repeatedly, so float
        // error does not accumulate over the ten steps: 0.3, 0.35, …, 0.75.
        utterance.rate = 0.3f + 0.05f * float(step);
        const double length = seconds(platform_.synthesize(utterance), platform_.sampleRate());
        if (step > 0) {
            // Each step must cut the duration by more than 4%. For example, 4.0 s at one rate must
            // be under 3.84 s at the next.
            EXPECT_LT(length, previous * 0.96) << "rate " << utterance.rate;
        }
        previous = length;
    }
}

// ---- Synthesizers over an output without a server --------------------------------------------

class SilentSynthesizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform_.isAvailable()) GTEST_SKIP() << "espeak-ng could not start here (no voice data)";
        // This runs only after the availability check, so the en-US lookup has data to find.
        english_ = *platform_.voiceWithLanguage("en-US");
        synthesizer_ = platform_.makeSynthesizer();
        // The fixture's shared_ptr keeps the delegate alive for the whole test. setDelegate also
        // accepts a weak_ptr, as the chaining test shows.
        synthesizer_->setDelegate(delegate_);
    }
    double lengthOf(const std::shared_ptr<const SpeechUtterance>& u) {
        // Synthesizes the utterance separately to get the expected playing time, without going
        // through the synthesizer or its delegate.
        return seconds(platform_.synthesize(*u), platform_.sampleRate());
    }

    EspeakSpeechPlatform platform_{PulseAudioOutput::create({.server = {}, .sink = {}, .connect = false})};
    SpeechVoice english_;
    std::shared_ptr<SpeechSynthesizer> synthesizer_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

TEST_F(SilentSynthesizerTest, AnUtteranceStartsAndFinishesAfterItsDuration) {
    auto utterance = testing::makeUtterance("Five minutes remaining.", english_);
    const double length = lengthOf(utterance);
    // The clock is read just before speaking, so the measured time includes any delay in starting.
    const auto spoken = testing::SteadyClock::now();
    synthesizer_->speakUtterance(utterance);
    EXPECT_TRUE(synthesizer_->isSpeaking());
    // Waits up to the utterance's length plus 5 s for it to end.
    ASSERT_TRUE(delegate_->waitForEnd(utterance.get(), length + 5));
    EXPECT_EQ(delegate_->kindsFor(utterance.get()), (std::vector<Kind>{Kind::Start, Kind::Finish}));
    const double took = testing::secondsBetween(spoken, *delegate_->timeOf(utterance.get(), Kind::Finish));
    // The tolerance is 0.1 s plus 10% of the length. For example, a 2 s utterance may finish
    // between 1.7 and 2.3 s after it was spoken.
    EXPECT_NEAR(took, length, 0.1 + 0.1 * length);
    EXPECT_FALSE(synthesizer_->isSpeaking());
}

TEST_F(SilentSynthesizerTest, StopCancelsAtOnceAndNothingFinishesLater) {
    auto utterance = testing::makeUtterance("This sentence is long enough to be stopped halfway through it.", english_);
    synthesizer_->speakUtterance(utterance);
    // Waiting for Start first ensures the cancel happens mid-utterance, so the expected events are
    // Start then Cancel.
    ASSERT_TRUE(delegate_->waitFor(utterance.get(), Kind::Start, 5));
    synthesizer_->stopSpeakingImmediately();
    ASSERT_TRUE(delegate_->waitForEnd(utterance.get(), 1));
    EXPECT_FALSE(synthesizer_->isSpeaking());
    // Sleeps for the full utterance length, so a Finish delivered late would appear in kindsFor
    // before the final check.
    std::this_thread::sleep_for(std::chrono::duration<double>(lengthOf(utterance)));
    EXPECT_EQ(delegate_->kindsFor(utterance.get()), (std::vector<Kind>{Kind::Start, Kind::Cancel}));
}

TEST_F(SilentSynthesizerTest, ANewUtteranceCancelsTheOneSpeaking) {
    auto first = testing::makeUtterance("The first sentence is the longer one of the two.", english_);
    auto second = testing::makeUtterance("Second.", english_);
    synthesizer_->speakUtterance(first);
    // The second utterance is spoken right after the first, while the first is still speaking.
    synthesizer_->speakUtterance(second);
    ASSERT_TRUE(delegate_->waitForEnd(second.get(), 10));
    EXPECT_EQ(delegate_->kindsFor(first.get()), (std::vector<Kind>{Kind::Start, Kind::Cancel}));
    EXPECT_EQ(delegate_->kindsFor(second.get()), (std::vector<Kind>{Kind::Start, Kind::Finish}));
    // The first utterance's Cancel must be recorded before the second's Start.
    EXPECT_LT(*delegate_->timeOf(first.get(), Kind::Cancel), *delegate_->timeOf(second.get(), Kind::Start));
}

TEST_F(SilentSynthesizerTest, StopWithNothingSpeakingReportsNothing) {
    // Stopping with nothing speaking comes first. The total of exactly two events at the end shows
    // that this stop reported nothing.
    synthesizer_->stopSpeakingImmediately();
    auto utterance = testing::makeUtterance("", english_);
    synthesizer_->speakUtterance(utterance);
    ASSERT_TRUE(delegate_->waitForEnd(utterance.get(), 5));
    // An empty text still starts and finishes, exactly once each.
    EXPECT_EQ(delegate_->kindsFor(utterance.get()), (std::vector<Kind>{Kind::Start, Kind::Finish}));
    EXPECT_EQ(delegate_->events().size(), 2u);
}

// A delegate may speak again from inside its callback (on the speech queue).
TEST_F(SilentSynthesizerTest, SpeakingFromAFinishCallbackWorks) {
    // Records each event through the base class, then speaks the next utterance at most once;
    // std::exchange clears next, so a second Finish chains nothing.
    struct Chaining : RecordingDelegate {
        std::shared_ptr<SpeechSynthesizer> synthesizer;
        std::shared_ptr<const SpeechUtterance> next;
        void didFinishSpeechUtterance(SpeechSynthesizer& s, const std::shared_ptr<const SpeechUtterance>& u) override {
            RecordingDelegate::didFinishSpeechUtterance(s, u);
            if (next) synthesizer->speakUtterance(std::exchange(next, nullptr));
        }
    };
    auto chaining = std::make_shared<Chaining>();
    chaining->synthesizer = synthesizer_;
    auto first = testing::makeUtterance("One.", english_);
    chaining->next = testing::makeUtterance("Two.", english_);
    // A raw pointer to the second utterance is kept, because next is emptied when it is chained.
    const SpeechUtterance* second = chaining->next.get();
    synthesizer_->setDelegate(chaining);
    synthesizer_->speakUtterance(first);
    ASSERT_TRUE(chaining->waitForEnd(second, 10));
    EXPECT_EQ(chaining->kindsFor(first.get()), (std::vector<Kind>{Kind::Start, Kind::Finish}));
    EXPECT_EQ(chaining->kindsFor(second), (std::vector<Kind>{Kind::Start, Kind::Finish}));
    // Hands the synthesizer an empty weak_ptr in place of chaining before the test ends.
    synthesizer_->setDelegate(std::weak_ptr<SpeechSynthesizerDelegate>());
}

}  // namespace
}  // namespace tarnwick
