// Speech and sounds through a real PulseAudio daemon: each test plays on a null sink of its own
// and captures that sink's monitor. Skipped when no sound server is reachable; run the tests
// under scripts/with-test-sound-server.sh to get one.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/linux/EspeakSpeechPlatform.h"
#include "platform/linux/PulseAudioOutput.h"
#include "platform/linux/SoundPlayer.h"
#include "tests/support/SpeechTestSupport.h"

namespace tarnwick {
namespace {

using testing::MonitorCapture;
using testing::RecordingDelegate;
using testing::Span;
using testing::SteadyClock;
using testing::secondsBetween;
using Kind = RecordingDelegate::Kind;

// Samples per second of the monitor capture; it turns captured sample counts into seconds.
constexpr int kRate = MonitorCapture::kRate;
// Long enough that its synthesis lasts over 3.5 s, which the stop test asserts.
const char* const kLongEnglish =
    "Tea: four minutes and thirty seconds remaining, and then some more words.";

// The properties of the server's playback streams on one sink, one map per stream.
std::vector<std::map<std::string, std::string>> sinkInputsOn(const testing::PrivateSink& sink) {
    // Runs pactl twice. The short sink list gives the index of the test's sink, matched by name in
    // the second tab-separated column. The sink-input listing is split into blank-line-separated
    // blocks, and only blocks naming that index are kept. The result is empty if either command
    // fails.
    std::vector<std::map<std::string, std::string>> result;
    const auto sinks = testing::runCommand(sink.pactl() + " list short sinks");
    const auto inputs = testing::runCommand(sink.pactl() + " list sink-inputs");
    if (!sinks || !inputs) return result;
    QString sinkIndex;
    for (const QString& line : QString::fromStdString(*sinks).split('\n'))
        if (line.section('\t', 1, 1) == QString::fromStdString(sink.name())) sinkIndex = line.section('\t', 0, 0);
    // Matches lines of the form key = "value", where the key is word characters and dots; static
    // so it is compiled once.
    static const QRegularExpression property(QStringLiteral(R"(^\s*([\w.]+) = \"(.*)\"$)"));
    for (const QString& block : QString::fromStdString(*inputs).split(QStringLiteral("\n\n"))) {
        std::map<std::string, std::string> properties;
        bool onSink = false;
        for (const QString& line : block.split('\n')) {
            // Properties of every block are parsed, but a block is kept only if one of its lines
            // names this sink.
            if (line.trimmed() == QStringLiteral("Sink: ") + sinkIndex) onSink = true;
            const auto match = property.match(line);
            if (match.hasMatch()) properties[match.captured(1).toStdString()] = match.captured(2).toStdString();
        }
        if (onSink) result.push_back(properties);
    }
    return result;
}

class SoundServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body as well.
        if (!testing::soundServerReachable())
            GTEST_SKIP() << "no sound server reachable; run under scripts/with-test-sound-server.sh";
        // Order matters: the sink must exist before the output connects to it, and the speech
        // platform is built on that output.
        sink_ = std::make_unique<testing::PrivateSink>();
        ASSERT_TRUE(sink_->loaded()) << "cannot load a null sink on the sound server";
        output_ = PulseAudioOutput::create({.server = {}, .sink = QString::fromStdString(sink_->name()), .connect = true});
        ASSERT_TRUE(output_->waitForConnection());
        platform_ = std::make_unique<EspeakSpeechPlatform>(output_);
        if (!platform_->isAvailable()) GTEST_SKIP() << "espeak-ng could not start here";
        // Dereferences the optional, relying on an en-US voice being present.
        english_ = *platform_->voiceWithLanguage("en-US");
    }

    // Every synthesizer reports to the one shared delegate; events are told apart by utterance
    // pointer.
    std::shared_ptr<SpeechSynthesizer> synthesizer() {
        auto s = platform_->makeSynthesizer();
        s->setDelegate(delegate_);
        return s;
    }

    // The sounding stretch of an utterance as synthesized, before volume.
    Span synthesizedSpan(const SpeechUtterance& utterance) {
        // The sounding stretch of the raw synthesis, at the platform's sample rate; it falls back
        // to an empty Span when nothing sounds.
        auto span = testing::soundingSpan(platform_->synthesize(utterance), platform_->sampleRate());
        EXPECT_TRUE(span.has_value());
        return span.value_or(Span{});
    }
    double synthesizedLength(const SpeechUtterance& utterance) {
        // Total synthesized length in seconds, silence included: sample count over the platform
        // rate.
        return double(platform_->synthesize(utterance).size()) / platform_->sampleRate();
    }

    // Speaks one utterance to its end; returns what the sink played meanwhile.
    std::vector<int16_t> hear(const std::shared_ptr<const SpeechUtterance>& utterance) {
        // The short-circuit starts the fixture's capture only on the first call; the mark limits
        // the result to this utterance.
        EXPECT_TRUE(captureStarted_ || (captureStarted_ = capture_.start(sink_->name())));
        const size_t mark = capture_.capturedSamples();
        auto s = synthesizer();
        s->speakUtterance(utterance);
        // Allows five seconds beyond the synthesized length for the end event.
        EXPECT_TRUE(delegate_->waitForEnd(utterance.get(), synthesizedLength(*utterance) + 5));
        // Gives the last played audio time to reach the monitor capture before reading it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return capture_.samplesSince(mark);
    }

    // Declared first, so destroyed last, after the output and platform that play into it.
    std::unique_ptr<testing::PrivateSink> sink_;  // first in, last out
    std::shared_ptr<PulseAudioOutput> output_;
    std::unique_ptr<EspeakSpeechPlatform> platform_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    SpeechVoice english_;
    MonitorCapture capture_;  // of the test's sink, started at the first hear()
    bool captureStarted_ = false;
};

TEST_F(SoundServerTest, AnUtteranceIsHeardForAsLongAsItsSynthesisLasts) {
    struct Row {
        const char* language;
        const char* text;
    };
    const Row rows[] = {
        {"en-US", "Quick Timer: 5 minutes remaining."},
        {"zh-CN", "快速计时器：还剩5分钟。"},
        {"fr-FR", "Il reste 3 minutes 20 secondes."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        auto utterance = testing::makeUtterance(row.text, *platform_->voiceWithLanguage(row.language));
        // The expected sounding length, measured on the synthesis before any volume is applied.
        const Span expected = synthesizedSpan(*utterance);
        const double length = synthesizedLength(*utterance);

        // One capture serves all rows; each row reads only the samples after its own mark.
        if (!captureStarted_) {
            ASSERT_TRUE(captureStarted_ = capture_.start(sink_->name()));
        }
        auto s = synthesizer();
        const size_t mark = capture_.capturedSamples();
        s->speakUtterance(utterance);
        ASSERT_TRUE(delegate_->waitForEnd(utterance.get(), length + 5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto heard = testing::soundingSpan(capture_.samplesSince(mark), kRate);

        ASSERT_TRUE(heard.has_value()) << "nothing was heard";
        // Tolerance is 0.1 s plus 10 %; for a 2.0 s expected span that is 0.3 s.
        EXPECT_NEAR(heard->length(), expected.length(), 0.1 + 0.1 * expected.length());
        EXPECT_LT(heard->start, 0.5) << "the audio came late";
        ASSERT_EQ(delegate_->kindsFor(utterance.get()), (std::vector<Kind>{Kind::Start, Kind::Finish}));
        // Finish comes when the audio has been played, not when it has been synthesized.
        const double startToFinish = secondsBetween(*delegate_->timeOf(utterance.get(), Kind::Start),
                                                    *delegate_->timeOf(utterance.get(), Kind::Finish));
        // Finish must come after at least 90 % of the synthesized length and within 0.6 s after
        // all of it.
        EXPECT_GT(startToFinish, 0.9 * length);
        EXPECT_LT(startToFinish, length + 0.6);
    }
}

TEST_F(SoundServerTest, AnImmediateStopCutsTheUtteranceOff) {
    auto utterance = testing::makeUtterance(kLongEnglish, english_);
    ASSERT_GT(synthesizedLength(*utterance), 3.5);
    // A capture of its own rather than the fixture's, stopped at the end to collect everything.
    MonitorCapture capture;
    ASSERT_TRUE(capture.start(sink_->name()));
    auto s = synthesizer();
    s->speakUtterance(utterance);
    ASSERT_TRUE(delegate_->waitFor(utterance.get(), Kind::Start, 5));
    // About 0.7 s of speech plays before the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto stopped = SteadyClock::now();
    s->stopSpeakingImmediately();
    ASSERT_TRUE(delegate_->waitForEnd(utterance.get(), 1));
    // The cancel event must follow the stop call within 0.2 s.
    EXPECT_LT(secondsBetween(stopped, *delegate_->timeOf(utterance.get(), Kind::Cancel)), 0.2);
    // Waits long enough that any sound continuing after the stop would be captured.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto heard = testing::soundingSpan(capture.stop(), kRate);
    ASSERT_TRUE(heard.has_value());
    EXPECT_GT(heard->length(), 0.3);
    // Roughly the 0.7 s that played before the stop; 1.3 s is the upper bound.
    EXPECT_LT(heard->length(), 1.3) << "the voice went on after the stop";
    // A stopped utterance reports Cancel and no Finish.
    EXPECT_EQ(delegate_->kindsFor(utterance.get()), (std::vector<Kind>{Kind::Start, Kind::Cancel}));
}

// Two synthesizers are two streams the user sees in the mixer, and they sound at once: the
// second starts while the first speaks, and neither cuts the other.
TEST_F(SoundServerTest, TwoSynthesizersSoundTogetherOnStreamsNamedForTheMixer) {
    auto first = testing::makeUtterance(kLongEnglish, english_);
    auto second = testing::makeUtterance("Second timer: one minute remaining.", english_);
    const double firstLength = synthesizedLength(*first);
    const double secondLength = synthesizedLength(*second);

    MonitorCapture capture;
    ASSERT_TRUE(capture.start(sink_->name()));
    auto one = synthesizer();
    auto two = synthesizer();
    one->speakUtterance(first);
    ASSERT_TRUE(delegate_->waitFor(first.get(), Kind::Start, 5));
    // The second utterance starts about 0.5 s into the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    two->speakUtterance(second);
    ASSERT_TRUE(delegate_->waitFor(second.get(), Kind::Start, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // Read while both utterances are sounding, so both streams should be listed on the sink.
    const auto streams = sinkInputsOn(*sink_);
    std::set<std::string> names;
    for (const auto& properties : streams) {
        // A missing property counts as an empty string, so it fails the comparisons below.
        names.insert(properties.count("media.name") ? properties.at("media.name") : "");
        EXPECT_EQ(properties.count("application.name") ? properties.at("application.name") : "", "Tarnwick");
        EXPECT_EQ(properties.count("media.role") ? properties.at("media.role") : "", "a11y");
    }
    // Two distinct names: each synthesizer has its own stream.
    EXPECT_EQ(names.size(), 2u);
    // rfind at position 0 returning 0 is a prefix test.
    for (const std::string& name : names) EXPECT_EQ(name.rfind("Tarnwick voice ", 0), 0u) << name;

    ASSERT_TRUE(delegate_->waitForEnd(first.get(), firstLength + 5));
    ASSERT_TRUE(delegate_->waitForEnd(second.get(), secondLength + 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto heard = testing::soundingSpan(capture.stop(), kRate);
    EXPECT_EQ(delegate_->kindsFor(first.get()), (std::vector<Kind>{Kind::Start, Kind::Finish}));
    EXPECT_EQ(delegate_->kindsFor(second.get()), (std::vector<Kind>{Kind::Start, Kind::Finish}));
    ASSERT_TRUE(heard.has_value());
    // If they took turns, the span would be about the sum of the two lengths. For example, with
    // 4.5 s and 2.0 s the limit is 5.0 s, while turns would give about 6.5 s.
    EXPECT_LT(heard->length(), std::max(firstLength, 0.5 + secondLength) + 0.5) << "they took turns";
    // The second started before the first finished.
    EXPECT_LT(*delegate_->timeOf(second.get(), Kind::Start), *delegate_->timeOf(first.get(), Kind::Finish));
}

TEST_F(SoundServerTest, AFasterRateIsHeardShorter) {
    const QString text = QStringLiteral("Tea: 4 minutes 30 seconds remaining.");
    // Rate 0.5 is the baseline; each faster row must come out below its share of it.
    const auto normal = testing::soundingSpan(hear(testing::makeUtterance(text, english_, 0.5f)), kRate);
    ASSERT_TRUE(normal.has_value());
    struct Row {
        float rate;
        double atMost;  // of the normal length
    };
    // Rate 0.55 must be under 95 % of the normal length, and rate 0.7 under 80 %.
    for (const Row& row : {Row{0.55f, 0.95}, Row{0.7f, 0.8}}) {
        const auto faster = testing::soundingSpan(hear(testing::makeUtterance(text, english_, row.rate)), kRate);
        ASSERT_TRUE(faster.has_value()) << row.rate;
        EXPECT_LT(faster->length(), normal->length() * row.atMost) << row.rate;
    }
}

TEST_F(SoundServerTest, HalfVolumeIsHalfAsLoudAndZeroIsSilent) {
    const QString text = QStringLiteral("Five minutes remaining.");
    // Passes 20 as soundingSpan's third argument. The RMS is taken over the sounding stretch only,
    // and nothing heard yields nullopt.
    auto loudness = [&](float volume) -> std::optional<double> {
        const auto samples = hear(testing::makeUtterance(text, english_, 0.5f, volume));
        const auto span = testing::soundingSpan(samples, kRate, 20);
        if (!span) return std::nullopt;
        return testing::rmsBetween(samples, kRate, span->start, span->end);
    };
    const auto full = loudness(1.0f);
    const auto half = loudness(0.5f);
    ASSERT_TRUE(full && half);
    // Half volume should give an RMS ratio of 0.5 ± 0.1.
    EXPECT_NEAR(*half / *full, 0.5, 0.1);
    EXPECT_EQ(loudness(0.0f), std::nullopt) << "volume 0 was heard";
}

TEST_F(SoundServerTest, TheRingIsHeardOnceAndTheTickLoopsUntilStopped) {
    QString error;
    // One stream opened with the Sound role; the sink listing below must show it as media.role
    // event.
    auto stream = output_->openStream("Tarnwick sounds", AudioStreamRole::Sound);
    auto ding = SoundPlayer::load(":/sounds/ding.wav", stream, &error);
    ASSERT_TRUE(ding) << error.toStdString();
    ASSERT_TRUE(captureStarted_ = capture_.start(sink_->name()));
    size_t mark = capture_.capturedSamples();
    ding->play();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Read 200 ms after play, while the ding's stream is live; only that stream should exist on
    // the sink.
    const auto streams = sinkInputsOn(*sink_);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].count("media.name") ? streams[0].at("media.name") : "", "Tarnwick sounds");
    EXPECT_EQ(streams[0].count("media.role") ? streams[0].at("media.role") : "", "event");
    // Polls until the ding stops, allowing three seconds beyond its duration.
    ASSERT_TRUE(testing::eventually([&] { return !ding->isPlaying(); }, testing::Seconds(ding->duration() + 3)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto heard = testing::soundingSpan(capture_.samplesSince(mark), kRate, 100);
    ASSERT_TRUE(heard.has_value());
    // The heard length must be within 0.3 s of the file's duration.
    EXPECT_NEAR(heard->length(), ding->duration(), 0.3);

    auto tick = SoundPlayer::load(":/sounds/tick-tock.wav", stream, &error);
    ASSERT_TRUE(tick) << error.toStdString();
    tick->setLooping(true);
    mark = capture_.capturedSamples();
    tick->play();
    // Lets the loop play more than twice through before stopping it.
    std::this_thread::sleep_for(std::chrono::duration<double>(2 * tick->duration() + 0.5));
    tick->stop();
    // Seconds captured since the mark when stop returns, used as the stop's place in the capture.
    const double stoppedAt = double(capture_.capturedSamples() - mark) / kRate;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto samples = capture_.samplesSince(mark);
    int clicks = 0;
    bool inClick = false;
    double lastClick = 0;
    // Each level is treated as a 10 ms step below, since lastClick uses the index times 0.01.
    const auto levels = testing::windowRms(samples, kRate);
    for (size_t i = 0; i < levels.size(); ++i) {
        // Counts only rising edges above 500, so a click spanning many windows counts once.
        if (levels[i] > 500 && !inClick) {
            ++clicks;
            lastClick = double(i) * 0.01;
        }
        inClick = levels[i] > 500;
    }
    // At least four clicks over two-plus plays.
    EXPECT_GE(clicks, 4) << "the loop did not repeat";
    // No click may start more than 0.2 s after the stop.
    EXPECT_LT(lastClick, stoppedAt + 0.2) << "the loop went on after stop";
}

// The sound server goes away in the middle of an utterance and comes back: the utterance
// still ends on time (silently), one line says the server was lost, the next utterance after
// its return is heard again, and a ticking loop that played through it all ticks again.
TEST(SoundServerLossTest, SpeechOutlivesTheServerAndIsHeardWhenItReturns) {
    if (!testing::PrivateDaemon::available()) GTEST_SKIP() << "the pulseaudio program is not installed";
    // A daemon of the test's own, so it can be stopped and restarted; stderr is captured from here
    // on.
    testing::PrivateDaemon daemon;
    ASSERT_TRUE(daemon.start());
    testing::StderrCapture stderrCapture;
    // Connects to the daemon's server and its sink named "test".
    auto output = PulseAudioOutput::create({.server = QString::fromStdString(daemon.server()), .sink = "test", .connect = true});
    ASSERT_TRUE(output->waitForConnection());
    EspeakSpeechPlatform platform(output);
    if (!platform.isAvailable()) GTEST_SKIP() << "espeak-ng could not start here";
    auto synthesizer = platform.makeSynthesizer();
    auto delegate = std::make_shared<RecordingDelegate>();
    synthesizer->setDelegate(delegate);
    const auto voice = *platform.voiceWithLanguage("en-US");
    QString error;
    auto tick = SoundPlayer::load(":/sounds/tick-tock.wav", output->openStream("Tarnwick sounds", AudioStreamRole::Sound), &error);
    ASSERT_TRUE(tick) << error.toStdString();
    tick->setLooping(true);
    // The tick loop keeps playing through the loss and return of the server.
    tick->play();

    auto cut = testing::makeUtterance(kLongEnglish, voice);
    const double length = double(platform.synthesize(*cut).size()) / platform.sampleRate();
    const auto spoken = SteadyClock::now();
    synthesizer->speakUtterance(cut);
    ASSERT_TRUE(delegate->waitFor(cut.get(), Kind::Start, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Stops the server about 0.5 s after the utterance starts.
    daemon.stop();
    ASSERT_TRUE(delegate->waitForEnd(cut.get(), length + 5));
    // Losing the server ends the utterance with Finish, not Cancel.
    EXPECT_EQ(delegate->kindsFor(cut.get()), (std::vector<Kind>{Kind::Start, Kind::Finish}));
    // Finish still comes about one synthesized length after the speak call, within 0.5 s.
    EXPECT_NEAR(secondsBetween(spoken, *delegate->timeOf(cut.get(), Kind::Finish)), length, 0.5);
    EXPECT_FALSE(output->hasSoundServer());

    ASSERT_TRUE(daemon.start());
    // Gives the output time to reach the restarted server before the capture and the next
    // utterance.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    MonitorCapture capture;
    ASSERT_TRUE(capture.start("test", daemon.server()));
    auto back = testing::makeUtterance("The sound is back.", voice);
    synthesizer->speakUtterance(back);
    ASSERT_TRUE(delegate->waitForEnd(back.get(), 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // samplesSince(0) reads the whole capture, which began after the restart.
    EXPECT_TRUE(testing::soundingSpan(capture.samplesSince(0), kRate).has_value()) << "not heard after the server returned";
    EXPECT_TRUE(output->hasSoundServer());
    const size_t mark = capture.capturedSamples();
    std::this_thread::sleep_for(std::chrono::duration<double>(tick->duration() + 0.5));
    // After one more loop duration plus 0.5 s, the tick must sound above the threshold.
    EXPECT_TRUE(testing::soundingSpan(capture.samplesSince(mark), kRate, 500).has_value()) << "the loop stayed silent";
    EXPECT_TRUE(tick->isPlaying());
    tick->stop();

    // Restored before reading, so only the lines from this test are counted: one for the loss, one
    // for the return.
    stderrCapture.restore();
    const QStringList lines = stderrCapture.lines();
    ASSERT_EQ(lines.size(), 2) << stderrCapture.text().toStdString();
    EXPECT_TRUE(lines[0].startsWith("Tarnwick: lost the sound server")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("sound is back")) << lines[1].toStdString();
}

}  // namespace
}  // namespace tarnwick
