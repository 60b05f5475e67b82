#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "settings/ReminderTypes.h"

namespace tarnwick {

// A text field of the face-value editor after one key: the text the field shows and what a
// screen reader reads for it. `accepted` is false when the key was refused or ignored (the
// field keeps its text); the platform's own edit of the field is always refused, the screen
// sets `text` itself.
struct FTFaceValueFieldState {
    QString text;
    QString accessibilityValue;
    bool accepted = false;

    bool operator==(const FTFaceValueFieldState&) const = default;
};

// The rules of the three editors of a timer card (name, emoji, face value) and of a new
// timer's defaults, shared by both collection screens and the command line. Pure functions.
// Times are whole seconds; a clock time is seconds after midnight.
// Thread: any.
class FTTimerEditingRules {
  public:
    // The editor's field tags: duration mode and target-time mode.
    static constexpr int kDurationFieldTag = 101;
    static constexpr int kTargetTimeFieldTag = 102;

    // Default face values of a new timer: 30 minutes by duration, 09:00 by ending time.
    static constexpr int64_t kDefaultDurationFaceValue = 1800;
    static constexpr int64_t kDefaultTargetTimeFaceValue = 32400;
    // The longest duration the editor can express: 999:59:59.
    static constexpr int64_t kLongestDurationFaceValue = 999 * 3600 + 59 * 60 + 59;

    // "Timer %@" with `number` (the name of an added or duplicated timer).
    static QString numberedTimerName(int64_t number);
    // What is stored for a typed name: the text without leading and trailing white space and
    // with control characters (line breaks, tabs) read as spaces; an empty result stays empty
    // (the card and the reminders then use the default name).
    static QString storedName(const QString& typed);
    // Whether `text` is one emoji: a single grapheme cluster that is a pictographic symbol
    // (also a flag, a keycap or a sequence with the emoji presentation selector).
    static bool isSingleEmoji(const QString& text);

    // ---- The face-value editor -------------------------------------------------------------
    // The field's starting text: the pattern "--:--" in target-time mode, empty by duration.
    static QString initialFieldText(FTTimingMode mode);
    // The editor's title and its three-line message (lines joined with "\n").
    static QString faceValueEditorTitle(FTTimingMode mode);
    static QString faceValueEditorMessage(FTTimingMode mode);
    // One key in target-time mode: a non-empty `replacement` types its first character (only
    // digits 0–9), an empty one deletes. Each digit fills the next "-"; after "HH:MM" a
    // seconds group ":--" opens; beyond "HH:MM:SS" keys are ignored.
    static FTFaceValueFieldState targetTimeFieldAfterKey(const QString& text,
                                                         const QString& replacement);
    // One edit in duration mode: `replacement` put over the `length` characters at `location`
    // of `text`; then the digits (at most 7, colons dropped) are reformatted as H:MM:SS, M:SS
    // or S.
    static FTFaceValueFieldState durationFieldAfterEdit(const QString& text, qsizetype location,
                                                        qsizetype length,
                                                        const QString& replacement);
    // The face value stored for the field's text when the user taps Update: a clock time
    // (hours ≤ 23, minutes and seconds ≤ 59; empty: midnight) or a duration (minutes clamped
    // to 59 under hours, seconds to 59 under minutes or hours; 0 or empty: 60 seconds).
    static int64_t faceValueForFieldText(const QString& text, FTTimingMode mode);
};

}  // namespace tarnwick
