// Ducking other applications and the audio session's interruptions, against a private
// PulseAudio daemon per test, with pacat processes as the other applications.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <mutex>

#include "platform/linux/PulseAudioDucker.h"
#include "platform/linux/PulseAudioOutput.h"
#include "platform/linux/PulseAudioSession.h"
#include "tests/platform/DuckingFixtures.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A file at recordPath exists exactly while streams are lowered, and it is removed after they are
// restored.
TEST_F(DuckingTest, LowersOtherStreamsToAThirdAndRestoresThemExactly) {
    auto music = startOther("Music");
    auto ducker = makeDucker();
    // Left and right start at different values, so restoring them must give each channel back its
    // own volume.
    ASSERT_TRUE(hasVolume(*probe, music->pid(), kLeft, kRight));

    ducker->setDucking(true);
    EXPECT_TRUE(eventually([&] { return hasVolume(*probe, music->pid(), third(kLeft), third(kRight)); }))
        << volumeText(*probe, music->pid());
    EXPECT_TRUE(QFile::exists(recordPath)) << "the lowered stream is on record while lowered";

    ducker->setDucking(false);
    EXPECT_TRUE(eventually([&] { return hasVolume(*probe, music->pid(), kLeft, kRight); }))
        << volumeText(*probe, music->pid());
    EXPECT_TRUE(eventually([&] { return !QFile::exists(recordPath); }));
}

TEST_F(DuckingTest, RapidTogglingEndsWithTheOriginalVolume) {
    auto music = startOther("Music");
    auto ducker = makeDucker();
    // Deactivating and reactivating a session flips ducking within microseconds: the lowered
    // volume must never be taken for the original.
    for (int i = 0; i < 5; ++i) {
        ducker->setDucking(true);
        ducker->setDucking(false);
        ducker->setDucking(true);
    }
    // With nothing polled, this waits for the ducker's pending work to finish (5.0 is its limit)
    // before the volume is read once.
    ASSERT_TRUE(ducker->waitUntilSettled(5.0));
    EXPECT_TRUE(hasVolume(*probe, music->pid(), third(kLeft), third(kRight))) << volumeText(*probe, music->pid());
    ducker->setDucking(false);
    ASSERT_TRUE(ducker->waitUntilSettled(5.0));
    EXPECT_TRUE(hasVolume(*probe, music->pid(), kLeft, kRight)) << volumeText(*probe, music->pid());
}

TEST_F(DuckingTest, StreamsStartingWhileDuckingAreLoweredAndOurOwnNever) {
    auto ducker = makeDucker();
    ducker->setDucking(true);
    ASSERT_TRUE(ducker->waitUntilSettled(5.0));

    // Started only after ducking was settled, so it must be caught as a new stream, at its own
    // starting volume.
    OtherPlayer late(server->address(), QStringLiteral("Late"), pa_volume_t(45000));
    auto output = PulseAudioOutput::create({server->address(), QString(), true});
    ASSERT_TRUE(output->waitForConnection());
    auto ours = output->openStream(QStringLiteral("Tarnwick voice"), AudioStreamRole::Speech);
    // Loops 2205 silent samples at 22050, a tenth of a second, so our stream stays on the server
    // while the checks run.
    ours->loop(22050, std::make_shared<const std::vector<int16_t>>(2205, int16_t(0)));
    ASSERT_TRUE(eventually([&] { return probe->sinkInputWithMedia(QStringLiteral("Tarnwick voice")).has_value(); }));

    EXPECT_TRUE(eventually([&] { return hasVolume(*probe, late.pid(), third(45000), third(45000)); }))
        << volumeText(*probe, late.pid());
    ASSERT_TRUE(ducker->waitUntilSettled(5.0));
    // Checked after settling, so the ducker had every chance to touch our Speech stream and still
    // did not.
    EXPECT_EQ(probe->sinkInputWithMedia(QStringLiteral("Tarnwick voice"))->channel(0), PA_VOLUME_NORM)
        << "our own stream is never lowered";

    ducker.reset();
    // Checked right after reset() without eventually(), so the restore must finish before
    // destruction returns.
    EXPECT_TRUE(hasVolume(*probe, late.pid(), 45000, 45000))
        << "destroying the ducker puts the stream back: " << volumeText(*probe, late.pid());
    ours->stop();
}

TEST_F(DuckingTest, DestroyingTheDuckerRestoresBeforeReturning) {
    auto music = startOther("Music");
    auto ducker = makeDucker();
    ducker->setDucking(true);
    ASSERT_TRUE(ducker->waitUntilSettled(5.0));
    ASSERT_TRUE(hasVolume(*probe, music->pid(), third(kLeft), third(kRight)));
    ducker.reset();
    EXPECT_TRUE(hasVolume(*probe, music->pid(), kLeft, kRight)) << volumeText(*probe, music->pid());
    // The record is gone as soon as the ducker is destroyed.
    EXPECT_FALSE(QFile::exists(recordPath));
}

// ---- Streams the server starts with a remembered volume --------------------------------------------

class RememberingServerTest : public DuckingTest {
protected:
    // Set in the constructor so that it is in place before SetUp runs.
    RememberingServerTest() { rememberVolumes = true; }

    // "Music" plays at kLeft/kRight, which the server remembers for its next streams; then it
    // is lowered and ends while lowered, so the server now remembers the lowered volume.
    void endMusicWhileLowered(PulseAudioDucker& ducker) {
        // No volume is given, so the player starts at whatever the server assigns; it is set
        // explicitly just below.
        auto first = std::make_unique<OtherPlayer>(server->address(), QStringLiteral("Music"), std::nullopt);
        const qint64 pid = first->pid();
        ASSERT_TRUE(eventually([&] { return probe->sinkInputOfProcess(pid).has_value(); }));
        probe->setVolume(probe->sinkInputOfProcess(pid)->index, stereo(kLeft, kRight));
        ducker.setDucking(true);
        ASSERT_TRUE(eventually([&] { return hasVolume(*probe, pid, third(kLeft), third(kRight)); }));
        // The stream ends while still lowered, which is what leaves the server remembering the
        // lowered volume.
        first.reset();
        ASSERT_TRUE(eventually([&] { return !probe->sinkInputOfProcess(pid).has_value(); }));
        ASSERT_TRUE(ducker.waitUntilSettled(5.0));
    }
};

TEST_F(RememberingServerTest, AnApplicationWhoseStreamEndedWhileLoweredIsNotLeftLowered) {
    auto ducker = makeDucker();
    endMusicWhileLowered(*ducker);
    ducker->setDucking(false);
    ASSERT_TRUE(ducker->waitUntilSettled(5.0));

    // Ducking is off, yet the server starts this stream at the remembered lowered volume; the
    // ducker must raise it back to kLeft/kRight.
    OtherPlayer again(server->address(), QStringLiteral("Music"), std::nullopt);
    EXPECT_TRUE(eventually([&] { return hasVolume(*probe, again.pid(), kLeft, kRight); }))
        << "the server started it lowered; it is put back: " << volumeText(*probe, again.pid());
    EXPECT_FALSE(QFile::exists(recordPath));
}

TEST_F(RememberingServerTest, AnApplicationStartingAgainWhileLoweredIsNotLoweredTwice) {
    auto ducker = makeDucker();
    endMusicWhileLowered(*ducker);

    OtherPlayer again(server->address(), QStringLiteral("Music"), std::nullopt);
    ASSERT_TRUE(eventually([&] { return probe->sinkInputOfProcess(again.pid()).has_value(); }));
    ASSERT_TRUE(ducker->waitUntilSettled(5.0));
    // While ducking, a stream that starts already lowered must stay at third(kLeft), not be
    // lowered to a third of that again.
    EXPECT_TRUE(hasVolume(*probe, again.pid(), third(kLeft), third(kRight))) << volumeText(*probe, again.pid());
    ducker->setDucking(false);
    // This stream never played at its full volume here, yet ending the ducking still brings it
    // back to kLeft/kRight.
    EXPECT_TRUE(eventually([&] { return hasVolume(*probe, again.pid(), kLeft, kRight); }))
        << volumeText(*probe, again.pid());
}

// ---- Ending the process -------------------------------------------------------------------------

TEST_F(DuckingChildTest, SigtermPutsTheOthersBackBeforeExiting) {
    auto music = startOther("Music");
    const pid_t pid = startChild();
    ASSERT_NE(pid, 0) << child.readAllStandardError().toStdString();
    // The child ducks at startup, so the other stream is lowered before any signal is sent.
    ASSERT_TRUE(hasVolume(*probe, music->pid(), third(kLeft), third(kRight))) << volumeText(*probe, music->pid());

    kill(pid, SIGTERM);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the signal is handled, not fatal";
    // NormalExit with status 128 + SIGTERM means the child caught the signal and exited with that
    // status itself, after restoring.
    EXPECT_EQ(child.exitCode(), 128 + SIGTERM);
    EXPECT_TRUE(hasVolume(*probe, music->pid(), kLeft, kRight)) << volumeText(*probe, music->pid());
    EXPECT_FALSE(QFile::exists(recordPath));
}

TEST_F(DuckingChildTest, AfterSigkillTheNextStartRepairsWhatIsStillLowered) {
    auto music = startOther("Music");
    auto radio = startOther("Radio", 30000, 30000);
    const pid_t pid = startChild();
    ASSERT_NE(pid, 0) << child.readAllStandardError().toStdString();
    ASSERT_TRUE(hasVolume(*probe, radio->pid(), third(30000), third(30000)));

    // SIGKILL cannot be caught, so the lowered volumes and the record stay behind, as the next two
    // lines confirm.
    kill(pid, SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_TRUE(hasVolume(*probe, music->pid(), third(kLeft), third(kRight))) << "nobody put it back";
    ASSERT_TRUE(QFile::exists(recordPath));
    // The user turned one of them up meanwhile: that choice stays.
    probe->setVolume(probe->sinkInputOfProcess(radio->pid())->index, stereo(45000, 45000));

    ::testing::internal::CaptureStderr();
    // The repair happens inside makeDucker(); the checks right after it do not wait. The captured
    // log counts one stream put back, which is Music.
    auto ducker = makeDucker();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(hasVolume(*probe, music->pid(), kLeft, kRight)) << volumeText(*probe, music->pid());
    EXPECT_TRUE(hasVolume(*probe, radio->pid(), 45000, 45000)) << volumeText(*probe, radio->pid());
    EXPECT_FALSE(QFile::exists(recordPath));
    EXPECT_THAT(log, ::testing::HasSubstr("put back the volume of 1 other application stream"));
}

TEST_F(DuckingChildTest, ARecordOfARunningProcessIsLeftAlone) {
    auto music = startOther("Music");
    const pid_t pid = startChild();
    ASSERT_NE(pid, 0);
    // This record's owner is still running, so the new ducker neither restores the stream nor
    // removes the record.
    auto ducker = makeDucker();
    EXPECT_TRUE(hasVolume(*probe, music->pid(), third(kLeft), third(kRight)))
        << "the running owner puts it back itself: " << volumeText(*probe, music->pid());
    // Our ducker goes first; the restore at the end then comes from the child's own SIGTERM
    // handling.
    ducker.reset();
    kill(pid, SIGTERM);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_TRUE(hasVolume(*probe, music->pid(), kLeft, kRight));
}

// ---- The session's interruptions ----------------------------------------------------------------

class SessionTest : public DuckingTest {
protected:
    void SetUp() override {
        DuckingTest::SetUp();
        // If the base SetUp skipped the test, nothing here is built.
        if (IsSkipped()) return;
        output = PulseAudioOutput::create({server->address(), QString(), true});
        ASSERT_TRUE(output->waitForConnection());
        session = PulseAudioSession::create({output, server->address(), recordPath});
        ASSERT_TRUE(session->ducker()->waitUntilSettled(5.0));
        // The handler can run away from the test's thread, so it and interruptions() share the
        // mutex that guards seen.
        session->setInterruptionHandler([this](AudioInterruption kind) {
            std::lock_guard lock(mutex);
            seen.push_back(kind);
        });
    }
    std::vector<AudioInterruption> interruptions() {
        std::lock_guard lock(mutex);
        return seen;
    }
    // Our keep-alive stream is identified by its media name; it exists only while one of our
    // players plays.
    std::optional<SinkInput> keepAlive() { return probe->sinkInputWithMedia(QStringLiteral("Tarnwick keep-alive")); }

    std::shared_ptr<PulseAudioOutput> output;
    std::shared_ptr<PulseAudioSession> session;
    std::mutex mutex;
    std::vector<AudioInterruption> seen;
};

using ::testing::ElementsAre;

TEST_F(SessionTest, ActivationWithTheDuckingCategoryLowersOthersUntilDeactivation) {
    auto music = startOther("Music");
    session->setCategory(true, nullptr);
    ASSERT_TRUE(session->ducker()->waitUntilSettled(5.0));
    // Setting the ducking category alone leaves others alone; only activation lowers them.
    EXPECT_TRUE(hasVolume(*probe, music->pid(), kLeft, kRight)) << "the category alone lowers nothing";
    session->setActive(true, nullptr);
    EXPECT_TRUE(eventually([&] { return hasVolume(*probe, music->pid(), third(kLeft), third(kRight)); }));
    session->setActive(false, nullptr);
    EXPECT_TRUE(eventually([&] { return hasVolume(*probe, music->pid(), kLeft, kRight); }));
    session->setCategory(false, nullptr);
    // With the category off, activation only mixes, so nothing is lowered.
    session->setActive(true, nullptr);
    ASSERT_TRUE(session->ducker()->waitUntilSettled(5.0));
    EXPECT_TRUE(hasVolume(*probe, music->pid(), kLeft, kRight)) << "mixing only";
}

TEST_F(SessionTest, OurStreamMutedBySomeoneElseIsAnInterruption) {
    QString error;
    auto player = session->makePlayer(QStringLiteral(":/sounds/default.wav"), &error);
    ASSERT_TRUE(player) << error.toStdString();
    session->setActive(true, nullptr);
    player->setLooping(true);
    player->play();
    ASSERT_TRUE(eventually([&] { return keepAlive().has_value(); }));
    EXPECT_TRUE(player->isPlaying());

    // Muting our stream from outside counts as an interruption: it begins, and the player stops.
    probe->setMute(keepAlive()->index, true);
    EXPECT_TRUE(eventually([&] { return interruptions().size() == 1; }));
    EXPECT_THAT(interruptions(), ElementsAre(AudioInterruption::Began));
    EXPECT_FALSE(player->isPlaying());

    // Unmuting ends the interruption, and the player resumes by itself.
    probe->setMute(keepAlive()->index, false);
    EXPECT_TRUE(eventually([&] { return interruptions().size() == 2; }));
    EXPECT_THAT(interruptions(), ElementsAre(AudioInterruption::Began, AudioInterruption::Ended));
    EXPECT_TRUE(player->isPlaying());

    // Our own stopping (the stream is corked, then goes) is no interruption.
    player->stop();
    player->play();
    player->stop();
    // The wait gives any late event time to arrive; stopping and restarting our own stream must
    // add nothing.
    QThread::msleep(600);
    EXPECT_EQ(interruptions().size(), 2u);
}

TEST_F(SessionTest, TheServerGoingAwayAndComingBackIsAnInterruption) {
    QString error;
    auto player = session->makePlayer(QStringLiteral(":/sounds/default.wav"), &error);
    ASSERT_TRUE(player) << error.toStdString();
    session->setActive(true, nullptr);
    player->setLooping(true);
    player->play();
    ASSERT_TRUE(eventually([&] { return keepAlive().has_value(); }));

    // Losing the server begins an interruption while the session is active.
    server->stop();
    EXPECT_TRUE(eventually([&] { return interruptions().size() == 1; }));
    EXPECT_FALSE(player->isPlaying());
    player->play();  // a recovery attempt while the server is away plays into silence
    EXPECT_FALSE(player->isPlaying());

    QString why;
    ASSERT_TRUE(server->start(&why)) << why.toStdString();
    // A fresh probe is needed because the old one was connected to the stopped server.
    probe = std::make_unique<PulseProbe>(server->address());
    EXPECT_TRUE(eventually([&] { return interruptions().size() == 2; }, std::chrono::seconds(8)));
    EXPECT_THAT(interruptions(), ElementsAre(AudioInterruption::Began, AudioInterruption::Ended));
    // The player is not resumed by itself after the server comes back; it must be played again.
    EXPECT_FALSE(player->isPlaying()) << "started before the server came back: must be played again";

    player->play();
    EXPECT_TRUE(eventually([&] { return keepAlive().has_value(); })) << "the sound is back on the server";
    EXPECT_TRUE(player->isPlaying());
}

// With a server that remembers our stream's mute, every stream that replaces the held one
// starts muted: the hold lasts through them, without a new interruption each time, until one
// of our streams plays unmuted.
class RememberingSessionTest : public SessionTest {
protected:
    RememberingSessionTest() { rememberVolumes = true; }
};

TEST_F(RememberingSessionTest, AHoldLastsThroughReplacementsThatStartHeldToo) {
    QString error;
    auto player = session->makePlayer(QStringLiteral(":/sounds/default.wav"), &error);
    ASSERT_TRUE(player) << error.toStdString();
    session->setActive(true, nullptr);
    player->setLooping(true);
    player->play();
    ASSERT_TRUE(eventually([&] { return keepAlive().has_value(); }));
    probe->setMute(keepAlive()->index, true);
    ASSERT_TRUE(eventually([&] { return interruptions().size() == 1; }));

    // Each play() replaces the keep-alive stream with one that has a new index, and the server
    // starts it muted again.
    for (int attempt = 0; attempt < 3; ++attempt) {  // what recovery does
        const uint32_t before = keepAlive()->index;
        player->play();
        ASSERT_TRUE(eventually([&] { return keepAlive() && keepAlive()->index != before; }));
        EXPECT_TRUE(keepAlive()->mute) << "the server remembered the mute";
    }
    QThread::msleep(600);
    // The replacements started muted, yet there is still just the one Began: the hold lasts
    // through them.
    EXPECT_THAT(interruptions(), ElementsAre(AudioInterruption::Began));
    EXPECT_FALSE(player->isPlaying());

    // Unmuting the current stream ends the hold, and playback resumes.
    probe->setMute(keepAlive()->index, false);
    EXPECT_TRUE(eventually([&] { return interruptions().size() == 2; }));
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(SessionTest, NoInterruptionIsReportedWhileInactive) {
    // setActive() is never called, so restarting the server must not report anything.
    server->stop();
    QThread::msleep(500);
    QString why;
    ASSERT_TRUE(server->start(&why)) << why.toStdString();
    // The pause gives the session time to reconnect and report, had it been going to.
    QThread::msleep(1500);
    EXPECT_TRUE(interruptions().empty());
}

}  // namespace
