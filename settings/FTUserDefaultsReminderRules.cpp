// The reminding-point rules: which seconds of a running timer are spoken.

#include "settings/FTUserDefaults.h"

namespace tarnwick {

namespace {

// Snapshot causes, as the timer model publishes them (FTTimerSnapshotCause).
constexpr int32_t kCauseInitial = 0;
constexpr int32_t kCauseManual = 2;
constexpr int32_t kCauseRestored = 3;

// Regular when `value` is a whole multiple of a positive interval, else none.
FTRemindingPointType everyInterval(int64_t value, int64_t interval) {
    if (interval <= 0) return FTRemindingPointTypeNone;
    return value % interval == 0 ? FTRemindingPointTypeRegular : FTRemindingPointTypeNone;
}

}  // namespace

int FTUserDefaults::frequencyRangeIndexForDisplayTime(int32_t displayTime) {
    if (displayTime <= 60) return 0;
    if (displayTime <= 300) return 1;
    if (displayTime <= 600) return 2;
    if (displayTime <= 1800) return 3;
    if (displayTime <= 3600) return 4;
    return 5;
}

bool FTUserDefaults::shouldRemindPerSecond(int32_t displayTime) const {
    return displayTime >= 0 && displayTime <= perSecondReminderThreshold();
}

namespace {

// D > 0: the interval of D's frequency range. Stored elements are read as signed 32-bit
// integers; a missing element switches its range off.
FTRemindingPointType intervalRule(const FTUserDefaults& defaults, int32_t displayTime) {
    const QVariantList config = defaults.reminderFrequencyConfig();
    const int index = FTUserDefaults::frequencyRangeIndexForDisplayTime(displayTime);
    const int32_t interval = index < config.size() ? int32_t(config.at(index).toLongLong()) : 0;
    return everyInterval(displayTime, interval);
}

// D < 0: every overtimeReminderInterval seconds after the end.
FTRemindingPointType overtimeRule(const FTUserDefaults& defaults, int32_t displayTime) {
    return everyInterval(-int64_t(displayTime), defaults.overtimeReminderInterval());
}

}  // namespace

FTRemindingPointType FTUserDefaults::remindingPointTypeForCurrentDisplayTime(int32_t currentDisplayTime,
                                                                             int32_t totalTimeRemaining,
                                                                             int32_t secondsPerCycle,
                                                                             int32_t currentDelayState,
                                                                             int32_t cause) const {
    if (countsUp())
        return remindingPointTypeForCountingUp(currentDisplayTime, totalTimeRemaining, cause, secondsPerCycle);

    const int32_t d = currentDisplayTime;
    if (secondsPerCycle == 0) return FTRemindingPointTypeNone;
    if (cause == kCauseInitial || cause == kCauseRestored) return FTRemindingPointTypeNone;
    if (cause == kCauseManual)
        return totalTimeRemaining != 0 && currentDelayState == 0 ? FTRemindingPointTypeInitial : FTRemindingPointTypeNone;
    // A tick.
    if (currentDelayState >= 2) return FTRemindingPointTypeNone;
    if (d == secondsPerCycle || currentDelayState == 1) return FTRemindingPointTypeInitial;
    if (d == 0) return FTRemindingPointTypeRegular;
    if (d < 0) return overtimeRule(*this, d);
    if (shouldRemindPerSecond(d)) return FTRemindingPointTypeRegular;
    return intervalRule(*this, d);
}

FTRemindingPointType FTUserDefaults::remindingPointTypeForCountingUp(int32_t currentDisplayTime,
                                                                     int32_t totalTimeRemaining, int32_t cause,
                                                                     int32_t secondsPerCycle) const {
    const int32_t d = currentDisplayTime;
    if (secondsPerCycle == 0) return FTRemindingPointTypeNone;
    if (cause == kCauseInitial || cause == kCauseRestored) return FTRemindingPointTypeNone;
    if (cause == kCauseManual)
        return totalTimeRemaining != 0 ? FTRemindingPointTypeRegular : FTRemindingPointTypeNone;
    // A tick. The end of the whole timer is spoken; the end of an intermediate cycle is not.
    if (totalTimeRemaining == 0) return FTRemindingPointTypeRegular;
    if (d == 0) return FTRemindingPointTypeNone;
    if (d < 0) return overtimeRule(*this, d);
    if (shouldRemindPerSecond(d)) return FTRemindingPointTypeRegular;
    return intervalRule(*this, d);
}

}  // namespace tarnwick
