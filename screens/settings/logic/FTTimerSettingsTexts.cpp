/*
 * Builds the localized row texts and the fixed choice lists of the timer settings screen. Each
 * text comes from localizedString with an English fallback, and templated texts fill "%@" through
 * formatTemplate. The choice lists are function-local statics, built on first call and then
 * returned by reference. Two sorting helpers order language codes and voices for the language and
 * voice lists.
 */
#include "screens/settings/logic/FTTimerSettingsTexts.h"

#include <algorithm>

#include "core/Localization.h"
#include "settings/ReminderTypes.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

namespace {

// This text is shared by the per-second and overtime texts for zero or negative values.
QString disabledText() { return localizedString(QStringLiteral("SettingsDisabled"), QStringLiteral("Disabled")); }

// The empty code and codes starting with "en" or "zh" form the group listed ahead of all others.
bool sortsFirst(const QString& code) {
    return code.isEmpty() || code.startsWith(QLatin1String("en")) || code.startsWith(QLatin1String("zh"));
}

}  // namespace

QString reminderFrequencyTitle() {
    return localizedString(QStringLiteral("SettingsReminderFrequency"), QStringLiteral("Reminder Frequency"));
}

QString perSecondReminderText(int64_t threshold) {
    // A threshold of 0 or below reads as disabled. For example, 10 gives "Last 10 Seconds" with
    // the fallback text.
    if (threshold <= 0) return disabledText();
    return formatTemplate(localizedString(QStringLiteral("SettingsLastXSecondsTemplate"), QStringLiteral("Last %@ Seconds")),
                          QStringList{QString::number(threshold)});
}

QString overtimeReminderIntervalText(int64_t interval) {
    if (interval <= 0) return disabledText();
    // Intervals under a minute are shown in seconds, and exactly 60 has its own string.
    if (interval < 60)
        return formatTemplate(localizedString(QStringLiteral("SettingsOvertimeReminderIntervalSecondsTemplate"),
                                              QStringLiteral("Every %@ seconds")),
                              QStringList{QString::number(interval)});
    if (interval == 60)
        return localizedString(QStringLiteral("SettingsOvertimeReminderIntervalOneMinute"), QStringLiteral("Every minute"));
    // Longer intervals show whole minutes by integer division, so 150 s shows 2 and 3600 shows 60.
    return formatTemplate(localizedString(QStringLiteral("SettingsOvertimeReminderIntervalMinutesTemplate"),
                                          QStringLiteral("Every %@ minutes")),
                          QStringList{QString::number(interval / 60)});
}

QString timerEndedReminderTypeName(uint64_t type) {
    switch (type) {
        case FTTimerEndedReminderTypeDefault:
            return localizedString(QStringLiteral("SettingButtonConfigNameDefault"), QStringLiteral("Default"));
        case FTTimerEndedReminderTypeZero:
            return localizedString(QStringLiteral("TimerEndedReminderZero"), QStringLiteral("Zero"));
        case FTTimerEndedReminderTypeRingingSound:
            return localizedString(QStringLiteral("TimerEndedReminderRingingSound"), QStringLiteral("Ringing Sound"));
        case FTTimerEndedReminderTypeNone:
            return localizedString(QStringLiteral("SettingsNone"), QStringLiteral("None"));
        // Every value other than the four named types, custom ones included, shows its number in
        // the "Custom %@" text.
        default:
            return formatTemplate(localizedString(QStringLiteral("SettingsTimerEndedReminderTitleCustomTemplate"),
                                                  QStringLiteral("Custom %@")),
                                  QStringList{QString::number(type)});
    }
}

QStringList sortedVoiceLanguageCodes(const QSet<QString>& codes) {
    // A QSet has no defined order, so the copy is sorted to give the list a fixed order.
    QStringList sorted(codes.begin(), codes.end());
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        const bool aFirst = sortsFirst(a);
        const bool bFirst = sortsFirst(b);
        // The group decides first, then a plain QString comparison by UTF-16 code units. For
        // example, {"fr", "en-US", "de", "zh-CN"} sorts to en-US, zh-CN, de, fr.
        if (aFirst != bFirst) return aFirst;
        return a < b;
    });
    return sorted;
}

QList<SpeechVoice> voicesOfLanguageSortedByName(const QList<SpeechVoice>& voices, const QString& language) {
    QList<SpeechVoice> result;
    for (const SpeechVoice& voice : voices)
        if (voice.language == language) result.append(voice);
    // stable_sort keeps voices with equal names in their input order.
    std::stable_sort(result.begin(), result.end(),
                     [](const SpeechVoice& a, const SpeechVoice& b) { return a.name < b.name; });
    return result;
}

QString voiceDisplayName(const SpeechVoice& voice) {
    // The match on "siri" is case-sensitive and may occur anywhere in the identifier.
    if (voice.identifier.contains(QLatin1String("siri"))) return QStringLiteral("%1 (Siri)").arg(voice.name);
    return voice.name;
}

const QList<int64_t>& perSecondReminderChoices() {
    // Values are seconds. The leading 0 is the entry that perSecondReminderText shows as disabled.
    static const QList<int64_t> choices = {0, 3, 5, 10, 15, 30, 60, 100};
    return choices;
}

const QList<int64_t>& overtimeReminderIntervalChoices() {
    // Values are seconds, running from 0 (disabled) up to 3600, one hour.
    static const QList<int64_t> choices = {0, 5, 10, 15, 30, 60, 120, 180, 240, 300, 600, 900, 1800, 3600};
    return choices;
}

const QList<uint64_t>& reminderFormatChoices() {
    static const QList<uint64_t> choices = {FTReminderFormatPhraseOnly,        FTReminderFormatRemaining,
                                            FTReminderFormatLeft,              FTReminderFormatRemainingAndClock,
                                            FTReminderFormatClockOnly,         FTReminderFormatElapsed,
                                            FTReminderFormatTimerName,         FTReminderFormatCustom};
    return choices;
}

const QList<uint64_t>& timerEndedReminderTypeChoices() {
    // The lambda runs once, on the first call. C++ makes this initialization of a function-local
    // static thread-safe.
    static const QList<uint64_t> choices = [] {
        QList<uint64_t> types = {FTTimerEndedReminderTypeNone, FTTimerEndedReminderTypeDefault,
                                 FTTimerEndedReminderTypeZero, FTTimerEndedReminderTypeRingingSound};
        // The bounds are inclusive, and custom types follow the four named ones in ascending
        // order.
        for (uint64_t custom = FTTimerEndedReminderTypeCustomFirst;
             custom <= FTTimerEndedReminderTypeCustomLast; ++custom)
            types.append(custom);
        return types;
    }();
    return choices;
}

}  // namespace tarnwick
