#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/api/AudioOutput.h"

namespace tarnwick {

enum class AudioInterruption {
    Began,  // the session's playback was taken away (sound server gone, our stream held)
    Ended,  // it can play again; players stay stopped until played again
};

// The application's audio session: playback that mixes with other applications' audio and,
// when its category says so, lowers ("ducks") the other applications' volume while it is
// active. Ducking follows the category in force at activation and ends with deactivation, so
// a category change takes effect at the next activation. The session also reports
// interruptions; while interrupted, its players report isPlaying() false.
// Thread: the calls from one serial queue (the audio queue); the interruption handler runs on
// any thread.
class AudioSession {
public:
    virtual ~AudioSession() = default;
    // Playback category with mix-with-others, plus duck-others when `ducksOthers`. False, with
    // `error` set, when it cannot be set.
    virtual bool setCategory(bool ducksOthers, QString* error) = 0;
    virtual bool setActive(bool active, QString* error) = 0;
    // A player of a sound resource (":/sounds/default.wav") on this session. Null, with `error`
    // set, when it cannot be loaded.
    virtual std::shared_ptr<AudioPlayer> makePlayer(const QString& resource, QString* error) = 0;
    virtual void setInterruptionHandler(std::function<void(AudioInterruption)> handler) = 0;
};

}  // namespace tarnwick
