#pragma once

#include <functional>
#include <memory>

namespace tarnwick {

// A repeating timer created by a RunLoop. It fires until invalidated or destroyed.
// Destroying the last reference invalidates it.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

// The loop a component lives on (the main thread in the program). Every task posted here
// runs on that loop's thread, in the order of its due time; tasks due at the same time run
// in the order they were posted. Thread: post() and postAfter() may be called from any
// thread; scheduleRepeating() and the callbacks belong to the loop's thread.
class RunLoop {
public:
    virtual ~RunLoop() = default;

    virtual void post(std::function<void()> task) = 0;
    // Runs the task once, at least `seconds` seconds from now.
    virtual void postAfter(double seconds, std::function<void()> task) = 0;
    // Calls `tick` every `intervalSeconds` seconds. Firings may come late or be coalesced;
    // callers must measure elapsed time with a Clock rather than count firings.
    virtual std::shared_ptr<RepeatingTimer> scheduleRepeating(double intervalSeconds,
                                                              std::function<void()> tick) = 0;
};

}  // namespace tarnwick
