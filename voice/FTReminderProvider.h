#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "settings/FTUserDefaults.h"
#include "settings/ReminderTypes.h"
#include "platform/api/SpeechSynthesis.h"

namespace tarnwick {

class FTAnalytics;
class PluralRules;
class StringTable;
struct PluralPhrases;
struct UnitPluralForms;

// What to do at one reminding point: the text to speak (nothing for an empty text) and the
// effects that go with it.
struct FTReminder {
    QString spokenText;
    bool playsRingingSound = false;
    bool flashesTorch = false;
    bool vibrates = false;
    bool operator==(const FTReminder&) const = default;
};

// Builds the sentence for a reminding point of one timer in one reminder language: the time
// phrase from the language's eight-slot table (FTTimeLocalizationProvider), or from its
// count-dependent forms where it has them (with the plural rules in force at creation), wrapped in the
// format the timer's settings choose, from the string resources that serve the language.
// Formats, custom templates, the timer's name, the end announcement and the ending effects
// are read from the settings object at every request, so edits apply at the next reminder.
// The clock time comes from the settings object's clock.
//
// Immutable once created; a new reminder language means a new provider. Thread: any thread
// that may read the settings object (the main thread and the speech queue).
class FTReminderProvider {
public:
    // `timerUUID` empty for the quick timer. A language without time phrases logs analytics
    // event 37 with the code as label and is replaced by "en" (phrases and resources).
    // `analytics` must outlive the provider.
    static std::shared_ptr<FTReminderProvider> initWithDefaults(std::shared_ptr<FTUserDefaults> userDefaults,
                                                                const QString& timerUUID,
                                                                const QString& reminderLanguageCode,
                                                                FTAnalytics& analytics);
    FTReminderProvider(std::shared_ptr<FTUserDefaults> userDefaults, const QString& timerUUID,
                       const QString& reminderLanguageCode, FTAnalytics& analytics);

    // The reminder for displayed time `timeRemaining` (seconds; negative = overtime) at a
    // reminding point of `type`. `useZeroInsteadOfTimeUp` says "0" instead of the end text.
    FTReminder reminderForTimeRemaining(int32_t timeRemaining, FTRemindingPointType type,
                                        bool useZeroInsteadOfTimeUp = false) const;

    // The spoken end announcement of the timer's timerEndedReminderType; "_ding_" stands for
    // the ringing sound.
    QString timerEndedReminder() const;

    // The sentence template of the category's format at the current clock time: "%@" or
    // "%1$@" marks where the time phrase goes (format 7 has no place for it).
    QString remainingTemplateForCateogry(FTReminderCategory category) const;
    // The same at `date` (now when absent) in `timeZone` (the local zone when absent).
    QString remainingTemplateWithClockTime(const std::optional<QDateTime>& date,
                                           const std::optional<QTimeZone>& timeZone,
                                           FTReminderCategory category) const;

    // End announcements as the settings screen names them: 0 "Time is up.", 10 "Zero",
    // 11 "Ringing Sound" (interface language), 12 "", custom types their text or "Time is up.".
    QString timerEndedReminderInReminderLanguageForType(uint64_t type) const;
    QString defaultTimerEndedReminderInReminderLanguage() const;
    // The same for display: quoted, except 11 and 12 ("None"), which are plain labels.
    QString timerEndedReminderToDisplayInReminderLanguageForType(uint64_t type) const;

    // A short picture of a format: "⏲" the phrase, "🔠" the name, a clock face the clock time.
    QString displayStringForReminderFormat(uint64_t format, FTReminderCategory category,
                                           bool resolvingCustomFormat) const;

    // The code to ask the speech platform for, given the languages of the installed voices.
    static QString bestMatchOf(const QString& code, const QSet<QString>& allAvailableCodes);
    // A voice for `code` whose language has time phrases, else the "en-US" voice; none only
    // when the platform has neither.
    static std::optional<SpeechVoice> safeVoiceForLanguageCode(const QString& code, const SpeechPlatform& platform);
    // The same, replaced by the voice the user chose for that language (language → voice
    // identifier) when it is still installed.
    static std::optional<SpeechVoice> safeVoiceForLanguageCode(const QString& code, const QVariantMap& overrideDictionary,
                                                               const SpeechPlatform& platform);

    const std::shared_ptr<FTUserDefaults>& userDefaults() const { return userDefaults_; }
    const QString& timerUUID() const { return timerUUID_; }
    // The language code in use: the one given, or "en" after the fallback.
    const QString& reminderLanguageCode() const { return reminderLanguageCode_; }
    // The eight time-phrase slots with placeholders.
    const QStringList& timeStrings() const { return timeStrings_; }
    // The string resources serving the language; null means the interface language's.
    const std::shared_ptr<const StringTable>& bundleBestMatchingReminderLanguage() const { return bundle_; }
    const QString& overtimeTemplate() const { return overtimeTemplate_; }

private:
    QString text(const QString& key, const QString& englishDefault) const;
    QString reminderSentence(uint64_t format, FTReminderCategory category, const QString& phrase,
                             const QDateTime& now) const;
    QString timePiece(int64_t hours, int64_t minutes, int64_t seconds) const;
    QString countedPiece(int64_t hours, int64_t minutes, int64_t seconds) const;
    QString unitPhrase(const UnitPluralForms& forms, int64_t count) const;
    QDateTime now() const;

    std::shared_ptr<FTUserDefaults> userDefaults_;
    FTAnalytics* analytics_;
    QString timerUUID_;
    QString reminderLanguageCode_;
    QStringList timeStrings_;
    const PluralPhrases* pluralPhrases_ = nullptr;  // the table's, kept for the process's life
    std::shared_ptr<const PluralRules> pluralRules_;
    QString pluralLanguage_;  // the bare code the plural rules are asked about
    std::shared_ptr<const StringTable> bundle_;
    QString overtimeTemplate_;
};

}  // namespace tarnwick
