#pragma once

#include <cstdint>

namespace tarnwick {

// A paused timer: its total remaining time and cycle layout, enough to resume exactly. Kept
// only in memory, in the settings object of the timer (inMemoryRestorableState).
struct FTTimerState {
    int32_t timeRemaining = 0;
    int32_t secondsPerCycle = 0;
    int32_t secondsBetweenCycles = 0;

    bool operator==(const FTTimerState&) const = default;
};

}  // namespace tarnwick
