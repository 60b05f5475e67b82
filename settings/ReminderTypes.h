#pragma once

#include <cstdint>

namespace tarnwick {

// Whether a second of a running timer is spoken, and as what. Computed by the reminding-point
// rules of FTUserDefaults from one snapshot.
enum FTRemindingPointType : int32_t {
    FTRemindingPointTypeNone = 0,     // nothing is spoken
    FTRemindingPointTypeRegular = 1,  // a regular reminder; at 0 the end, below 0 the overtime
    FTRemindingPointTypeInitial = 2,  // the first reminder of a cycle
};

// The phrase category: a reminding point of type initial is phrased as initial, every other
// one as regular. Each category has its own format and custom template.
enum FTReminderCategory : uint32_t {
    FTReminderCategoryRegular = 0,
    FTReminderCategoryInitial = 1,
};

inline FTReminderCategory reminderCategoryForRemindingPointType(FTRemindingPointType type) {
    return type == FTRemindingPointTypeInitial ? FTReminderCategoryInitial : FTReminderCategoryRegular;
}

// How a reminder sentence wraps the time phrase; stored per category ("ReminderFormat",
// "initialReminderFormat"). Unknown stored values read as the bare phrase.
enum FTReminderFormat : uint64_t {
    FTReminderFormatPhraseOnly = 0,          // "%@"
    FTReminderFormatRemaining = 1,           // "%@ remaining."
    FTReminderFormatLeft = 2,                // "%@ left."
    FTReminderFormatCustom = 3,              // the user's template of the category
    FTReminderFormatRemainingAndClock = 4,   // "%1$@ remaining. Current time: %2$@"
    FTReminderFormatElapsed = 5,             // "%@ elapsed."
    FTReminderFormatTimerName = 6,           // "<name>: %1$@"
    FTReminderFormatClockOnly = 7,           // "Current time: %@" (no phrase)
};

// What is said when a cycle ends ("UsesCustomTimerEndedReminder"). 1 … 9 and every value
// above 12 are custom texts, stored under the value's decimal string.
enum FTTimerEndedReminderType : uint64_t {
    FTTimerEndedReminderTypeDefault = 0,       // "Time is up."
    FTTimerEndedReminderTypeCustomFirst = 1,
    FTTimerEndedReminderTypeCustomLast = 9,
    FTTimerEndedReminderTypeZero = 10,         // "0"
    FTTimerEndedReminderTypeRingingSound = 11,  // no text, the ringing sound
    FTTimerEndedReminderTypeNone = 12,         // nothing
};

// How a timer's face value is meant ("TimingMode", per timer).
enum FTTimingMode : uint64_t {
    FTTimingModeByDuration = 0,    // a duration in seconds; the default
    FTTimingModeByEndingTime = 1,  // the time of day it ends, in seconds after midnight
};

}  // namespace tarnwick
