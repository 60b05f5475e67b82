#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "settings/FTTimerState.h"

namespace tarnwick {

class FTRemainingTimeInterpreter;
class FTUserDefaults;

// A text with what a screen reader says for it (empty: nothing of its own).
struct FTCardText {
    QString text;
    QString accessibilityLabel;

    bool operator==(const FTCardText&) const = default;
};

// What an idle or paused card shows, read from the timer's profile.
struct FTCardFace {
    FTCardText name;   // the name, "Unnamed Timer" when empty
    QString rawName;   // the stored name, as the card's summary reads it
    FTCardText emoji;  // the emoji; accessibility "Emoji: …"
    FTCardText time;   // face value or paused time; accessibility "Timer duration: …" / "Target
                       // Ending Time: …"
    // "AM" / "PM", or the clock face in 24-hour format; empty for duration timers.
    QString postfix;
    bool targetTime = false;  // timing mode 1
    bool paused = false;      // the profile holds an in-memory paused state

    bool operator==(const FTCardFace&) const = default;
};

// The texts of the timer card, free of widgets. Times are seconds; a time of day is seconds
// after midnight. Thread: the GUI thread (texts are looked up in the interface language).

// "H:MM" (12-hour: the hour after noon shows as 12, after midnight as 0, from 13:00 on H − 12),
// with ":SS" appended when the seconds are not zero. Values outside a day wrap into it.
QString timeOfDayText(int64_t secondsAfterMidnight, bool use24HourTimeFormat);
// 24-hour: the time-of-day text; 12-hour: "… AM" / "… PM".
QString spokenTimeOfDay(int64_t secondsAfterMidnight, bool use24HourTimeFormat);
// "AM" below noon, "PM" from noon; in 24-hour format the half-hour clock face of the time.
QString timeOfDayPostfix(int64_t secondsAfterMidnight, bool use24HourTimeFormat);

// The idle or paused face of a timer from its profile; a damaged profile (missing keys, values
// of the wrong type or out of range) still gives readable texts. A paused timer shows the time
// its cycle had left, as it showed while running (not the total over its repeats).
FTCardFace cardFaceFor(const std::shared_ptr<FTUserDefaults>& timerDefaults,
                       bool use24HourTimeFormat);

// The live remaining time of a running timer at total remaining time `total`: the displayed
// time (0 between cycles) as clock text, read as "… remaining." or "Timer ended … ago.".
FTCardText remainingTimeText(const FTRemainingTimeInterpreter& interpreter, int32_t total);
// The repeat badge: the gap countdown between cycles, "✕ n" with n full cycles left, else empty.
FTCardText repeatBadgeText(const FTRemainingTimeInterpreter& interpreter, int32_t total);

}  // namespace tarnwick
