/*
 * Checks how FTRemainingTimeInterpreter splits one total remaining time into repeated cycles with
 * gaps between them, and checks FTTimerSnapshot's equality and hash. The fixture builds the
 * interpreter over an in-memory settings store, and the display rows flip that store's count-up
 * setting.
 */
#include <gtest/gtest.h>

#include "engine/FTRemainingTimeInterpreter.h"
#include "engine/FTTimerSnapshot.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"

using namespace tarnwick;

namespace {

struct InterpreterFixture : ::testing::Test {
    std::shared_ptr<FTUserDefaults> settings =
        FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());
    FTRemainingTimeInterpreter interpreter{settings};
};

TEST_F(InterpreterFixture, WorkedLayoutOfThreeCyclesOfSixtySecondsWithThreeSecondGaps) {
    interpreter.resetWithSecondsPerCycle(60, 3);
    // Cycle length is seconds plus gap plus one, 60 + 3 + 1 = 64. Three cycles total 64 · 2 + 60 =
    // 188, since the last cycle has no gap after it.
    EXPECT_EQ(interpreter.cycleLength(), 64);
    EXPECT_EQ(interpreter.calculateTotalRemainingTimeForNumberOfCycles(3), 188);
    struct Row {
        int32_t total, fullCycles, remainder;
        bool between;
        int32_t down, up;
    };
    // Full cycles are total / 64 and the remainder is total % 64, so 127 gives 1 and 63.
    // Remainders above 60 fall in the gap, where the countdown shows 63 − 60 = 3. Counting up, an
    // in-cycle remainder r shows 61 − r. Zero and overtime pass through unchanged.
    const Row rows[] = {
        {188, 2, 60, false, 60, 1}, {129, 2, 1, false, 1, 60}, {128, 2, 0, false, 0, 0},  {127, 1, 63, true, 3, 58},
        {125, 1, 61, true, 1, 60},  {124, 1, 60, false, 60, 1}, {0, 0, 0, false, 0, 0},    {-5, 0, -5, false, -5, -5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.total);
        EXPECT_EQ(interpreter.fullCyclesForRemainingTime(row.total), row.fullCycles);
        EXPECT_EQ(interpreter.remainingTimeForCurrentCycle(row.total), row.remainder);
        EXPECT_EQ(interpreter.isBetweenCyclesForRemainingTime(row.total), row.between);
        settings->setCountsUp(false);
        EXPECT_EQ(interpreter.timeToDisplayForRemainingTime(row.total), row.down);
        settings->setCountsUp(true);
        EXPECT_EQ(interpreter.timeToDisplayForRemainingTime(row.total), row.up);
    }
}

TEST_F(InterpreterFixture, AddingTimeLengthensThisCycleAndEveryLaterOne) {
    interpreter.resetWithSecondsPerCycle(60, 3);
    // With 150 s left, 150 / 64 leaves 2 full cycles after the current one, so 30 s goes to three
    // cycles: 150 + 90 = 240.
    EXPECT_EQ(interpreter.increaseSecondsPerCycleBy(30, 30, 150), 240);
    EXPECT_EQ(interpreter.secondsPerCycle(), 90);
    EXPECT_EQ(interpreter.cycleLength(), 94);
}

TEST_F(InterpreterFixture, NewInterpreterAndCycleCountEdges) {
    // Before any reset the cycle has zero seconds and no gap, so its length is 0 + 0 + 1 = 1 and
    // nothing is displayed.
    EXPECT_EQ(interpreter.cycleLength(), 1);
    EXPECT_EQ(interpreter.timeToDisplayForRemainingTime(42), 0);
    EXPECT_FALSE(interpreter.isBetweenCyclesForRemainingTime(42));
    interpreter.resetWithSecondsPerCycle(60, 3);
    EXPECT_EQ(interpreter.calculateTotalRemainingTimeForNumberOfCycles(0), 0);
    EXPECT_EQ(interpreter.calculateTotalRemainingTimeForNumberOfCycles(-2), 0);
    EXPECT_EQ(interpreter.calculateTotalRemainingTimeForNumberOfCycles(1), 60);
    EXPECT_EQ(interpreter.timerStateWithTimeRemaining(77), (FTTimerState{77, 60, 3}));
}

TEST(FTTimerSnapshotTest, EqualityAndHashUseAllThreeFields) {
    auto a = FTTimerSnapshot::initWithTimeRemaining(60, 3, 2);
    EXPECT_TRUE(a.isEqual(FTTimerSnapshot{60, 3, 2}));
    EXPECT_FALSE(a.isEqual(FTTimerSnapshot{60, 3, 1}));
    // (3 · 31 + 2) · 31 + 60 = 3005; the second case gives (0 · 31 + 1) · 31 − 7 = 24, so a
    // negative time lowers the hash.
    EXPECT_EQ(a.hash(), (3 * 31 + 2) * 31 + 60);
    EXPECT_EQ(FTTimerSnapshot::initWithTimeRemaining(-7, 0, 1).hash(), 31 - 7);
}

}  // namespace
