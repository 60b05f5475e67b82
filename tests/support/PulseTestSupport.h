#pragma once

// A private PulseAudio daemon per test, other applications' streams and a synchronous client
// that looks at and changes the daemon's sink inputs, for the tests of ducking and
// interruptions. Waits are bounded polls; nothing here needs an event loop.

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/volume.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/Eventually.h"

namespace tarnwick::testing {

// A PulseAudio daemon with one null sink "duck", on a socket of its own, with its own home
// (so it loads no user configuration and keeps no stream volumes between runs). With
// `rememberVolumes` it also loads module-stream-restore, as desktops do: a new stream starts
// with the volume the last stream of its group had. start() may be called again after stop():
// the address stays the same.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(bool rememberVolumes = false);
    ~PrivateSoundServer();
    bool start(QString* why);
    void stop();
    QString address() const { return QStringLiteral("unix:") + socket_; }
    QString directory() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    const bool rememberVolumes_;
    QString socket_;
    std::unique_ptr<QProcess> daemon_;
};

struct SinkInput {
    uint32_t index;
    QString application;
    QString processId;
    QString media;
    pa_cvolume volume;
    bool mute;
    bool corked;
    // The volume of channel `i` (every channel when all are equal).
    pa_volume_t channel(unsigned i = 0) const { return volume.values[i]; }
};

// A synchronous libpulse client.
class PulseProbe {
public:
    explicit PulseProbe(const QString& address);
    ~PulseProbe();
    bool connected() const { return context_ != nullptr; }
    std::vector<SinkInput> sinkInputs();
    std::optional<SinkInput> sinkInputOfProcess(qint64 pid);
    std::optional<SinkInput> sinkInputWithMedia(const QString& media);
    bool setMute(uint32_t index, bool mute);
    bool setVolume(uint32_t index, const pa_cvolume& volume);

private:
    bool run(pa_operation* operation);
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

// Another application playing silence forever: pacat with a name and a starting volume (none:
// the server chooses, which is what remembered volumes apply to).
class OtherPlayer {
public:
    OtherPlayer(const QString& address, const QString& name, std::optional<pa_volume_t> volume, int channels = 2);
    ~OtherPlayer();
    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

// A stereo volume of `left` and `right`.
pa_cvolume stereo(pa_volume_t left, pa_volume_t right);

}  // namespace tarnwick::testing
