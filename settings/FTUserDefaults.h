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

#include "Clock.h"
#include "FTTimerState.h"
#include "FTUserDefaultsStorage.h"

namespace tarnwick {

class FTPerTimerDefaultsStorage;

// Location authorization as the platform reports it.
enum class LocationAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, AuthorizedAlways = 3, AuthorizedWhenInUse = 4 };

// The typed settings object: the global store (the application-wide settings and the quick
// timer's profile) or one timer's profile. Every property reads one key and falls back to the
// key table's default when it is absent; every setter writes straight through to the storage.
// Thread: the main thread and the speech queue; the profile cache is locked.
class FTUserDefaults : public std::enable_shared_from_this<FTUserDefaults> {
public:
    // Creates a settings object over `storage` and runs the migrations of older settings.
    static std::shared_ptr<FTUserDefaults> initWithStorage(std::shared_ptr<FTUserDefaultsStorage> storage,
                                                           std::shared_ptr<const Clock> clock = nullptr);

    // The global store, created on first use over the storage installed with
    // setStandardStorage() (an in-memory store when none was installed).
    static std::shared_ptr<FTUserDefaults> standardUserDefaults();
    static void setStandardStorage(std::shared_ptr<FTUserDefaultsStorage> storage,
                                   std::shared_ptr<const Clock> clock = nullptr);

    // Where the platform's location authorization is read (NotDetermined until set).
    static void setLocationAuthorizationProvider(std::function<LocationAuthorizationStatus()> provider);

    const std::shared_ptr<FTUserDefaultsStorage>& storage() const { return storage_; }
    const std::shared_ptr<const Clock>& clock() const { return clock_; }

    QVariant objectForKey(const QString& key, const QVariant& valueIfNil) const;
    void setObject(const QVariant& value, const QString& key);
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
#include "FTUserDefaultsKeys.def"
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

    // Migrations of settings stored by older versions; run by initWithStorage().
    void convertReminderIntervalToConfigIfApplicable();
    void populateOvertimeReminderIntervalIfApplicable();
    void convertSingleCustomTimerEndedReminderToDict();
    void correctThemeForOlderIOSVersions() {}

    FTUserDefaults(std::shared_ptr<FTUserDefaultsStorage> storage, std::shared_ptr<const Clock> clock);

private:
    bool boolForKey(const QString& key, bool defaultValue) const;
    int64_t intForKey(const QString& key, int64_t defaultValue) const;
    uint64_t uintForKey(const QString& key, uint64_t defaultValue) const;
    std::shared_ptr<FTUserDefaults> cachedOrCreateProfile(const QString& uuid,
                                                          const std::function<std::shared_ptr<FTPerTimerDefaultsStorage>()>& makeStorage,
                                                          bool disableInitialDelay);

    const std::shared_ptr<FTUserDefaultsStorage> storage_;
    const std::shared_ptr<const Clock> clock_;
    std::mutex profileCacheMutex_;
    QHash<QString, std::shared_ptr<FTUserDefaults>> timerUserDefaultsDict_;
};

}  // namespace tarnwick
