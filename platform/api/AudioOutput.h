#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarnwick {

// One named playback stream of the sound server, as the user sees it in the volume mixer.
// It plays one piece of sound at a time: 16-bit signed mono PCM at the piece's sample rate.
// Starting a piece ends the one before it as stop() does.
//
// Callbacks (`started`, `drained`) run with the output's lock held, on an audio thread or
// inside a call as stated below: they must be quick (post work elsewhere) and may call this
// stream again. A callback of a piece
// never runs once that piece has ended: after stop() or begin() returns, the earlier piece is
// silent for good.
//
// Without a sound server a stream keeps real timing: a piece takes as long as its samples
// last and then reports `drained`.
//
// Thread: any; calls are serialised.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    virtual QString name() const = 0;

    // Starts a new piece at `sampleRate` Hz. `started` runs once, when its first samples are
    // handed to the sound server (without a server: when its first samples are written); it
    // may run inside write().
    virtual void begin(int sampleRate, std::function<void()> started = {}) = 0;
    // Appends samples to the current piece. Ignored when no piece is open.
    virtual void write(const int16_t* samples, size_t count) = 0;
    // Closes the current piece: `drained` runs once all of it has been played. A piece with
    // no samples drains at once (still on the audio thread, never inside this call).
    virtual void drain(std::function<void()> drained) = 0;
    // Starts a new piece that plays `samples` over and over until stop() or begin().
    virtual void loop(int sampleRate, std::shared_ptr<const std::vector<int16_t>> samples,
                      std::function<void()> started = {}) = 0;
    // Silences the current piece at once and drops what is still queued. No callback of that
    // piece runs any more.
    virtual void stop() = 0;
    // True from begin()/loop() until the piece has drained or was stopped.
    virtual bool isPlaying() const = 0;

    // Loudness of what is written from now on: 0 silent … 1 as written (linear amplitude).
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
};

// The sound server connection that streams are opened on. Thread: any.
// What a stream carries, which decides how the sound server and the desktop treat it (its
// media role). Neither role pauses or lowers other applications.
enum class AudioStreamRole {
    Speech,  // spoken reminders
    Sound,   // the ringing sound and the keep-alive loops
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // A new stream named `name` ("Tarnwick voice 1", "Tarnwick sounds" …).
    virtual std::shared_ptr<AudioStream> openStream(const QString& name, AudioStreamRole role) = 0;
    // True while connected to a sound server (false means streams play silently).
    virtual bool hasSoundServer() const = 0;
};

// Plays one sound resource, once or looped, on its own stream. Thread: any.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    // Plays from the start; a sound already playing restarts.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // True: play() repeats the sound until stop(). False (the default): play() plays it once.
    virtual void setLooping(bool looping) = 0;
    // 0 … 1, linear amplitude; applies to what is played from now on (a sound already
    // playing changes within the stream's buffer, about 0.15 s).
    virtual void setVolume(float volume) = 0;
    // Length of the sound in seconds.
    virtual double duration() const = 0;
};

}  // namespace tarnwick
