#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/Clock.h"
#include "settings/FTTimerState.h"
#include "settings/FTUserDefaultsEnvironment.h"
#include "platform/api/FTUserDefaultsStorage.h"
#include "settings/ReminderTypes.h"

namespace tarnwick {

class FTPerTimerDefaultsStorage;

// The typed settings object: the global store (the application-wide settings and the quick
// timer's profile) or one timer's profile. Every property reads one key and falls back to the
// key table's default when it is absent; every setter writes straight through to the storage.
// Thread: the main thread and the speech queue; the profile cache is locked.
class FTUserDefaults : public std::enable_shared_from_this<FTUserDefaults> {
public:
    // Creates a settings object over `storage` and runs the migrations of older settings.
    // Timer profiles made from it share its clock and environment.
    static std::shared_ptr<FTUserDefaults> initWithStorage(std::shared_ptr<FTUserDefaultsStorage> storage,
                                                           std::shared_ptr<const Clock> clock = nullptr,
                                                           FTUserDefaultsEnvironment environment = {});

    // The global store, created on first use over the storage installed with
    // setStandardStorage(), which the composition root calls once at start. Asking for it
    // before a storage was installed is a programming fault: it is logged and the process ends.
    static std::shared_ptr<FTUserDefaults> standardUserDefaults();
    static void setStandardStorage(std::shared_ptr<FTUserDefaultsStorage> storage,
                                   std::shared_ptr<const Clock> clock = nullptr,
                                   FTUserDefaultsEnvironment environment = {});

    const std::shared_ptr<FTUserDefaultsStorage>& storage() const { return storage_; }
    // Never null: the wall clock when none was given.
    const std::shared_ptr<const Clock>& clock() const { return clock_; }
    const FTUserDefaultsEnvironment& environment() const { return environment_; }

    QVariant objectForKey(const QString& key, const QVariant& valueIfNil) const;
    StorageWriteResult setObject(const QVariant& value, const QString& key);
    QVariantMap dictionaryRepresentation() const { return storage_->dictionaryRepresentation(); }

#define FT_KEY_DECLARE_BOOL(property, setter) bool property() const; void setter(bool value);
#define FT_KEY_DECLARE_INT(property, setter) int64_t property() const; void setter(int64_t value);
#define FT_KEY_DECLARE_UINT(property, setter) uint64_t property() const; void setter(uint64_t value);
#define FT_KEY_DECLARE_STRING(property, setter) QString property() const; void setter(const QString& value);
#define FT_KEY_DECLARE_ARRAY(property, setter) QVariantList property() const; void setter(const QVariantList& value);
#define FT_KEY_DECLARE_DICT(property, setter) QVariantMap property() const; void setter(const QVariantMap& value);
#define FT_KEY_DECLARE_DATE(property, setter) \
    std::optional<QDateTime> property() const; void setter(const std::optional<QDateTime>& value);
#define FT_KEY(kind, property, setter, key, defaultValue, scope) FT_KEY_DECLARE_##kind(property, setter)
#include "settings/FTUserDefaultsKeys.def"
#undef FT_KEY

    // In-memory values, never stored.
    int32_t temporaryDecimalTimerFaceValue = 0;
    std::optional<FTTimerState> inMemoryRestorableState;

    // Timer profiles (on the global store).
    std::shared_ptr<FTUserDefaults> timerUserDefaultsForUUID(const QString& uuid);
    std::shared_ptr<FTUserDefaults> timerUserDefaultsForUUID(const QString& uuid, const QString& copyValuesFromUUID);
    std::shared_ptr<FTUserDefaults> timerUserDefaultsForUUID(const QString& uuid,
                                                             const std::optional<QVariantMap>& copyValuesFromDictionary);

    // Derived operations.
    void setExpectedEndingTime(const std::optional<QDateTime>& date, std::optional<int64_t> timerFaceValue);
    bool hasPersistedUnexpiredTimer() const;
    bool shouldPromptForStartOrResume() const;
    void setButtonOverride(int32_t value, uint32_t index);
    bool shouldDuckAudioForTimerActive(bool timerActive, bool voiceActive, bool countdown) const;
    uint64_t permittedLocationServiceUsage() const;
    bool shouldUseLocationService() const { return permittedLocationServiceUsage() != 0; }
    QString firstInterfaceLanguage() const;

    // Button and frequency presets.
    static const QList<QVariantList>& threePredefinedMinuteButtonConfigs();
    static QVariantList defaultMinuteButtonConfig();
    static const QList<QVariantList>& threePredefinedSecondButtonConfigs();
    static QVariantList defaultSecondButtonConfig();
    static const QVariantList& predefinedFrequencyConfigs();
    bool isUsingDefaultMinuteConfig() const;
    bool isUsingDefaultSecondConfig() const;
    QString formattedMinuteConfig() const;
    QString formattedSecondButtonConfig() const;
    QString minuteButtonConfigName() const;
    QString secondButtonConfigName() const;
    QString reminderFrequencyConfigName() const;

    // ---- Reminder rules, phrase settings and the reminder language ---------------------------
    // Reminding-point rules (FTUserDefaultsReminderRules.cpp): pure functions of their
    // arguments and of the timer settings countsUp, reminderFrequencyConfig,
    // perSecondReminderThreshold and overtimeReminderInterval; they keep no state. Times are
    // seconds: D the displayed time, T the snapshot's total remaining time, SPC the displayed
    // seconds per cycle; delay and cause as in FTTimerSnapshot.
    FTRemindingPointType remindingPointTypeForCurrentDisplayTime(int32_t currentDisplayTime, int32_t totalTimeRemaining,
                                                                 int32_t secondsPerCycle, int32_t currentDelayState,
                                                                 int32_t cause) const;
    // The counting-up rule; D is the elapsed time shown. Never answers initial.
    FTRemindingPointType remindingPointTypeForCountingUp(int32_t currentDisplayTime, int32_t totalTimeRemaining,
                                                         int32_t cause, int32_t secondsPerCycle) const;
    // 0 <= D <= perSecondReminderThreshold: every such second is spoken as a bare number.
    bool shouldRemindPerSecond(int32_t displayTime) const;
    // The frequency range of a displayed time, 0 … 5: <= 60, 61–300, 301–600, 601–1800,
    // 1801–3600, > 3600 (a boundary belongs to the lower range).
    static int frequencyRangeIndexForDisplayTime(int32_t displayTime);

    // Phrase settings (FTUserDefaultsPhrases.cpp). Setters ignore categories other than 0 and 1.
    uint64_t reminderFormatForCategory(FTReminderCategory category) const;
    void setReminderFormat(uint64_t format, FTReminderCategory category);
    QString customReminderFormatForCategory(FTReminderCategory category) const;
    void setCustomReminderFormat(const QString& format, FTReminderCategory category);
    // timerName when non-empty, else "Quick Timer" (isSimple) or "Unnamed Timer" in the
    // interface language.
    QString timerNameForRemindersIsSimple(bool isSimple) const;
    // The category's custom template with "%2$@" → the clock string and "%3$@" → the name;
    // "%1$@" stays for the phrase. "%1$@" when no template is stored; "" for an empty one.
    QString customReminderTemplateWithClockTimeString(const QString& clockTimeString, const QString& timerNameString,
                                                      FTReminderCategory category) const;
    QString customReminderTemplateWithClockTimeString(const QString& clockTimeString, FTReminderCategory category,
                                                      bool isSimpleTimer) const;
    // The same with "%1$@" → `phrase`, all in one pass, so that nothing the user typed (or the
    // name) is read as a placeholder a second time.
    QString customReminderTextWithPhrase(const QString& phrase, const QString& clockTimeString,
                                         const QString& timerNameString, FTReminderCategory category) const;
    // The custom template as a picture: "%2$@" → the clock face of `date`, "%3$@" → "🔠",
    // "%1$@" → "⏲".
    QString customReminderFormatDisplayStringForDate(const QDateTime& date, FTReminderCategory category) const;

    // The reminder language: userPreferredVoiceLanguage when non-empty, else
    // firstInterfaceLanguage().
    QString resolveUserPreferredVoiceLanguage() const;
    // ---- end of reminder rules, phrase settings and the reminder language --------------------

    // Migrations of settings stored by older versions; run by initWithStorage().
    void convertReminderIntervalToConfigIfApplicable();
    void populateOvertimeReminderIntervalIfApplicable();
    void convertSingleCustomTimerEndedReminderToDict();
    void correctThemeForOlderIOSVersions() {}

    FTUserDefaults(std::shared_ptr<FTUserDefaultsStorage> storage, std::shared_ptr<const Clock> clock,
                   FTUserDefaultsEnvironment environment);

private:
    bool boolForKey(const QString& key, bool defaultValue) const;
    int64_t intForKey(const QString& key, int64_t defaultValue) const;
    uint64_t uintForKey(const QString& key, uint64_t defaultValue) const;
    std::shared_ptr<FTUserDefaults> cachedOrCreateProfile(const QString& uuid,
                                                          const std::function<std::shared_ptr<FTPerTimerDefaultsStorage>()>& makeStorage,
                                                          bool disableInitialDelay);

    const std::shared_ptr<FTUserDefaultsStorage> storage_;
    const std::shared_ptr<const Clock> clock_;
    const FTUserDefaultsEnvironment environment_;
    std::mutex profileCacheMutex_;
    QHash<QString, std::shared_ptr<FTUserDefaults>> timerUserDefaultsDict_;
};

}  // namespace tarnwick
