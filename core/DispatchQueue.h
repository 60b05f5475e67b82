#pragma once

#include <QString>
#include <functional>

namespace tarnwick {

// A labelled serial queue. Ordering guarantee: tasks run one at a time, never concurrently
// with each other; tasks posted with post() run in posting order; a postAfter() task runs no
// earlier than its delay, and tasks that become due at the same time run in posting order.
// Thread: post() and postAfter() may be called from any thread, including from a task.
class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;
    virtual QString label() const = 0;
    virtual void post(std::function<void()> task) = 0;
    virtual void postAfter(double seconds, std::function<void()> task) = 0;
    // True when called from a task running on this queue.
    virtual bool isCurrent() const = 0;
};

// Queue labels used across the application.
inline constexpr const char* kVoiceQueueLabel = "me.ovrin.Talvano.VoiceQueue";
inline constexpr const char* kAudioPlaybackQueueLabel = "me.ovrin.Talvano.AudioPlayback";

}  // namespace tarnwick
