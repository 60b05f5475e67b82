#pragma once

#include <cstdint>

#include "core/Signal.h"

namespace tarnwick {

// Anything that holds running timers: the quick timer and the two registries. The shell
// stops them all together and adds their counts up for its badges.
// Thread: the main thread.
class FTTimerOwner {
  public:
    virtual ~FTTimerOwner() = default;
    // Stops every timer this owner holds (a stop as the user's: paused states are kept).
    virtual void stopAllActiveTimers() = 0;
    // How many of its timers count down now, overtime included.
    virtual int64_t activeTimerCount() const = 0;
    // The same as a signal: the current count on subscription, then every change.
    virtual Signal<int64_t> activeTimerCountSignal() const = 0;
};

}  // namespace tarnwick
