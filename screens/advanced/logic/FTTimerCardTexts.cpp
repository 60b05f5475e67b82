/*
 * Turns a timer's stored settings and live remaining time into the texts and spoken labels of its
 * card. The time-of-day helpers wrap any second count into one day and format it in 12- or 24-hour
 * style. cardFaceFor reads the name, emoji, timing mode and any paused state from the profile. For
 * a paused timer, an FTRemainingTimeInterpreter set to the saved cycle lengths works out the time
 * shown. remainingTimeText and repeatBadgeText use the running timer's interpreter to produce the
 * countdown text and the repeat badge.
 */
#include "screens/advanced/logic/FTTimerCardTexts.h"

#include <QTime>

#include "core/Localization.h"
#include "core/TemplateFormat.h"
#include "core/TimeText.h"
#include "engine/FTRemainingTimeInterpreter.h"
#include "settings/FTUserDefaults.h"
#include "settings/ReminderText.h"

namespace tarnwick {

namespace {

// Seconds in a day; kNoon is 12:00 and kOnePM is 13:00, both counted from midnight.
constexpr int64_t kDay = 86400;
constexpr int64_t kNoon = 43200;
constexpr int64_t kOnePM = 46800;

// The second % keeps negative values in range. For example, −60 gives (−60 + 86400) % 86400 =
// 86340, which is 23:59.
int64_t wrapIntoDay(int64_t seconds) {
    return ((seconds % kDay) + kDay) % kDay;
}

}  // namespace

QString timeOfDayText(int64_t secondsAfterMidnight, bool use24HourTimeFormat) {
    const int64_t v = wrapIntoDay(secondsAfterMidnight);
    int64_t hours = v / 3600;
    // Hours drop by 12 only from 13:00 on. So 12:30 stays "12:30" and 00:15 shows "0:15", while
    // 13:05:07 (47107 s) gives hour 1.
    if (!use24HourTimeFormat && v >= kOnePM) hours -= 12;
    QString text = formatTemplate(QStringLiteral("%d:%02d"),
                                  {FormatArgument(hours), FormatArgument((v / 60) % 60)});
    // Seconds are appended only when they are not zero. 47107 s becomes "1:05:07", and 46800 s
    // becomes "1:00".
    if (v % 60 > 0) text += formatTemplate(QStringLiteral(":%02d"), {FormatArgument(v % 60)});
    return text;
}

QString spokenTimeOfDay(int64_t secondsAfterMidnight, bool use24HourTimeFormat) {
    const QString text = timeOfDayText(secondsAfterMidnight, use24HourTimeFormat);
    if (use24HourTimeFormat) return text;
    // Exactly 12:00 (43200 s) is not below noon, so it is read as PM.
    const bool am = wrapIntoDay(secondsAfterMidnight) < kNoon;
    const QString format =
        am ? localizedString(QStringLiteral("TimePostfixAMTemplate"), QStringLiteral("%@ AM"))
           : localizedString(QStringLiteral("TimePostfixPMTemplate"), QStringLiteral("%@ PM"));
    return formatTemplate(format, QStringList{text});
}

QString timeOfDayPostfix(int64_t secondsAfterMidnight, bool use24HourTimeFormat) {
    const int64_t v = wrapIntoDay(secondsAfterMidnight);
    // After wrapping, the hour, minute and second are always in range, so the QTime is valid.
    if (use24HourTimeFormat)
        return clockFaceEmoji(QTime(int(v / 3600), int((v / 60) % 60), int(v % 60)));
    return v < kNoon ? localizedString(QStringLiteral("TimePostfixAM"), QStringLiteral("AM"))
                     : localizedString(QStringLiteral("TimePostfixPM"), QStringLiteral("PM"));
}

FTCardFace cardFaceFor(const std::shared_ptr<FTUserDefaults>& profile, bool use24HourTimeFormat) {
    const FTUserDefaults& timerDefaults = *profile;
    FTCardFace face;
    face.rawName = timerDefaults.timerName();
    // A name of only spaces counts as empty and shows the default name, while rawName keeps what
    // was stored.
    face.name.text =
        face.rawName.trimmed().isEmpty()
            ? localizedString(QStringLiteral("DefaultTimerName"), QStringLiteral("Unnamed Timer"))
            : face.rawName;
    // The label reads the shown text, so an unnamed timer is announced by its default name.
    face.name.accessibilityLabel = formatTemplate(
        localizedString(QStringLiteral("A11yTimerNameTempate"), QStringLiteral("Timer name: %@")),
        QStringList{face.name.text});

    face.emoji.text = timerDefaults.timerEmoji();
    // With no emoji, the label stays empty so nothing is announced for it.
    face.emoji.accessibilityLabel =
        face.emoji.text.isEmpty()
            ? QString()
            : formatTemplate(
                  localizedString(QStringLiteral("A11yEmojiTemplate"), QStringLiteral("Emoji: %@")),
                  QStringList{face.emoji.text});

    face.targetTime = timerDefaults.timingMode() == FTTimingModeByEndingTime;
    // Having any saved in-memory state is what marks the timer as paused.
    face.paused = timerDefaults.inMemoryRestorableState.has_value();
    int64_t v = timerDefaults.timerFaceValue();
    if (face.paused) {
        const FTTimerState& state = *timerDefaults.inMemoryRestorableState;
        FTRemainingTimeInterpreter interpreter(profile);
        // The interpreter is set to the saved cycle lengths, so it splits the remaining total into
        // cycles the same way it did while the timer ran.
        interpreter.resetWithSecondsPerCycle(state.secondsPerCycle, state.secondsBetweenCycles);
        // During the gap between cycles the face shows 0, otherwise the displayed time of the
        // current cycle.
        v = interpreter.isBetweenCyclesForRemainingTime(state.timeRemaining)
                ? 0
                : interpreter.timeToDisplayForRemainingTime(state.timeRemaining);
    }
    // In ending-time mode, the value is a time of day in seconds after midnight, and it is wrapped
    // by the helpers above.
    if (face.targetTime) {
        face.time.text = timeOfDayText(v, use24HourTimeFormat);
        face.postfix = timeOfDayPostfix(v, use24HourTimeFormat);
        face.time.accessibilityLabel =
            formatTemplate(localizedString(QStringLiteral("A11yTargetTimeTemplate"),
                                           QStringLiteral("Target Ending Time: %@")),
                           QStringList{spokenTimeOfDay(v, use24HourTimeFormat)});
    } else {
        // A stored face value beyond what a clock text holds is shown at the largest one.
        v = std::clamp<int64_t>(v, 0, INT32_MAX);
        face.time.text = clockText(int32_t(v));
        face.time.accessibilityLabel =
            formatTemplate(localizedString(QStringLiteral("A11yTimerDurationTempate"),
                                           QStringLiteral("Timer duration: %@")),
                           QStringList{spokenDuration(v)});
    }
    return face;
}

FTCardText remainingTimeText(const FTRemainingTimeInterpreter& interpreter, int32_t total) {
    const int32_t displayed = interpreter.timeToDisplayForRemainingTime(total);
    const bool betweenCycles = interpreter.isBetweenCyclesForRemainingTime(total);
    // The shown text is 0 during a gap, but the spoken text is always built from the displayed
    // value.
    return {clockText(betweenCycles ? 0 : displayed), spokenRemainingTimeText(displayed)};
}

FTCardText repeatBadgeText(const FTRemainingTimeInterpreter& interpreter, int32_t total) {
    const int32_t cycles = interpreter.fullCyclesForRemainingTime(total);
    FTCardText badge;
    // Between cycles the badge shows the gap's own countdown as a bare number, without the ✕.
    if (interpreter.isBetweenCyclesForRemainingTime(total)) {
        badge.text = QString::number(interpreter.timeToDisplayForRemainingTime(total));
    } else if (cycles > 0) {
        badge.text = formatTemplate(QStringLiteral("✕ %@"), QStringList{QString::number(cycles)});
    }
    // The label is filled in even when the badge text is empty. A negative seconds-per-cycle is
    // read as 0.
    badge.accessibilityLabel = formatTemplate(
        localizedString(QStringLiteral("A11yAutoRepeatLabelTemplate"),
                        QStringLiteral("%1$@ repeats remaining, each repeat is %2$@.")),
        {FormatArgument(int64_t(cycles)),
         FormatArgument(spokenDuration(std::max(0, interpreter.displayedSecondsPerCycle())))});
    return badge;
}

}  // namespace tarnwick
