#pragma once

#include <QString>
#include <memory>

#include "platform/api/AudioOutput.h"

namespace tarnwick {

// AudioOutput over the PulseAudio client API (PipeWire serves it too). One client connection
// named "Tarnwick" runs on its own event thread; every stream opens one sound-server stream
// per piece, with the media role "a11y" (speech) or "event" (sounds), so several streams sound
// at once and each shows in the volume mixer under its own name while it plays.
//
// No sound server, or losing it while running: streams play silently with real timing, and one
// line on stderr says so. A lost server is tried again when a piece starts (at most once a
// second); a piece that starts while a connection is being made waits for its outcome, and a
// loop that went silent plays on the server again once it is back. No server is ever spawned.
//
// Thread: any; calls are serialised on the client's lock.
class PulseAudioOutput final : public AudioOutput {
public:
    struct Options {
        // Server address as libpulse takes it ("unix:/run/user/1000/pulse/native"); empty means
        // libpulse's default lookup ($PULSE_SERVER, the session's server).
        QString server;
        // Sink to play on; empty means the server's default (the one the user chose).
        QString sink;
        // False: never contacts a sound server; every stream plays silently with real timing.
        bool connect = true;
    };

    static std::shared_ptr<PulseAudioOutput> create(Options options);
    static std::shared_ptr<PulseAudioOutput> create() { return create(Options{}); }
    ~PulseAudioOutput() override;

    std::shared_ptr<AudioStream> openStream(const QString& name, AudioStreamRole role) override;
    bool hasSoundServer() const override;

    // Blocks until the connection attempt under way, if any, has succeeded or failed (at most
    // the 2 s connection timeout). Returns hasSoundServer().
    bool waitForConnection();

    class Core;

private:
    explicit PulseAudioOutput(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};

}  // namespace tarnwick
