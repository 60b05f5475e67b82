/*
 * Plays mono 16-bit sound for named streams through a PulseAudio client. When there is no server,
 * each piece plays silently and ends when its samples would have finished, so its timing is kept.
 * A PulseAudioStream holds at most one PulseAudioPiece. Its methods take the core's lock and hand
 * the piece to Core, which picks a mode: Waiting while connecting, Pulse with a server stream, or
 * Null for silence. Core feeds the server in pump() and ends a piece through a server drain or a
 * timed task on timing_. Losing the server silences every live piece, and its return reopens
 * waiting pieces and loops. Without a server, a new piece starts a connection attempt at most once
 * a second.
 */
#include "platform/linux/PulseAudioOutput.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <set>

#include "core/Log.h"
#include "platform/linux/PulseConnection.h"
#include "core/ThreadDispatchQueue.h"

namespace tarnwick {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A connection attempt that has not succeeded by then counts as failed.
constexpr pa_usec_t kConnectTimeoutUsec = 2 * PA_USEC_PER_SEC;
// Least time between two connection attempts while there is no server.
constexpr auto kRetryInterval = std::chrono::seconds(1);
// Target buffer of a stream, which the server keeps filled by asking for more: short for a
// piece, so that it starts and stops promptly; longer for a loop, which plays for minutes and
// should not keep the server busy.
constexpr pa_usec_t kPieceLatencyUsec = 150 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLoopLatencyUsec = 1000 * PA_USEC_PER_MSEC;
// A piece's samples are all there long before they play, so up to this much is handed to the
// server at once, beyond what it asks for: playback then never waits for a request (which on
// some sinks comes late and would stretch the speech).
constexpr double kEagerSeconds = 20.0;

// Drops the reference to an operation whose result is never awaited. The libpulse calls return
// null when they fail, hence the check.
void releaseOperation(pa_operation* operation) {
    if (operation) pa_operation_unref(operation);
}

}  // namespace

// Declared early because a piece points back to the stream that owns it.
class PulseAudioStream;

// One piece of sound of a stream, from begin()/loop() to its end. Owned by its stream; the
// sound-server stream callbacks get it as user data and are detached before it is freed.
struct PulseAudioPiece {
    // Waiting: a connection attempt is under way and samples queue in pending. Pulse: a server
    // stream exists. Null: nothing is played and only the length in frames is kept, to time the
    // end.
    enum class Mode { Waiting, Pulse, Null };

    // Comes from nextPieceId(), so the first piece gets 1. A delayed silent end compares it with
    // the stream's current piece, so it never ends a newer piece of the same stream.
    std::uint64_t id = 0;
    // Neither pointer owns anything. The owning stream holds the core through a shared_ptr, so the
    // core outlives the piece.
    PulseAudioOutput::Core* core = nullptr;
    PulseAudioStream* owner = nullptr;
    // Already clamped by openPiece() to 1000–192000.
    int sampleRate = 0;
    // With frames, this fixes when a silent piece ends: startTime + frames / sampleRate.
    SteadyClock::time_point startTime;
    // Counted in Null mode too, so a silent end still covers everything written. It stays 0 for a
    // loop, which never takes write().
    std::uint64_t frames = 0;              // samples written so far
    std::deque<int16_t> pending;           // written, not yet handed to the server
    // Non-null marks a loop. write() and drain() ignore loops, so a loop never has pending
    // samples.
    std::shared_ptr<const std::vector<int16_t>> loop;
    // Index into *loop of the next sample to hand over. It wraps modulo the loop's size.
    size_t loopPosition = 0;
    // 20 s worth for a piece (960000 samples at 48 kHz) and 0 for a loop. It shrinks by each
    // amount written.
    size_t eagerSamples = 0;               // may still be written beyond the server's requests
    std::function<void()> started;
    std::function<void()> drained;
    bool startReported = false;
    bool closing = false;                  // drain() called: no more samples
    bool done = false;                     // drained
    Mode mode = Mode::Waiting;
    // The one reference this piece holds. It is null once released, and pump() does nothing then.
    pa_stream* stream = nullptr;
    pa_operation* drainOperation = nullptr;
    // Makes sure the drain is requested only once, however many write requests follow.
    bool drainIssued = false;
};

// The shared state of an output: the client connection and its streams. Every member is
// guarded by lock().
class PulseAudioOutput::Core {
public:
    explicit Core(PulseAudioOutput::Options options);
    ~Core();

    // The connection's own lock, so stream methods and the connection's callbacks share one mutex.
    void lock() { connection_.lock(); }
    void unlock() { connection_.unlock(); }

    void start();
    bool hasServer();
    bool waitForConnection();

    // The set lets onReady()/onLost() reach every live stream's piece. It also lets a delayed
    // silent end check that its stream still exists.
    void registerStream(PulseAudioStream* stream) { streams_.insert(stream); }
    void unregisterStream(PulseAudioStream* stream) { streams_.erase(stream); }
    std::uint64_t nextPieceId() { return ++lastPieceId_; }

    // Decides how a new piece starts and opens its server stream when connected.
    void startPiece(PulseAudioPiece& piece);
    void endPiece(PulseAudioPiece& piece);
    // Hands pending or loop samples to a ready server stream, then requests the drain once a
    // closing piece has nothing left.
    void pump(PulseAudioPiece& piece);
    // Keeps the piece going without sound. It releases the server stream and drops the unplayed
    // samples, which are already counted in frames.
    void fallBackToSilence(PulseAudioPiece& piece);
    void scheduleSilentEnd(PulseAudioPiece& piece);
    void reportStart(PulseAudioPiece& piece);

private:
    void connect();
    void onReady();
    void onLost(const QString& reason, bool wasReady);
    void freeConnectTimeout();
    void openServerStream(PulseAudioPiece& piece);
    void releaseServerStream(PulseAudioPiece& piece);
    void finishPiece(PulseAudioPiece& piece);

    static void connectTimeoutCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
    static void streamStateCallback(pa_stream*, void* piece);
    static void streamWriteCallback(pa_stream*, size_t, void* piece);
    static void streamDrainCallback(pa_stream*, int success, void* piece);
    static void disconnectWhenReadyCallback(pa_stream*, void*);

    const PulseAudioOutput::Options options_;
    // The timer that fails a connection attempt that is still pending after 2 s.
    pa_time_event* connectTimeout_ = nullptr;
    // When the last attempt started or the server was lost; startPiece() spaces retries from it.
    SteadyClock::time_point lastAttempt_{};
    // Keeps the log to one line per silent period, not one per failed attempt.
    bool announcedSilence_ = false;
    std::set<PulseAudioStream*> streams_;
    std::uint64_t lastPieceId_ = 0;
    // Reused buffer for each chunk written, so pump() does not allocate every time.
    std::vector<int16_t> scratch_;
    // Without an event thread when options_.connect is false. After the members its callbacks
    // use, so that it is torn down before them.
    PulseConnection connection_;
    // Runs the ends of silent pieces. Destroyed first, so its tasks never outlive the rest.
    std::unique_ptr<ThreadDispatchQueue> timing_;

    friend class PulseAudioStream;
};

// Holds the core's lock for the scope that creates it.
class CoreLock {
public:
    explicit CoreLock(PulseAudioOutput::Core& core) : core_(core) { core_.lock(); }
    ~CoreLock() { core_.unlock(); }
    CoreLock(const CoreLock&) = delete;
    CoreLock& operator=(const CoreLock&) = delete;

private:
    PulseAudioOutput::Core& core_;
};

class PulseAudioStream final : public AudioStream {
public:
    PulseAudioStream(std::shared_ptr<PulseAudioOutput::Core> core, QString name, AudioStreamRole role)
        : core_(std::move(core)), name_(std::move(name)), role_(role) {
        // Registered under the lock so onReady()/onLost() never iterate the set while it changes.
        CoreLock lock(*core_);
        core_->registerStream(this);
    }
    ~PulseAudioStream() override {
        CoreLock lock(*core_);
        // Ends the piece before unregistering, so a pending silent end finds the stream gone and
        // does nothing. The drained callback is not called.
        endPiece();
        core_->unregisterStream(this);
    }

    QString name() const override { return name_; }
    AudioStreamRole role() const { return role_; }

    void begin(int sampleRate, std::function<void()> started) override {
        CoreLock lock(*core_);
        openPiece(sampleRate, std::move(started), nullptr);
    }

    void write(const int16_t* samples, size_t count) override {
        // An empty write changes nothing, so it returns without taking the lock.
        if (count == 0) return;
        CoreLock lock(*core_);
        // Samples are ignored with no piece, after drain(), for a loop, or once the piece is done.
        if (!piece_ || piece_->closing || piece_->loop || piece_->done) return;
        piece_->frames += count;
        // Silent piece: the samples are only counted. The first write reports the start, since
        // frames is now above 0.
        if (piece_->mode == PulseAudioPiece::Mode::Null) {
            core_->reportStart(*piece_);
            return;
        }
        // In Waiting mode pump() returns at once, so samples build up here until the server stream
        // is ready.
        piece_->pending.insert(piece_->pending.end(), samples, samples + count);
        core_->pump(*piece_);
    }

    void drain(std::function<void()> drained) override {
        CoreLock lock(*core_);
        if (!piece_ || piece_->closing || piece_->loop || piece_->done) return;
        piece_->closing = true;
        piece_->drained = std::move(drained);
        // A Waiting piece just stays closing; pump() issues the drain once its stream is ready and
        // pending is empty.
        if (piece_->mode == PulseAudioPiece::Mode::Null)
            core_->scheduleSilentEnd(*piece_);
        else
            core_->pump(*piece_);
    }

    void loop(int sampleRate, std::shared_ptr<const std::vector<int16_t>> samples,
              std::function<void()> started) override {
        CoreLock lock(*core_);
        // An empty or null loop just stops whatever was playing.
        if (!samples || samples->empty()) {
            endPiece();
            return;
        }
        openPiece(sampleRate, std::move(started), std::move(samples));
    }

    void stop() override {
        CoreLock lock(*core_);
        endPiece();
    }

    bool isPlaying() const override {
        CoreLock lock(*core_);
        // Stays true after drain() until the piece has finished. stop() frees the piece, which
        // makes it false.
        return piece_ && !piece_->done;
    }

    // NaN is ignored, and other values are clamped to 0–1. Only samples pumped later are scaled;
    // what the server already holds is not.
    void setVolume(float volume) override {
        if (std::isnan(volume)) return;
        CoreLock lock(*core_);
        volume_ = std::clamp(volume, 0.0f, 1.0f);
    }
    float volume() const override {
        CoreLock lock(*core_);
        return volume_;
    }

    // Under the core's lock.
    PulseAudioPiece* piece() const { return piece_.get(); }
    float volumeLocked() const { return volume_; }

private:
    void openPiece(int sampleRate, std::function<void()> started,
                   std::shared_ptr<const std::vector<int16_t>> loop) {
        // The previous piece ends without its drained callback.
        endPiece();
        piece_ = std::make_unique<PulseAudioPiece>();
        piece_->id = core_->nextPieceId();
        piece_->core = core_.get();
        piece_->owner = this;
        // For example, a rate of 500 becomes 1000, and 400000 becomes 192000.
        piece_->sampleRate = std::clamp(sampleRate, 1000, 192000);
        piece_->startTime = SteadyClock::now();
        piece_->started = std::move(started);
        piece_->loop = std::move(loop);
        core_->startPiece(*piece_);
        // A loop has all its samples already. Silent, it reports its start at once. Otherwise it
        // fills the server now, which does nothing while Waiting.
        if (piece_->loop) {
            if (piece_->mode == PulseAudioPiece::Mode::Null)
                core_->reportStart(*piece_);
            else
                core_->pump(*piece_);
        }
    }

    void endPiece() {
        // Marks the piece done and frees it; no callback runs.
        if (!piece_) return;
        core_->endPiece(*piece_);
        piece_.reset();
    }

    std::shared_ptr<PulseAudioOutput::Core> core_;
    const QString name_;
    const AudioStreamRole role_;
    float volume_ = 1.0f;
    std::unique_ptr<PulseAudioPiece> piece_;
};

// ---------------------------------------------------------------------------------------------

PulseAudioOutput::Core::Core(PulseAudioOutput::Options options)
    : options_(std::move(options)),
      connection_("Tarnwick.Pulse", "Tarnwick",
                  {.ready = [this] { onReady(); },
                   .lost = [this](const QString& reason, bool wasReady) { onLost(reason, wasReady); },
                   .closing = [this] { freeConnectTimeout(); }}) {
    timing_ = std::make_unique<ThreadDispatchQueue>(QStringLiteral("Tarnwick.AudioTiming"));
    // If the client cannot start, one line is logged and silence counts as announced, so onLost()
    // does not log it again.
    if (options_.connect && !connection_.start()) {
        logLine(QStringLiteral("Tarnwick: cannot start the sound-server client; sound is silent, timing kept"));
        announcedSilence_ = true;
    }
}

PulseAudioOutput::Core::~Core() { timing_.reset(); }

void PulseAudioOutput::Core::start() {
    CoreLock guard(*this);
    // Connects only when the client's event thread runs.
    if (connection_.isRunning()) connect();
}

bool PulseAudioOutput::Core::hasServer() {
    CoreLock guard(*this);
    return connection_.state() == PulseConnection::State::Ready;
}

bool PulseAudioOutput::Core::waitForConnection() { return connection_.waitForResult(); }

void PulseAudioOutput::Core::connect() {
    // Noted before connecting, so a new piece waits kRetryInterval before trying again even if
    // this attempt fails at once.
    lastAttempt_ = SteadyClock::now();
    connection_.connect(options_.server);
    // The timer is armed only while the attempt is still pending; a synchronous failure leaves
    // nothing to time.
    if (connection_.state() == PulseConnection::State::Connecting)
        connectTimeout_ = pa_context_rttime_new(connection_.context(), pa_rtclock_now() + kConnectTimeoutUsec,
                                                &Core::connectTimeoutCallback, this);
}

void PulseAudioOutput::Core::connectTimeoutCallback(pa_mainloop_api* api, pa_time_event* event,
                                                    const struct timeval*, void* self) {
    auto* core = static_cast<Core*>(self);
    // The event is freed on every firing. A timer that is no longer the current one changes
    // nothing else.
    api->time_free(event);
    if (core->connectTimeout_ != event) return;
    core->connectTimeout_ = nullptr;
    if (core->connection_.state() == PulseConnection::State::Connecting)
        core->connection_.fail(QStringLiteral("connection timed out"));
}

void PulseAudioOutput::Core::freeConnectTimeout() {
    // Also runs when the connection closes, so the timer never fires on a context being torn down.
    if (!connectTimeout_) return;
    connection_.api()->time_free(connectTimeout_);
    connectTimeout_ = nullptr;
}

void PulseAudioOutput::Core::onReady() {
    freeConnectTimeout();
    if (announcedSilence_) {
        logLine(QStringLiteral("Tarnwick: connected to the sound server; sound is back"));
        announcedSilence_ = false;
    }
    for (PulseAudioStream* stream : streams_) {
        PulseAudioPiece* piece = stream->piece();
        if (!piece || piece->done) continue;
        // A loop that went silent with the server plays on it again; a silent piece keeps
        // its timing to its end.
        if (piece->mode == PulseAudioPiece::Mode::Waiting || (piece->mode == PulseAudioPiece::Mode::Null && piece->loop))
            openServerStream(*piece);
    }
}

void PulseAudioOutput::Core::onLost(const QString& reason, bool wasReady) {
    freeConnectTimeout();
    // Starts the retry interval at the loss, so a piece right after it stays silent for a second.
    lastAttempt_ = SteadyClock::now();
    if (!announcedSilence_) {
        logLine(wasReady ? QStringLiteral("Tarnwick: lost the sound server (%1); sound is silent, timing "
                                          "kept, until it returns").arg(reason)
                         : QStringLiteral("Tarnwick: no sound server (%1); sound is silent, timing kept")
                               .arg(reason));
        announcedSilence_ = true;
    }
    // Waiting and Pulse pieces go silent. Closing ones are then timed to end at startTime + frames
    // / sampleRate.
    for (PulseAudioStream* stream : streams_) {
        PulseAudioPiece* piece = stream->piece();
        if (piece && piece->mode != PulseAudioPiece::Mode::Null) fallBackToSilence(*piece);
    }
}

void PulseAudioOutput::Core::startPiece(PulseAudioPiece& piece) {
    // Retry example: the server is lost at t. A piece at t+0.5 s plays silent. A piece at t+1.2 s
    // starts a new attempt and waits if the attempt is still connecting.
    if (connection_.state() == PulseConnection::State::Unavailable && connection_.isRunning() &&
        SteadyClock::now() - lastAttempt_ >= kRetryInterval)
        connect();
    switch (connection_.state()) {
    case PulseConnection::State::Ready:
        openServerStream(piece);
        break;
    case PulseConnection::State::Connecting:
        piece.mode = PulseAudioPiece::Mode::Waiting;
        break;
    case PulseConnection::State::Unavailable:
        piece.mode = PulseAudioPiece::Mode::Null;
        break;
    }
}

void PulseAudioOutput::Core::openServerStream(PulseAudioPiece& piece) {
    const bool speech = piece.owner->role() == AudioStreamRole::Speech;
    const QByteArray name = piece.owner->name().toUtf8();
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16NE;
    sampleFormat.rate = std::uint32_t(piece.sampleRate);
    // One channel, so one sample is one frame; frames counts both.
    sampleFormat.channels = 1;
    pa_proplist* properties = pa_proplist_new();
    // Never "phone": the desktop's role-cork module would pause other applications for it.
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, speech ? "a11y" : "event");
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, name.constData());
    pa_stream* stream =
        pa_stream_new_with_proplist(connection_.context(), name.constData(), &sampleFormat, nullptr, properties);
    pa_proplist_free(properties);
    // Without a stream the piece goes silent, keeping its timing.
    if (!stream) {
        piece.mode = PulseAudioPiece::Mode::Null;
        fallBackToSilence(piece);
        return;
    }
    piece.stream = stream;
    piece.mode = PulseAudioPiece::Mode::Pulse;
    // The piece's address is the user data. releaseServerStream() detaches both callbacks before
    // the piece can be freed.
    pa_stream_set_state_callback(stream, &Core::streamStateCallback, &piece);
    pa_stream_set_write_callback(stream, &Core::streamWriteCallback, &piece);
    pa_buffer_attr attributes{};
    // -1 lets the server choose this value, and prebuf, minreq and fragsize below.
    attributes.maxlength = std::uint32_t(-1);
    // At 48 kHz, 150 ms is 7200 frames, or 14400 bytes; a loop's 1 s is 96000 bytes.
    attributes.tlength = std::uint32_t(pa_usec_to_bytes(piece.loop ? kLoopLatencyUsec : kPieceLatencyUsec, &sampleFormat));
    piece.eagerSamples = piece.loop ? 0 : size_t(kEagerSeconds * piece.sampleRate);
    attributes.prebuf = std::uint32_t(-1);
    attributes.minreq = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(-1);
    const QByteArray sink = options_.sink.toUtf8();
    // An empty sink name passes null, so the server picks its default sink.
    if (pa_stream_connect_playback(stream, sink.isEmpty() ? nullptr : sink.constData(), &attributes,
                                   PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
        fallBackToSilence(piece);
}

void PulseAudioOutput::Core::releaseServerStream(PulseAudioPiece& piece) {
    if (!piece.stream) return;
    pa_stream* stream = piece.stream;
    piece.stream = nullptr;
    // Detached first, so no state, write or drain callback reaches a piece that may be freed right
    // after.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    if (piece.drainOperation) {
        // Cancelled so that streamDrainCallback() cannot run for a released stream.
        pa_operation_cancel(piece.drainOperation);
        pa_operation_unref(piece.drainOperation);
        piece.drainOperation = nullptr;
    }
    if (pa_stream_get_state(stream) == PA_STREAM_READY) {
        // Silence at once and drop what the server still holds, then let the stream go.
        releaseOperation(pa_stream_cork(stream, 1, nullptr, nullptr));
        releaseOperation(pa_stream_flush(stream, nullptr, nullptr));
    }
    if (pa_stream_get_state(stream) == PA_STREAM_READY) {
        pa_stream_disconnect(stream);
    } else if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
        // Cannot be disconnected before the server has answered: do it then. The context keeps
        // the stream alive meanwhile.
        pa_stream_set_state_callback(stream, &Core::disconnectWhenReadyCallback, nullptr);
    }
    // Drops this piece's reference.
    pa_stream_unref(stream);
}

void PulseAudioOutput::Core::endPiece(PulseAudioPiece& piece) {
    releaseServerStream(piece);
    // No drained callback: ending is not finishing.
    piece.done = true;
}

void PulseAudioOutput::Core::streamStateCallback(pa_stream* stream, void* data) {
    auto& piece = *static_cast<PulseAudioPiece*>(data);
    Core& core = *piece.core;
    switch (pa_stream_get_state(stream)) {
    // Ready: queued samples, or the loop, go to the server now.
    case PA_STREAM_READY:
        core.pump(piece);
        break;
    // A failed or ended stream plays on silently and keeps its timing.
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        core.fallBackToSilence(piece);
        break;
    default:
        break;
    }
}

void PulseAudioOutput::Core::disconnectWhenReadyCallback(pa_stream* stream, void*) {
    if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
}

// The server asks for more. pump() writes at least what it asks, as long as samples remain.
void PulseAudioOutput::Core::streamWriteCallback(pa_stream*, size_t, void* data) {
    auto& piece = *static_cast<PulseAudioPiece*>(data);
    piece.core->pump(piece);
}

void PulseAudioOutput::Core::streamDrainCallback(pa_stream*, int success, void* data) {
    auto& piece = *static_cast<PulseAudioPiece*>(data);
    Core& core = *piece.core;
    releaseOperation(piece.drainOperation);
    piece.drainOperation = nullptr;
    // A completed drain finishes the piece and reports drained. A failed one goes silent, and
    // since the piece is closing, its end is timed from startTime.
    if (success)
        core.finishPiece(piece);
    else
        core.fallBackToSilence(piece);
}

void PulseAudioOutput::Core::pump(PulseAudioPiece& piece) {
    // Only a Pulse piece with its stream ready is fed; a Waiting piece keeps its pending samples.
    if (piece.mode != PulseAudioPiece::Mode::Pulse || !piece.stream || piece.done) return;
    if (pa_stream_get_state(piece.stream) != PA_STREAM_READY) return;
    // Example: the server asks for 3600 samples while eagerSamples is 960000, so a 5 s piece at 48
    // kHz (240000 samples) is handed over in one pump. Once eagerSamples runs out, room is what
    // the server asks.
    size_t room = std::max(pa_stream_writable_size(piece.stream) / sizeof(int16_t), piece.eagerSamples);
    // Volume is read once per pump and applied to the samples as they are written.
    const float gain = piece.owner->volumeLocked();
    while (room > 0) {
        size_t count = 0;
        if (!piece.pending.empty()) {
            count = std::min(room, piece.pending.size());
            scratch_.resize(count);
            std::copy_n(piece.pending.begin(), count, scratch_.begin());
            piece.pending.erase(piece.pending.begin(), piece.pending.begin() + std::ptrdiff_t(count));
        } else if (piece.loop) {
            const auto& loop = *piece.loop;
            scratch_.resize(room);
            while (count < room) {
                // Copies up to the loop's end, then wraps. Example: loop of 1000, position 900,
                // room 250 → 100 then 150 samples, leaving position at 150.
                const size_t n = std::min(room - count, loop.size() - piece.loopPosition);
                std::copy_n(loop.begin() + std::ptrdiff_t(piece.loopPosition), n, scratch_.begin() + std::ptrdiff_t(count));
                count += n;
                piece.loopPosition = (piece.loopPosition + n) % loop.size();
            }
        }
        // Nothing is pending and it is not a loop: stop writing until more samples come.
        if (count == 0) break;
        if (gain < 1.0f) {
            for (size_t i = 0; i < count; ++i)
                scratch_[i] = int16_t(std::lround(float(scratch_[i]) * gain));
        }
        if (pa_stream_write(piece.stream, scratch_.data(), count * sizeof(int16_t), nullptr, 0,
                            PA_SEEK_RELATIVE) < 0) {
            fallBackToSilence(piece);
            return;
        }
        // The first successful write reports the start.
        reportStart(piece);
        room -= count;
        piece.eagerSamples -= std::min(piece.eagerSamples, count);
    }
    // The drain is requested only after every pending sample is with the server, and only once.
    if (piece.closing && piece.pending.empty() && !piece.drainIssued) {
        piece.drainIssued = true;
        piece.drainOperation = pa_stream_drain(piece.stream, &Core::streamDrainCallback, &piece);
        if (!piece.drainOperation) fallBackToSilence(piece);
    }
}

void PulseAudioOutput::Core::reportStart(PulseAudioPiece& piece) {
    // Reports at most once, never for a finished piece, and never for a non-loop piece with no
    // samples yet. An empty piece can therefore report drained without ever reporting a start.
    if (piece.startReported || piece.done) return;
    if (!piece.loop && piece.frames == 0) return;
    piece.startReported = true;
    if (piece.started) piece.started();
}

void PulseAudioOutput::Core::fallBackToSilence(PulseAudioPiece& piece) {
    if (piece.done) return;
    releaseServerStream(piece);
    piece.mode = PulseAudioPiece::Mode::Null;
    piece.pending.clear();
    reportStart(piece);
    // A piece already closing ends on the timer; otherwise drain() will schedule it.
    if (piece.closing) scheduleSilentEnd(piece);
}

void PulseAudioOutput::Core::scheduleSilentEnd(PulseAudioPiece& piece) {
    // Example: 48000 frames at 48 kHz, started 0.4 s ago, gives a delay of 0.6 s. An overdue end
    // runs with delay 0.
    const auto length = std::chrono::duration<double>(double(piece.frames) / piece.sampleRate);
    const auto end = piece.startTime + std::chrono::duration_cast<SteadyClock::duration>(length);
    const double delay = std::max(0.0, std::chrono::duration<double>(end - SteadyClock::now()).count());
    // Captures the stream and the id, not the piece, which may be freed before the task runs.
    timing_->postAfter(delay, [this, owner = piece.owner, id = piece.id] {
        CoreLock guard(*this);
        if (!streams_.count(owner)) return;
        PulseAudioPiece* current = owner->piece();
        // Gives up if the stream now has another piece, or if this one is back on the server after
        // a reconnect.
        if (!current || current->id != id || current->mode != PulseAudioPiece::Mode::Null) return;
        finishPiece(*current);
    });
}

void PulseAudioOutput::Core::finishPiece(PulseAudioPiece& piece) {
    if (piece.done) return;
    // Reported first, so that started always comes before drained.
    reportStart(piece);
    releaseServerStream(piece);
    piece.done = true;
    if (piece.drained) piece.drained();
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<PulseAudioOutput> PulseAudioOutput::create(Options options) {
    auto core = std::make_shared<Core>(std::move(options));
    // Starts connecting only once the core is fully built, since the connection's callbacks use
    // it.
    core->start();
    return std::shared_ptr<PulseAudioOutput>(new PulseAudioOutput(std::move(core)));
}

PulseAudioOutput::PulseAudioOutput(std::shared_ptr<Core> core) : core_(std::move(core)) {}

PulseAudioOutput::~PulseAudioOutput() = default;

std::shared_ptr<AudioStream> PulseAudioOutput::openStream(const QString& name, AudioStreamRole role) {
    // Every stream holds the core, so the core lives as long as any stream even after the output
    // is gone.
    return std::make_shared<PulseAudioStream>(core_, name, role);
}

bool PulseAudioOutput::hasSoundServer() const { return core_->hasServer(); }

bool PulseAudioOutput::waitForConnection() { return core_->waitForConnection(); }

}  // namespace tarnwick
