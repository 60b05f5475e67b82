#pragma once

#include <QVariantList>
#include <cstdint>

namespace tarnwick {

// How the frequency screens classify a reminder frequency configuration (six intervals in
// seconds, one per remaining-time range). Pure functions; entries compare as integers, whatever
// their stored number type.

// The number of remaining-time ranges, and so of entries in a configuration.
inline constexpr int kFrequencyRangeCount = 6;

// The index of the preset (FTUserDefaults::predefinedFrequencyConfigs()) equal to `config`,
// or -1.
int predefinedFrequencyConfigIndex(const QVariantList& config);
// The interval shared by all six entries, or -1 when they differ or there are not six.
int32_t uniformFrequencyInterval(const QVariantList& config);
// All six entries equal and not a preset: what the uniform row stands for.
bool isUniformNonPresetFrequencyConfig(const QVariantList& config);
// Six entries of `interval` seconds.
QVariantList uniformFrequencyConfig(int32_t interval);
// Exactly six integer entries: the first six of `config`, missing ones 0.
QVariantList normalizedFrequencyConfig(const QVariantList& config);

}  // namespace tarnwick
