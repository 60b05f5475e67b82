#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace tarnwick {

// Lowers the other applications' playback streams (sink inputs) on the sound server to a
// third of their mixer volume while ducking is on, and sets each back to exactly the volume
// it had when ducking ends. Streams of this process are never touched; streams that start
// while ducking are lowered too; streams without a writable volume are left alone.
//
// Never leaving another application lowered:
// - the lowered streams and their original volumes are kept in a small record file (written
//   atomically at every change, removed when nothing is lowered);
// - the destructor and restoreNow() put everything back before returning (bounded wait);
//   TerminationSignals runs restoreNow() on SIGINT and SIGTERM;
// - after a crash or SIGKILL, the next ducker to connect finds the record and repairs every
//   stream that still has the lowered volume (matched by application name and process id,
//   preferring the same stream index), unless the process that wrote it is still running.
// - a stream that ends while lowered may have left its lowered volume in the server's memory
//   (module-stream-restore starts the next stream of its group with it): such a stream, seen
//   later with exactly that volume, gets the original (or, while ducking, counts as lowered
//   already, so that it is not lowered twice). These stay on record until seen.
// The same repair runs when the sound server comes back after going away, and
//   repairLeftovers() runs it alone, for a start that does not duck (no audio).
//
// It also watches for interruptions: the sound server going away (reported at once) and
// coming back (reported 1.1 s later, so that an output that retries a lost server at most once
// a second reconnects when playback restarts), and this process's stream named
// `ownStreamName` becoming muted or corked for longer than 0.3 s (held). A hold ends when one
// of those streams plays neither muted nor corked; streams that start held (the server
// remembering a mute) neither begin nor end one.
//
// No sound server: one line on stderr, a new attempt every second, nothing else.
// Thread: any; the event callbacks run on the client's event thread and must be quick.
class PulseAudioDucker {
public:
    struct Options {
        // Server address as libpulse takes it; empty means libpulse's default lookup.
        QString server;
        // The record of lowered streams; empty means "ducked-streams.json" in the data directory.
        QString recordPath;
        // Media name of the stream whose being held counts as an interruption.
        QString ownStreamName;
    };
    struct Events {
        std::function<void(bool available)> serverAvailability;
        std::function<void(bool held)> ownStreamHeld;
    };

    static std::shared_ptr<PulseAudioDucker> create(Options options, Events events = {});
    // The repair alone: puts back what an earlier run that ended without restoring (a crash,
    // SIGKILL) left lowered, and returns when that is done or after `timeoutSeconds`. Reads
    // the record only; contacts the sound server only when the record names streams and the
    // process that wrote it is gone. Lowers nothing. Thread: any but the sound-server client's.
    static void repairLeftovers(Options options, double timeoutSeconds);
    ~PulseAudioDucker();
    PulseAudioDucker(const PulseAudioDucker&) = delete;
    PulseAudioDucker& operator=(const PulseAudioDucker&) = delete;

    // Starts or ends ducking; returns at once, the server does it shortly after.
    void setDucking(bool ducking);
    bool isDucking() const;
    // Ends ducking and waits until every lowered stream is back (at most `timeoutSeconds`).
    void restoreNow(double timeoutSeconds = 1.0);
    // Waits until the connection attempt and every request made so far are done (at most
    // `timeoutSeconds`); false on timeout.
    bool waitUntilSettled(double timeoutSeconds);
    bool isConnected() const;
    // How many streams are lowered now.
    int duckedStreamCount() const;

    // Factor applied to each channel of the mixer volume.
    static constexpr double kDuckFactor = 1.0 / 3.0;

    class Core;

private:
    explicit PulseAudioDucker(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};

}  // namespace tarnwick
