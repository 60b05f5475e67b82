#pragma once

#include <cstdint>

namespace tarnwick {

// How a timer is set: the values of the "TimingMode" setting (`timingMode`).
enum class FTTimingMode : uint64_t {
    Duration = 0,    // by a duration
    EndingTime = 1,  // by the clock time at which it ends
};

}  // namespace tarnwick
