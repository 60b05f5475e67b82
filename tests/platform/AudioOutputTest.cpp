// Audio streams without a sound server (silent, with real timing), the sound resources and
// their player, and what happens when PULSE_SERVER names no server or a server never answers.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>

#include "platform/linux/EspeakSpeechPlatform.h"
#include "platform/linux/PulseAudioOutput.h"
#include "platform/linux/SoundPlayer.h"
#include "tests/support/SpeechTestSupport.h"

namespace tarnwick {
namespace {

using testing::SteadyClock;
using testing::secondsBetween;

// Records a piece's callbacks: when they ran and on which thread.
struct PieceProbe {
    // The callbacks can run on another thread than the test (one test checks drainedOn for that),
    // so each callback takes this mutex before it touches the fields below.
    std::mutex mutex;
    // Empty until the matching callback has run; tests dereference drainedAt only after
    // hasDrained() has turned true.
    std::optional<SteadyClock::time_point> startedAt, drainedAt;
    std::thread::id drainedOn;
    // Counts rather than flags, so a test can tell a callback that ran once from one that ran
    // twice or not at all.
    int startedCount = 0, drainedCount = 0;

    // The returned callback captures this, so the probe must outlive any call the stream makes to
    // it; each test keeps its probes in scope until its last check.
    std::function<void()> started() {
        return [this] {
            std::lock_guard lock(mutex);
            ++startedCount;
            startedAt = SteadyClock::now();
        };
    }
    std::function<void()> drained() {
        return [this] {
            std::lock_guard lock(mutex);
            ++drainedCount;
            drainedAt = SteadyClock::now();
            drainedOn = std::this_thread::get_id();
        };
    }
    // Polled by testing::eventually, so it reads the count under the same lock the drained
    // callback takes.
    bool hasDrained() {
        std::lock_guard lock(mutex);
        return drainedCount > 0;
    }
};

// Builds seconds × rate samples of a 440 Hz sine at amplitude 8000, well inside int16 range; the
// length is truncated, so 0.2 s at 22050 Hz gives 4410 samples, or 0.2 s of audio at that rate.
std::vector<int16_t> tone(double seconds, int rate = 22050) {
    std::vector<int16_t> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / rate));
    return samples;
}

class SilentStreamTest : public ::testing::Test {
protected:
    // connect = false: the output never tries a sound server, so the stream plays silently but is
    // paced by real time.
    std::shared_ptr<PulseAudioOutput> output_ = PulseAudioOutput::create({.server = {}, .sink = {}, .connect = false});
    std::shared_ptr<AudioStream> stream_ = output_->openStream("Tarnwick test", AudioStreamRole::Sound);
};

TEST_F(SilentStreamTest, APieceDrainsWhenItsSamplesWouldHaveBeenPlayed) {
    // Two lengths on the same stream also show that a stream can begin a new piece after the last
    // one drained.
    for (double length : {0.2, 0.7}) {
        PieceProbe probe;
        const auto begun = SteadyClock::now();
        // The rate passed here must match the rate tone() used, since the drain time is the sample
        // count divided by this rate.
        stream_->begin(22050, probe.started());
        const auto samples = tone(length);
        stream_->write(samples.data(), samples.size());
        stream_->drain(probe.drained());
        EXPECT_TRUE(stream_->isPlaying());
        // The timeout leaves two seconds over the piece's own length before the test gives up.
        ASSERT_TRUE(testing::eventually([&] { return probe.hasDrained(); }, testing::Seconds(length + 2))) << length;
        // Timed from just before begin(), so this checks that the drain came when the samples
        // would have finished: 4410 / 22050 = 0.2 s, within 0.1 s.
        EXPECT_NEAR(secondsBetween(begun, *probe.drainedAt), length, 0.1) << length;
        EXPECT_EQ(probe.startedCount, 1);
        EXPECT_EQ(probe.drainedCount, 1);
        EXPECT_FALSE(stream_->isPlaying());
        EXPECT_EQ(output_->hasSoundServer(), false);
    }
}

// No samples are written between begin() and drain().
TEST_F(SilentStreamTest, AnEmptyPieceDrainsSoonButNotInsideTheCall) {
    PieceProbe probe;
    stream_->begin(22050, probe.started());
    stream_->drain(probe.drained());
    ASSERT_TRUE(testing::eventually([&] { return probe.hasDrained(); }, testing::Seconds(1)));
    // Proves the drained callback was not run synchronously inside drain() on the caller's thread.
    EXPECT_NE(probe.drainedOn, std::this_thread::get_id());
    // The started callback is counted only when samples actually play, and this piece had none.
    EXPECT_EQ(probe.startedCount, 0);  // nothing was played
}

// A stopped piece, or one replaced by a new piece, never reports its end.
TEST_F(SilentStreamTest, StopAndBeginEndThePieceWithoutItsCallback) {
    PieceProbe stopped, replaced, last;
    const auto samples = tone(0.3);
    stream_->begin(22050, stopped.started());
    stream_->write(samples.data(), samples.size());
    stream_->drain(stopped.drained());
    // Stopped after drain() was asked for but long before 0.3 s of samples could have passed.
    stream_->stop();
    EXPECT_FALSE(stream_->isPlaying());

    stream_->begin(22050, replaced.started());
    stream_->write(samples.data(), samples.size());
    stream_->drain(replaced.drained());
    // Begun while the replaced piece is still under way, which ends that piece without its drained
    // callback.
    stream_->begin(22050, last.started());
    stream_->write(samples.data(), samples.size());
    stream_->drain(last.drained());

    ASSERT_TRUE(testing::eventually([&] { return last.hasDrained(); }, testing::Seconds(3)));
    // Gives any stray drained callback of the stopped or replaced piece time to arrive before the
    // counts are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(stopped.drainedCount, 0);
    EXPECT_EQ(replaced.drainedCount, 0);
    EXPECT_EQ(last.drainedCount, 1);
    // Writes after the end of a piece are ignored.
    stream_->write(samples.data(), samples.size());
    EXPECT_FALSE(stream_->isPlaying());
}

TEST_F(SilentStreamTest, ALoopPlaysUntilStopped) {
    PieceProbe probe;
    auto samples = std::make_shared<const std::vector<int16_t>>(tone(0.1));
    // The samples are shared, not copied per pass; 0.1 s of tone with a 300 ms wait covers about
    // three passes, yet started counts once for the whole loop.
    stream_->loop(22050, samples, probe.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(stream_->isPlaying());
    EXPECT_EQ(probe.startedCount, 1);
    stream_->stop();
    EXPECT_FALSE(stream_->isPlaying());
}

TEST_F(SilentStreamTest, VolumeIsClampedToZeroToOne) {
    stream_->setVolume(1.5f);
    EXPECT_EQ(stream_->volume(), 1.0f);
    stream_->setVolume(-1.0f);
    EXPECT_EQ(stream_->volume(), 0.0f);
    // A quiet NaN; the clamp maps it to 0 rather than letting it through.
    stream_->setVolume(std::nanf(""));
    EXPECT_EQ(stream_->volume(), 0.0f);
    stream_->setVolume(0.25f);
    EXPECT_EQ(stream_->volume(), 0.25f);
}

// ---- Sound resources --------------------------------------------------------------------------

DecodedSound decodeResource(const QString& name) {
    // Read from the Qt resource system, so the sounds come from the test binary, not the file
    // system.
    QFile file(QStringLiteral(":/sounds/%1.wav").arg(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QString error;
    auto sound = decodeSound(file.readAll(), &error);
    EXPECT_TRUE(sound.has_value()) << name.toStdString() << ": " << error.toStdString();
    // An empty DecodedSound on failure: the EXPECTs above record the failure and the caller's
    // ASSERT on samples then stops the test.
    return sound.value_or(DecodedSound{});
}

// Largest absolute sample in [from, min(to, size)); it is computed in int so abs(-32768) = 32768
// does not overflow, then clamped to 32767 before narrowing back.
int16_t peak(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX) {
    int peak = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i) peak = std::max(peak, std::abs(int(samples[i])));
    return int16_t(std::min(peak, 32767));
}

TEST(SoundResourcesTest, DingIsAShortRingThatDiesAway) {
    const DecodedSound ding = decodeResource("ding");
    ASSERT_TRUE(ding.samples);
    EXPECT_GE(ding.duration(), 0.5);
    EXPECT_LE(ding.duration(), 3.0);
    const auto& s = *ding.samples;
    // Compares the first tenth of the samples (the strike) with the last tenth (the tail).
    const size_t tenth = s.size() / 10;
    EXPECT_GT(peak(s, 0, tenth), 16000);                    // loud at the strike
    EXPECT_LT(peak(s, 9 * tenth), peak(s, 0, tenth) / 8);  // faded by the end
}

TEST(SoundResourcesTest, DefaultIsAQuietLoop) {
    const DecodedSound sound = decodeResource("default");
    ASSERT_TRUE(sound.samples);
    EXPECT_GE(sound.duration(), 0.5);
    EXPECT_GT(peak(*sound.samples), 0);       // not digital silence
    EXPECT_LE(peak(*sound.samples), 33);      // -60 dBFS
}

TEST(SoundResourcesTest, TickTockIsAnAudibleLoopOfTwoClicks) {
    const DecodedSound sound = decodeResource("tick-tock");
    ASSERT_TRUE(sound.samples);
    const auto& s = *sound.samples;
    // One RMS level per window of the sound; a click is a run of windows above 1000.
    const auto span = testing::windowRms(s, sound.sampleRate);
    int clicks = 0;
    bool inClick = false;
    for (double level : span) {
        // Only a rise from below to above the threshold counts, so a click spanning several
        // windows counts once.
        if (level > 1000 && !inClick) ++clicks;
        inClick = level > 1000;
    }
    EXPECT_EQ(clicks, 2);
    EXPECT_GT(peak(s), 8000);
    EXPECT_NEAR(sound.duration(), 2.0, 0.01);
}

TEST(SoundResourcesTest, BadBytesAndMissingFilesAreErrors) {
    QString error;
    EXPECT_FALSE(decodeSound("not a sound at all", &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    auto output = PulseAudioOutput::create({.server = {}, .sink = {}, .connect = false});
    error.clear();
    // A resource that does not exist makes load() return nullptr and put the missing path in the
    // error text.
    EXPECT_EQ(SoundPlayer::load(":/sounds/missing.wav", output->openStream("x", AudioStreamRole::Sound), &error), nullptr);
    EXPECT_TRUE(error.contains("missing.wav")) << error.toStdString();
}

TEST(SoundPlayerTest, PlaysOnceForItsDurationOrLoopsUntilStopped) {
    auto output = PulseAudioOutput::create({.server = {}, .sink = {}, .connect = false});
    QString error;
    auto player = SoundPlayer::load(":/sounds/ding.wav", output->openStream("Tarnwick sounds", AudioStreamRole::Sound), &error);
    ASSERT_TRUE(player) << error.toStdString();
    const auto played = SteadyClock::now();
    player->play();
    EXPECT_TRUE(player->isPlaying());
    // The player stops reporting playing by itself once one pass of the sound is over.
    ASSERT_TRUE(testing::eventually([&] { return !player->isPlaying(); }, testing::Seconds(player->duration() + 2)));
    EXPECT_NEAR(secondsBetween(played, SteadyClock::now()), player->duration(), 0.15);

    player->setLooping(true);
    player->play();
    // Waits past one full pass; a looping player must still be playing then.
    std::this_thread::sleep_for(std::chrono::duration<double>(player->duration() + 0.3));
    EXPECT_TRUE(player->isPlaying());
    player->stop();
    EXPECT_FALSE(player->isPlaying());
}

// ---- No sound server -------------------------------------------------------------------------

// PULSE_SERVER naming a socket where nothing listens: speech keeps its timing and one line on
// stderr, however many utterances follow, says that sound is silent.
TEST(NoSoundServerTest, SpeechKeepsItsTimingAndOneLineSaysSo) {
    const char* saved = std::getenv("PULSE_SERVER");
    // Copied into a string, since later setenv calls may invalidate the pointer getenv returned.
    const std::string savedValue = saved ? saved : "";
    QTemporaryDir dir;
    // A socket path in a fresh temporary directory where nothing is bound, so every connection
    // attempt fails at once.
    setenv("PULSE_SERVER", ("unix:" + dir.filePath("nothing-here").toStdString()).c_str(), 1);
    testing::StderrCapture stderrCapture;
    {
        auto output = PulseAudioOutput::create();
        EXPECT_FALSE(output->waitForConnection());
        EspeakSpeechPlatform platform(output);
        if (!platform.isAvailable()) GTEST_SKIP() << "espeak-ng could not start here";
        auto synthesizer = platform.makeSynthesizer();
        auto delegate = std::make_shared<testing::RecordingDelegate>();
        synthesizer->setDelegate(delegate);
        for (int i = 0; i < 3; ++i) {
            auto utterance = testing::makeUtterance(QStringLiteral("%1 minutes remaining.").arg(i + 2),
                                                    *platform.voiceWithLanguage("en-US"));
            // Expected spoken length: synthesized sample count divided by the platform's sample
            // rate.
            const double length = double(platform.synthesize(*utterance).size()) / platform.sampleRate();
            const auto spoken = SteadyClock::now();
            synthesizer->speakUtterance(utterance);
            ASSERT_TRUE(delegate->waitForEnd(utterance.get(), length + 5));
            const auto finished = delegate->timeOf(utterance.get(), testing::RecordingDelegate::Kind::Finish);
            ASSERT_TRUE(finished.has_value());
            // Allows 0.1 s plus 10 % of the utterance's length, so silent playback must keep real
            // timing.
            EXPECT_NEAR(secondsBetween(spoken, *finished), length, 0.1 + 0.1 * length);
            // Over a second apart, so that every utterance tries the server again.
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        }
    }
    // Capture ends and the environment is restored before any assertion can return from the test.
    stderrCapture.restore();
    if (saved)
        setenv("PULSE_SERVER", savedValue.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    const QStringList lines = stderrCapture.lines();
    // Exactly one line for three failed utterances, each of which retried the server.
    ASSERT_EQ(lines.size(), 1) << stderrCapture.text().toStdString();
    EXPECT_TRUE(lines.first().startsWith("Tarnwick: no sound server")) << lines.first().toStdString();
}

// A socket that takes connections but never answers, as a hung sound server does: each attempt
// is given up after the 2 s connection timeout, a piece begun while one is under way waits for
// it and then ends silently with its timing kept, and one line on stderr says so.
TEST(NoSoundServerTest, AServerThatNeverAnswersIsGivenUpAfterTheTimeout) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("never-answers").toLocal8Bit();
    // A Unix stream socket that listens but is never accepted or read, so connects succeed and no
    // answer ever comes.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less than, so the zero-initialised address keeps a terminating NUL after the copied
    // path.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // With a backlog the kernel completes the client's connect even though accept() is never
    // called.
    ASSERT_EQ(listen(listener, 16), 0);
    testing::StderrCapture stderrCapture;
    {
        const auto created = SteadyClock::now();
        // connect = true makes create() start its first attempt at once, which waitForConnection()
        // then waits on.
        auto output = PulseAudioOutput::create(
            {.server = QStringLiteral("unix:") + QString::fromLocal8Bit(path), .sink = {}, .connect = true});
        EXPECT_FALSE(output->waitForConnection());
        // The wait ends with the 2 s connection timeout, not with a refusal.
        EXPECT_NEAR(secondsBetween(created, SteadyClock::now()), 2.0, 0.5);

        // Over a second later, so that the piece starts the next attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        PieceProbe probe;
        auto stream = output->openStream("Tarnwick test", AudioStreamRole::Speech);
        const auto begun = SteadyClock::now();
        // Begun after the first attempt is over, so this piece starts a new attempt and must wait
        // for it.
        stream->begin(22050, probe.started());
        const auto samples = tone(0.3);
        stream->write(samples.data(), samples.size());
        stream->drain(probe.drained());
        ASSERT_TRUE(testing::eventually([&] { return probe.hasDrained(); }, testing::Seconds(5)));
        // About 2 s rather than the 0.3 s of samples: the piece waited out the attempt's timeout
        // before playing silently.
        EXPECT_NEAR(secondsBetween(begun, *probe.drainedAt), 2.0, 0.5);
        // The started callback still runs although nothing reached a server.
        EXPECT_TRUE(probe.startedAt.has_value());
        EXPECT_FALSE(output->hasSoundServer());
    }
    stderrCapture.restore();
    // Closed only after the output is destroyed, so no attempt sees the socket vanish.
    close(listener);
    const QStringList lines = stderrCapture.lines();
    ASSERT_EQ(lines.size(), 1) << stderrCapture.text().toStdString();
    EXPECT_TRUE(lines.first().startsWith("Tarnwick: no sound server (connection timed out)")) << lines.first().toStdString();
}

}  // namespace
}  // namespace tarnwick
