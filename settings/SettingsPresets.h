#pragma once

#include <QString>
#include <QVariantList>
#include <cstdint>

namespace tarnwick {

// Display texts of the settings presets, in the interface language.

// Name of a speech speed value 0–5 ("Very Slow" … "Super Fast"); empty for other values.
QString speechSpeedName(uint64_t speed);
// "1, 2, 3 / 4, 5, 10 / 15, 30, 60" for a nine-value button configuration; empty otherwise.
QString buttonConfigSummary(const QVariantList& config);
// One line per remaining-time range, "Below 1 Minute: Remind every 10 seconds" …, for a
// six-value frequency configuration; empty otherwise.
QString frequencyConfigSummary(const QVariantList& config);
// How often a range is reminded: "Do Not Remind", "Remind every minute", … minutes (whole
// minutes, rounded down) or … seconds.
QString reminderIntervalText(int64_t seconds);
// Name of a frequency configuration: the preset's name ("High", "Medium", "Low", "Do Not
// Remind") when it equals one of FTUserDefaults::predefinedFrequencyConfigs(), else "Custom".
QString frequencyConfigName(const QVariantList& config);
// Name of frequency range 0–5 ("Below 1 Minute" …).
QString frequencyRangeName(int index);

}  // namespace tarnwick
