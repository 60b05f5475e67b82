#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/api/SpeechSynthesis.h"

namespace tarnwick {

// The value texts of the timer settings screen and the orders of its language and voice
// lists, in the interface language. Pure functions of their arguments.

// "Reminder Frequency": the row and the three frequency screens it opens.
QString reminderFrequencyTitle();
// "Disabled" for a threshold of 0 or less, else "Last N Seconds".
QString perSecondReminderText(int64_t threshold);
// "Disabled" (≤ 0), "Every N seconds" (< 60), "Every minute" (60), else "Every N minutes" with
// the whole minutes.
QString overtimeReminderIntervalText(int64_t interval);
// The name of an end-announcement type: 0 "Default", 10 "Zero", 11 "Ringing Sound", 12 "None",
// any other "Custom N".
QString timerEndedReminderTypeName(uint64_t type);

// The codes of the language list: the empty code and codes beginning with "en" or "zh" first,
// then the rest; each group in plain string order.
QStringList sortedVoiceLanguageCodes(const QSet<QString>& codes);
// The installed voices whose language is `language`, by name.
QList<SpeechVoice> voicesOfLanguageSortedByName(const QList<SpeechVoice>& voices, const QString& language);
// A voice's row text: its name, "Name (Siri)" when the identifier contains "siri".
QString voiceDisplayName(const SpeechVoice& voice);

// Per-second and overtime choices, in list order.
const QList<int64_t>& perSecondReminderChoices();
const QList<int64_t>& overtimeReminderIntervalChoices();
// Format choices in list order (the custom format 3 last, in its own section), and end types
// (None, Default, Zero, Ringing Sound, then the nine custom types).
const QList<uint64_t>& reminderFormatChoices();
const QList<uint64_t>& timerEndedReminderTypeChoices();

}  // namespace tarnwick
