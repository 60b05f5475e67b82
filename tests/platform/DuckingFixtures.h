/*
 * Shared fixtures for the ducking tests. DuckingTest starts a private sound server per test and
 * skips the test when none can start. It connects a probe to that server and gives each test a
 * record path in its own temporary directory. startOther launches another player and sets its
 * stream to a known stereo volume, and makeDucker connects a ducker to the same server and record.
 * DuckingChildTest adds startChild, which runs the child program against that server and record
 * and waits for its "ducking" line.
 */
#pragma once

// The private PulseAudio daemon per test, the other applications (pacat processes) and the
// child that ducks and is ended with a signal, for the ducking tests.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <string>

#include "platform/linux/PulseAudioDucker.h"
#include "tests/support/Eventually.h"
#include "tests/support/PulseTestSupport.h"

namespace tarnwick::testing {

// The two channels differ so that a restore which loses the balance between them is caught.
constexpr pa_volume_t kLeft = 52000;
constexpr pa_volume_t kRight = 40000;

// Rounds to nearest: 52000 / 3 = 17333.3 gives 17333 and 40000 / 3 = 13333.3 gives 13333, the
// lowered values the other ducking tests use.
inline pa_volume_t third(pa_volume_t v) { return pa_volume_t(std::lround(double(v) / 3.0)); }

inline bool hasVolume(PulseProbe& probe, qint64 pid, pa_volume_t left, pa_volume_t right) {
    auto input = probe.sinkInputOfProcess(pid);
    // Exact equality on exactly two channels; false when the process has no stream on the server.
    return input && input->volume.channels == 2 && input->channel(0) == left && input->channel(1) == right;
}

// Text for failure messages, as "17333/13333".
inline std::string volumeText(PulseProbe& probe, qint64 pid) {
    auto input = probe.sinkInputOfProcess(pid);
    if (!input) return "no stream";
    return std::to_string(input->channel(0)) + "/" + std::to_string(input->channel(1));
}

class DuckingTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        // rememberVolumes is read only here, so a derived fixture must set it before SetUp runs.
        server = std::make_unique<PrivateSoundServer>(rememberVolumes);
        if (!server->start(&why)) GTEST_SKIP() << "needs a PulseAudio daemon: " << why.toStdString();
        probe = std::make_unique<PulseProbe>(server->address());
        ASSERT_TRUE(probe->connected());
        // The record lives in the fixture's own temporary directory, removed with the fixture.
        recordPath = records.path() + QStringLiteral("/ducked-streams.json");
    }

    // Another application, waited for until its stream is on the server.
    std::unique_ptr<OtherPlayer> startOther(const QString& name, pa_volume_t left = kLeft, pa_volume_t right = kRight) {
        pa_cvolume volume = stereo(left, right);
        // The player starts at normal volume; the wanted volume is set through the probe once its
        // stream is visible. If the stream never shows up, the expectation fails and the player is
        // returned with its volume unset.
        auto other = std::make_unique<OtherPlayer>(server->address(), name, pa_volume_t(PA_VOLUME_NORM));
        const qint64 pid = other->pid();
        EXPECT_TRUE(eventually([&] { return probe->sinkInputOfProcess(pid).has_value(); })) << "pacat did not play";
        if (auto input = probe->sinkInputOfProcess(pid)) probe->setVolume(input->index, volume);
        return other;
    }

    std::shared_ptr<PulseAudioDucker> makeDucker() {
        auto ducker = PulseAudioDucker::create({server->address(), recordPath, QString()});
        // Gives the ducker up to 5 seconds to connect and settle before the test uses it.
        EXPECT_TRUE(ducker->waitUntilSettled(5.0));
        EXPECT_TRUE(ducker->isConnected());
        return ducker;
    }

    bool rememberVolumes = false;
    std::unique_ptr<PrivateSoundServer> server;
    std::unique_ptr<PulseProbe> probe;
    QTemporaryDir records;
    QString recordPath;
};

class DuckingChildTest : public DuckingTest {
protected:
    // Starts the child and waits until it has lowered the others; its pid, or 0.
    pid_t startChild() {
        // DUCKING_CHILD must expand to a string literal naming the program to run.
        child.setProgram(QStringLiteral(DUCKING_CHILD));
        child.setArguments({server->address(), recordPath});
        child.start();
        if (!child.waitForStarted(5000)) return 0;
        // Polls in 10 ms waits until a whole line can be read or the child has stopped running,
        // for at most 10 seconds.
        const bool ready = eventually(
            [&] {
                child.waitForReadyRead(10);
                return child.canReadLine() || child.state() != QProcess::Running;
            },
            std::chrono::seconds(10));
        // A child that timed out, exited, or printed some other first line gives 0, which callers
        // assert against.
        if (!ready || !child.readLine().startsWith("ducking")) return 0;
        return pid_t(child.processId());
    }

    // Held by the fixture so the child outlives startChild and can be signalled and waited for by
    // the test.
    QProcess child;
};

}  // namespace tarnwick::testing
