#pragma once

#include <cstdint>
#include <memory>

#include "settings/FTTimerState.h"

namespace tarnwick {

class FTUserDefaults;

// The cycle layout of one timer and the mapping from its total remaining time T to what is
// shown. With L = SPC + SBC + 1, N cycles start at SPC + (N − 1) × L; within each block of L
// seconds the cycle shows SPC … 0 and the gap before it SBC … 1. All arithmetic is signed
// 32-bit and truncates toward zero. Thread: the main thread (read from the voice model too).
class FTRemainingTimeInterpreter {
public:
    explicit FTRemainingTimeInterpreter(std::shared_ptr<FTUserDefaults> timerUserDefaults)
        : timerUserDefaults_(std::move(timerUserDefaults)) {}

    void resetWithSecondsPerCycle(int32_t secondsPerCycle, int32_t secondsBetweenCycles) {
        secondsPerCycle_ = secondsPerCycle;
        secondsBetweenCycles_ = secondsBetweenCycles;
    }
    int32_t secondsPerCycle() const { return secondsPerCycle_; }
    int32_t secondsBetweenCycles() const { return secondsBetweenCycles_; }
    int32_t cycleLength() const;
    int32_t displayedSecondsPerCycle() const { return secondsPerCycle_; }

    int32_t calculateTotalRemainingTimeForNumberOfCycles(int32_t cycles) const;
    int32_t fullCyclesForRemainingTime(int32_t total) const;
    int32_t remainingTimeForCurrentCycle(int32_t total) const;
    bool isBetweenCyclesForRemainingTime(int32_t total) const;
    int32_t timeToDisplayWhenCountingDownForRemainingTime(int32_t total) const;
    // The counting-down value, or the elapsed value when the timer's settings count up.
    int32_t timeToDisplayForRemainingTime(int32_t total) const;
    // Lengthens the current cycle by `deltaSecondsForThisCycle` and every later one by
    // `seconds`; returns the new total remaining time.
    int32_t increaseSecondsPerCycleBy(int32_t seconds, int32_t deltaSecondsForThisCycle, int32_t oldRemainingTime);
    FTTimerState timerStateWithTimeRemaining(int32_t total) const {
        return FTTimerState{total, secondsPerCycle_, secondsBetweenCycles_};
    }

    const std::shared_ptr<FTUserDefaults>& timerUserDefaults() const { return timerUserDefaults_; }

private:
    int32_t secondsPerCycle_ = 0;
    int32_t secondsBetweenCycles_ = 0;
    std::shared_ptr<FTUserDefaults> timerUserDefaults_;
};

}  // namespace tarnwick
