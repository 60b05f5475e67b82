/*
 * Implements the interpreter's cycle arithmetic. cycleLength sets the block size, the count and
 * split functions build on it, and the display and lengthening functions build on those. Every
 * result passes through wrap, so values out of range wrap around instead of being undefined.
 */
#include "engine/FTRemainingTimeInterpreter.h"

#include "settings/FTUserDefaults.h"

namespace tarnwick {

// Wrapping 32-bit arithmetic: nothing here checks for overflow, and wrapping is defined
// behaviour where signed overflow would not be.
static int32_t wrap(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

int32_t FTRemainingTimeInterpreter::cycleLength() const {
    // With SPC 10 and SBC 5, L = 16.
    return wrap(int64_t(secondsPerCycle_) + secondsBetweenCycles_ + 1);
}

int32_t FTRemainingTimeInterpreter::calculateTotalRemainingTimeForNumberOfCycles(int32_t cycles) const {
    if (cycles < 1) return 0;
    // Three cycles of that layout give 10 + 2 × 16 = 42; fewer than one cycle gives 0.
    return wrap(int64_t(secondsPerCycle_) + int64_t(cycles - 1) * cycleLength());
}

int32_t FTRemainingTimeInterpreter::fullCyclesForRemainingTime(int32_t total) const {
    const int32_t length = cycleLength();
    // A length of 0 (SPC + SBC = −1) returns 0 instead of dividing by zero; otherwise 42 / 16 = 2.
    return length == 0 ? 0 : wrap(int64_t(total) / length);
}

int32_t FTRemainingTimeInterpreter::remainingTimeForCurrentCycle(int32_t total) const {
    return wrap(int64_t(total) - int64_t(fullCyclesForRemainingTime(total)) * cycleLength());
}

bool FTRemainingTimeInterpreter::isBetweenCyclesForRemainingTime(int32_t total) const {
    if (total < 0) return false;
    // Total 30 leaves 30 − 16 = 14, which is above 10, so it is in the gap; total 25 leaves 9,
    // which is inside the cycle.
    return remainingTimeForCurrentCycle(total) > secondsPerCycle_;
}

int32_t FTRemainingTimeInterpreter::timeToDisplayWhenCountingDownForRemainingTime(int32_t total) const {
    if (total < 0) return total;
    const int32_t r = remainingTimeForCurrentCycle(total);
    // Total 30 shows 14 − 10 = 4 of the gap, and negative totals (overtime) pass through
    // unchanged.
    return r > secondsPerCycle_ ? wrap(int64_t(r) - secondsPerCycle_) : r;
}

int32_t FTRemainingTimeInterpreter::timeToDisplayForRemainingTime(int32_t total) const {
    if (total <= 0) return total;
    const int32_t down = timeToDisplayWhenCountingDownForRemainingTime(total);
    if (!timerUserDefaults_ || !timerUserDefaults_->countsUp()) return down;
    // Counting up shows elapsed seconds: a countdown value of 7 out of 10 gives 4, and a countdown
    // value of 0 would give 11, which is shown as 0.
    const int32_t up = wrap(int64_t(secondsPerCycle_) - down + 1);
    return up > secondsPerCycle_ ? 0 : up;
}

int32_t FTRemainingTimeInterpreter::increaseSecondsPerCycleBy(int32_t seconds, int32_t deltaSecondsForThisCycle,
                                                              int32_t oldRemainingTime) {
    const int32_t r = remainingTimeForCurrentCycle(oldRemainingTime);
    const int32_t n = fullCyclesForRemainingTime(oldRemainingTime);
    secondsPerCycle_ = wrap(int64_t(secondsPerCycle_) + seconds);
    // The split is taken under the old layout before SPC changes. Old 42 with SPC 10 and SBC 5
    // gives r 10 and n 2; adding 5 makes L 21 and returns 10 + 5 + 2 × 21 = 57.
    return wrap(int64_t(r) + deltaSecondsForThisCycle + int64_t(n) * cycleLength());
}

}  // namespace tarnwick
