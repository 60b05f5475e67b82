/*
 * Holds the fixed button and reminder-frequency presets and turns stored configurations into
 * localized names and summary texts. Each preset list is built once as a function-local static of
 * 64-bit integer variants. A configuration is matched against the presets element by element after
 * both sides are converted to integers, so a list equal in value to a preset takes that preset's
 * name, and any other list is called Custom. The free functions build the summary texts: nine
 * buttons as three groups of three, and six frequency ranges with one interval line each.
 */
#include "settings/FTUserDefaults.h"
#include "core/Localization.h"
#include "settings/SettingsPresets.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

namespace {

// Each value is stored as a qlonglong, so presets compare through toLongLong just as stored lists
// do.
QVariantList integers(std::initializer_list<int> values) {
    QVariantList list;
    for (int v : values) list.append(QVariant(qlonglong(v)));
    return list;
}

// Two lists are equal only if they have the same length and the same integer values in the same
// order. An element that cannot be converted reads as 0 through toLongLong, so it matches a preset
// value of 0.
bool sameIntegers(const QVariantList& a, const QVariantList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].toLongLong() != b[i].toLongLong()) return false;
    return true;
}

// kKeys and kEnglish run in step with the preset order: short, default, long. presets must
// therefore hold at least three lists. The first matching preset wins.
QString buttonConfigName(const QVariantList& config, const QList<QVariantList>& presets) {
    static const char* const kKeys[] = {"SettingButtonConfigNameShort", "SettingButtonConfigNameDefault",
                                        "SettingButtonConfigNameLong"};
    static const char* const kEnglish[] = {"Short", "Default", "Long"};
    for (int i = 0; i < 3; ++i)
        if (sameIntegers(config, presets[i])) return localizedString(kKeys[i], kEnglish[i]);
    return localizedString(QStringLiteral("SettingButtonConfigNameCustom"), QStringLiteral("Custom"));
}

}  // namespace

const QList<QVariantList>& FTUserDefaults::threePredefinedMinuteButtonConfigs() {
    static const QList<QVariantList> configs = {
        integers({1, 2, 3, 4, 5, 6, 7, 8, 9}),
        integers({1, 2, 3, 4, 5, 10, 15, 30, 60}),
        integers({5, 10, 15, 30, 60, 90, 120, 150, 180}),
    };
    return configs;
}

// The middle preset is the default, for example 1, 2, 3, 4, 5, 10, 15, 30, 60 for the minute
// buttons.
QVariantList FTUserDefaults::defaultMinuteButtonConfig() { return threePredefinedMinuteButtonConfigs().at(1); }

const QList<QVariantList>& FTUserDefaults::threePredefinedSecondButtonConfigs() {
    static const QList<QVariantList> configs = {
        integers({5, 10, 15, 20, 25, 30, 35, 40, 45}),
        integers({5, 10, 15, 20, 30, 40, 50, 60, 100}),
        integers({10, 15, 30, 45, 60, 90, 100, 120, 150}),
    };
    return configs;
}

QVariantList FTUserDefaults::defaultSecondButtonConfig() { return threePredefinedSecondButtonConfigs().at(1); }

// There are four presets, each with one interval in seconds for each frequency range 0 to 5. The
// last, all-zero list turns off the interval reminders of every range, because everyInterval
// treats an interval of 0 as no reminder.
const QVariantList& FTUserDefaults::predefinedFrequencyConfigs() {
    static const QVariantList configs = {
        integers({5, 10, 30, 60, 300, 600}),
        integers({10, 30, 60, 300, 600, 1800}),
        integers({30, 60, 300, 600, 1800, 3600}),
        integers({0, 0, 0, 0, 0, 0}),
    };
    return configs;
}

// This checks whether the key is present in the raw storage instead of comparing values, so a
// stored list equal to the default still counts as not the default.
bool FTUserDefaults::isUsingDefaultMinuteConfig() const {
    return !storage_->objectForKey(QStringLiteral("MinuteButtonNumbers")).isValid();
}

bool FTUserDefaults::isUsingDefaultSecondConfig() const {
    return !storage_->objectForKey(QStringLiteral("SecondButtonNumbers")).isValid();
}

QString FTUserDefaults::formattedMinuteConfig() const { return buttonConfigSummary(minuteButtonConfig()); }
QString FTUserDefaults::formattedSecondButtonConfig() const { return buttonConfigSummary(secondButtonConfig()); }

QString FTUserDefaults::minuteButtonConfigName() const {
    return buttonConfigName(minuteButtonConfig(), threePredefinedMinuteButtonConfigs());
}

QString FTUserDefaults::secondButtonConfigName() const {
    return buttonConfigName(secondButtonConfig(), threePredefinedSecondButtonConfigs());
}

QString FTUserDefaults::reminderFrequencyConfigName() const { return frequencyConfigName(reminderFrequencyConfig()); }

// Names are matched by position. The key and English arrays each have four entries, which follow
// the order of the four presets in predefinedFrequencyConfigs.
QString frequencyConfigName(const QVariantList& config) {
    static const char* const kKeys[] = {"SettingFrequencyConfigNameFrequent", "SettingFrequencyConfigNameIntermediate",
                                        "SettingFrequencyConfigNameSparse", "SettingsDoNotRemind"};
    static const char* const kEnglish[] = {"High", "Medium", "Low", "Do Not Remind"};
    const QVariantList& presets = FTUserDefaults::predefinedFrequencyConfigs();
    for (int i = 0; i < presets.size(); ++i)
        if (sameIntegers(config, presets[i].toList())) return localizedString(kKeys[i], kEnglish[i]);
    return localizedString(QStringLiteral("SettingFrequencyConfigNameCustom"), QStringLiteral("Custom"));
}

// Speeds 0 to 5 map to names. Any larger value gives an empty string, so the arrays are never
// indexed out of range.
QString speechSpeedName(uint64_t speed) {
    static const char* const kKeys[] = {"SettingsVoiceSpeedVerySlow", "SettingsVoiceSpeedSlow",
                                        "SettingsVoiceSpeedNormal",   "SettingsVoiceSpeedFast",
                                        "SettingsVoiceSpeedVeryFast", "SettingsVoiceSpeedSuperFast"};
    static const char* const kEnglish[] = {"Very Slow", "Slow", "Normal", "Fast", "Very Fast", "Super Fast"};
    return speed < 6 ? localizedString(kKeys[speed], kEnglish[speed]) : QString();
}

// Any size other than exactly nine gives an empty string. For example, the default minute list
// gives "1, 2, 3 / 4, 5, 10 / 15, 30, 60".
QString buttonConfigSummary(const QVariantList& config) {
    if (config.size() != 9) return QString();
    QStringList values;
    for (const QVariant& v : config) values << QString::number(v.toLongLong());
    return formatTemplate(QStringLiteral("%@, %@, %@ / %@, %@, %@ / %@, %@, %@"), values);
}

// Only indexes 0 to 5 have names. The localization key is built from the index, so 2 gives
// "SettingsFrequencyRange2Name".
QString frequencyRangeName(int index) {
    static const char* const kEnglish[] = {"Below 1 Minute",   "1 to 5 Minutes",   "5 to 10 Minutes",
                                           "10 to 30 Minutes", "30 to 60 Minutes", "Above 60 Minutes"};
    if (index < 0 || index > 5) return QString();
    return localizedString(QStringLiteral("SettingsFrequencyRange%1Name").arg(index), kEnglish[index]);
}

// Zero or negative means no reminder. Above 60, integer division drops the leftover seconds, so
// 300 reads as "Remind every 5 minutes". Below 60, the seconds are shown as they are.
QString reminderIntervalText(int64_t seconds) {
    if (seconds <= 0) return localizedString(QStringLiteral("SettingsDoNotRemind"), QStringLiteral("Do Not Remind"));
    if (seconds == 60)
        return localizedString(QStringLiteral("SettingsRemindEveryMinute"), QStringLiteral("Remind every minute"));
    if (seconds > 60)
        return formatTemplate(localizedString(QStringLiteral("SettingsRemindEveryXMinutesTemplate"),
                                              QStringLiteral("Remind every %@ minutes")),
                              {FormatArgument(qint64(seconds / 60))});
    return formatTemplate(
        localizedString(QStringLiteral("SettingsRemindEveryXSecondsTemplate"), QStringLiteral("Remind every %@ seconds")),
        {FormatArgument(qint64(seconds))});
}

// Exactly six intervals are needed. Each range name is paired with its interval text on its own
// line. For example, the first preset's first line is "Below 1 Minute: Remind every 5 seconds".
QString frequencyConfigSummary(const QVariantList& config) {
    if (config.size() != 6) return QString();
    QStringList values;
    for (int i = 0; i < 6; ++i) values << frequencyRangeName(i) << reminderIntervalText(config[i].toLongLong());
    return formatTemplate(QStringLiteral("%@: %@\n%@: %@\n%@: %@\n%@: %@\n%@: %@\n%@: %@"), values);
}

}  // namespace tarnwick
