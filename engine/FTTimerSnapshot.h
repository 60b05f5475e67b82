#pragma once

#include <cstdint>

namespace tarnwick {

// What produced a snapshot.
enum FTTimerSnapshotCause : int32_t {
    FTTimerSnapshotCauseInitial = 0,
    FTTimerSnapshotCauseTick = 1,
    FTTimerSnapshotCauseManual = 2,
    FTTimerSnapshotCauseRestored = 3,
};

// The delay states of the initial delay (FTTimerSnapshot::delayState).
enum FTTimerDelayState : int32_t {
    FTTimerDelayStateNone = 0,        // no delay
    FTTimerDelayStateLastSecond = 1,  // the last delay second: the remaining time moves again
    FTTimerDelayStateHeld = 2,        // the start is held (the second held second)
    FTTimerDelayStateStart = 3,       // the start is held (a start with the initial delay on)
};

// The immutable state a timer model publishes on every change.
//   timeRemaining: total seconds of everything still to run; 0 = not running; < 0 overtime.
//   delayState: 3 and 2 hold the start, 1 is the last delay second, 0 no delay.
struct FTTimerSnapshot {
    int32_t timeRemaining = 0;
    int32_t delayState = 0;
    int32_t cause = 0;

    static FTTimerSnapshot initWithTimeRemaining(int32_t timeRemaining, int32_t delayState, int32_t cause) {
        return FTTimerSnapshot{timeRemaining, delayState, cause};
    }
    bool isEqual(const FTTimerSnapshot& other) const { return *this == other; }
    bool operator==(const FTTimerSnapshot&) const = default;
    int64_t hash() const { return (int64_t(delayState) * 31 + int64_t(cause)) * 31 + int64_t(timeRemaining); }
};

}  // namespace tarnwick
