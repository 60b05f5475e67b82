#pragma once

#include <QString>
#include <memory>
#include <mutex>

#include "platform/api/AudioOutput.h"
#include "platform/api/AudioSession.h"
#include "platform/linux/PulseAudioDucker.h"

namespace tarnwick {

// The audio session on the sound server. Its players are sound resources looped or played
// on streams of the given output, all named `streamName` in the volume mixer. Activating with
// the duck-others category lowers the other applications (PulseAudioDucker) until
// deactivation. Interruptions: the sound server going away, or our stream being muted or
// corked by someone else, begins one while the session is active; the server coming back, or
// one of our streams playing unheld again, ends it. While interrupted, the players report isPlaying()
// false, and so does a player last started before the server came back (it plays into the
// silence of the lost server), so the owner's recovery plays them again.
// Thread: the calls from one serial queue; the interruption handler runs on the sound-server
// client's event thread.
class PulseAudioSession final : public AudioSession, public std::enable_shared_from_this<PulseAudioSession> {
public:
    struct Options {
        std::shared_ptr<AudioOutput> output;
        // Server address for the ducking client; empty means libpulse's default lookup.
        QString server;
        // The record of lowered streams; empty means the ducker's default.
        QString duckingRecordPath;
        QString streamName = QStringLiteral("Tarnwick keep-alive");
    };

    static std::shared_ptr<PulseAudioSession> create(Options options);

    bool setCategory(bool ducksOthers, QString* error) override;
    bool setActive(bool active, QString* error) override;
    std::shared_ptr<AudioPlayer> makePlayer(const QString& resource, QString* error) override;
    void setInterruptionHandler(std::function<void(AudioInterruption)> handler) override;

    bool isInterrupted() const;
    // How many times the sound server came back after going away.
    uint64_t serverReturns() const;
    const std::shared_ptr<PulseAudioDucker>& ducker() const { return ducker_; }

private:
    explicit PulseAudioSession(Options options);
    void serverAvailabilityChanged(bool available);
    void ownStreamHeldChanged(bool held);
    void update();

    const Options options_;
    std::shared_ptr<PulseAudioDucker> ducker_;

    mutable std::mutex mutex_;
    bool ducksOthers_ = false;
    bool active_ = false;
    bool serverLost_ = false;
    bool streamHeld_ = false;
    bool reportedBegan_ = false;
    uint64_t serverReturns_ = 0;
    std::function<void(AudioInterruption)> handler_;
};

}  // namespace tarnwick
