/*
 * Classifies and builds the reminder frequency lists that the frequency screens edit. Every
 * comparison reads entries through toLongLong. isUniformNonPresetFrequencyConfig combines the two
 * classifiers. The two builders return lists of exactly kFrequencyRangeCount qlonglong entries.
 */
#include "screens/settings/logic/FTFrequencyConfigRules.h"

#include "settings/FTUserDefaults.h"

namespace tarnwick {

namespace {

// The size check comes first, so lists of different length never match. An entry that does not
// convert reads as 0, so it equals a stored 0.
bool sameIntegers(const QVariantList& a, const QVariantList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).toLongLong() != b.at(i).toLongLong()) return false;
    return true;
}

}  // namespace

int predefinedFrequencyConfigIndex(const QVariantList& config) {
    const QVariantList& presets = FTUserDefaults::predefinedFrequencyConfigs();
    for (int i = 0; i < presets.size(); ++i)
        if (sameIntegers(config, presets.at(i).toList())) return i;
    return -1;
}

int32_t uniformFrequencyInterval(const QVariantList& config) {
    // Checking the count first also keeps an empty list away from config.first().
    if (config.size() != kFrequencyRangeCount) return -1;
    const qlonglong first = config.first().toLongLong();
    for (const QVariant& entry : config)
        if (entry.toLongLong() != first) return -1;
    // The cast keeps only the low 32 bits of a larger stored value.
    return int32_t(first);
}

bool isUniformNonPresetFrequencyConfig(const QVariantList& config) {
    return uniformFrequencyInterval(config) >= 0 && predefinedFrequencyConfigIndex(config) < 0;
}

QVariantList uniformFrequencyConfig(int32_t interval) {
    QVariantList config;
    for (int i = 0; i < kFrequencyRangeCount; ++i) config.append(QVariant(qlonglong(interval)));
    return config;
}

QVariantList normalizedFrequencyConfig(const QVariantList& config) {
    QVariantList result;
    // config.value(i, 0) supplies 0 past the end. For example, {10, 20} becomes {10, 20, 0, 0, 0,
    // 0}, and an eight-entry list loses its last two.
    for (int i = 0; i < kFrequencyRangeCount; ++i) result.append(QVariant(config.value(i, 0).toLongLong()));
    return result;
}

}  // namespace tarnwick
