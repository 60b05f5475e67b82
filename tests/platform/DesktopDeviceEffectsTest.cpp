/*
 * Tests DesktopDeviceEffects against a fake audio output that records what it is asked instead of
 * playing. A WAV written to a temporary directory serves as the ringing sound. The first test
 * checks that the stream is opened lazily, once, with the Sound role and at volume 1.0, and that a
 * second ring stops and restarts it. A missing sound must log one error and begin nothing. A
 * window-alert callback stands in for vibration, and effects built without an output report no
 * torch.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <unistd.h>

#include "platform/linux/DesktopDeviceEffects.h"
#include "tests/support/StderrCapture.h"

using namespace tarnwick;

namespace {

// A stream that plays nothing and records what it was asked, as "begin 8000", "write 800",
// "loop", "stop", "drain".
class RecordingStream final : public AudioStream {
public:
    QString name() const override { return QStringLiteral("recording"); }
    // The completion callback is dropped, so nothing ever ends playback: the stream counts as
    // playing until stop(), which is how the second ring in the first test finds the first one
    // still going.
    void begin(int sampleRate, std::function<void()>) override {
        calls << QStringLiteral("begin %1").arg(sampleRate);
        playing = true;
    }
    void write(const int16_t*, size_t count) override { calls << QStringLiteral("write %1").arg(count); }
    void drain(std::function<void()>) override { calls << QStringLiteral("drain"); }
    void loop(int, std::shared_ptr<const std::vector<int16_t>>, std::function<void()>) override {
        calls << QStringLiteral("loop");
        playing = true;
    }
    void stop() override {
        calls << QStringLiteral("stop");
        playing = false;
    }
    bool isPlaying() const override { return playing; }
    void setVolume(float v) override { volume_ = v; }
    float volume() const override { return volume_; }

    QStringList calls;
    bool playing = false;
    // Starts at 0.25 rather than 1.0, so expecting 1.0 shows the effects set the volume
    // themselves.
    float volume_ = 0.25f;
};

class RecordingOutput final : public AudioOutput {
public:
    // Hands back the same stream on every call, so a second open would show only in `opened` and
    // `roles`, which the tests compare whole.
    std::shared_ptr<AudioStream> openStream(const QString& name, AudioStreamRole role) override {
        opened << name;
        roles.push_back(role);
        return stream;
    }
    bool hasSoundServer() const override { return false; }

    std::shared_ptr<RecordingStream> stream = std::make_shared<RecordingStream>();
    QStringList opened;
    std::vector<AudioStreamRole> roles;
};

// A 0.1-second mono 16-bit WAV file at 8000 Hz.
QByteArray shortWav() {
    // 800 samples at 8000 Hz is 0.1 s; at 2 bytes each the data chunk is 1600 bytes.
    const quint32 samples = 800;
    QByteArray wav;
    auto u32 = [&](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&le), 4);
    };
    auto u16 = [&](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&le), 2);
    };
    wav.append("RIFF");
    // RIFF size counts everything after this field: 36 header bytes up to the data payload plus
    // 1600 data bytes, 1636 in all.
    u32(36 + samples * 2);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);     // PCM
    u16(1);     // mono
    u32(8000);  // sample rate
    u32(16000);  // bytes per second
    u16(2);     // block align
    u16(16);    // bits per sample
    wav.append("data");
    u32(samples * 2);
    // Alternates -3000 and 3000, a square wave; the cast stores -3000 as its 16-bit
    // two's-complement pattern, which reads back as -3000 when taken as signed samples.
    for (quint32 i = 0; i < samples; ++i) u16(quint16(i % 2 ? 3000 : -3000));
    return wav;
}

TEST(DesktopDeviceEffects, RingingRestartsTheSoundFromTheStartAtFullVolume) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ding.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(shortWav());
    file.close();

    auto output = std::make_shared<RecordingOutput>();
    DesktopDeviceEffects effects(output, {}, path);
    EXPECT_TRUE(output->opened.isEmpty());  // loaded on first use
    effects.playRingingSound();
    effects.playRingingSound();  // while the first still plays

    EXPECT_EQ(output->opened, QStringList{"Tarnwick sounds"});
    EXPECT_EQ(output->roles, std::vector<AudioStreamRole>{AudioStreamRole::Sound});
    // Checked after both rings against the recording stream's 0.25 start.
    EXPECT_FLOAT_EQ(output->stream->volume(), 1.0f);
    const QStringList& calls = output->stream->calls;
    // On failure, prints every recorded call in order so the sequence can be read.
    ASSERT_EQ(calls.count("begin 8000"), 2) << qPrintable(calls.join(", "));
    // The second ring stops the first before it begins again.
    EXPECT_GT(calls.lastIndexOf("stop"), calls.indexOf("begin 8000"));
    EXPECT_LT(calls.lastIndexOf("stop"), calls.lastIndexOf("begin 8000"));
}

TEST(DesktopDeviceEffects, MissingSoundIsLoggedOnceAndRingsNothing) {
    auto output = std::make_shared<RecordingOutput>();
    DesktopDeviceEffects effects(output, {}, QStringLiteral(":/sounds/no-such-sound.wav"));
    // Capture begins after construction, so only messages from the two rings are counted; exactly
    // one across both means the second ring adds no second message.
    tarnwick::testing::StderrCapture capture;
    effects.playRingingSound();
    effects.playRingingSound();
    const QString log = capture.text();
    EXPECT_EQ(log.count(QStringLiteral("Error initializing ding sound: ")), 1) << qPrintable(log);
    // Checks only the 8000 Hz begin string, the rate the ringing WAV would have used.
    EXPECT_FALSE(output->stream->calls.contains("begin 8000"));
}

TEST(DesktopDeviceEffects, VibrationIsTheWindowAlertAndThereIsNoTorch) {
    int alerts = 0;
    // The alert lambda counts into `alerts` by reference, so one vibrate() must call it exactly
    // once.
    DesktopDeviceEffects withWindow(nullptr, [&] { ++alerts; });
    withWindow.vibrate();
    EXPECT_EQ(alerts, 1);

    DesktopDeviceEffects headless(nullptr);
    headless.vibrate();  // no window: nothing, and no crash
    EXPECT_FALSE(headless.hasTorch());
    EXPECT_FALSE(headless.lockTorchForConfiguration());
}

}  // namespace
