#include "settings/FTUserDefaults.h"

#include <cstdlib>

#include "settings/FTPerTimerDefaultsStorage.h"
#include "settings/ReminderTypes.h"
#include "core/Localization.h"
#include "core/Log.h"

namespace tarnwick {

namespace {

struct StandardStore {
    std::mutex mutex;
    std::shared_ptr<FTUserDefaultsStorage> storage;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<FTUserDefaults> instance;
    std::function<LocationAuthorizationStatus()> locationAuthorization;
};

StandardStore& standardStore() {
    static StandardStore store;
    return store;
}

QVariant optionalDate(const std::optional<QDateTime>& date) { return date ? QVariant(*date) : QVariant(); }

}  // namespace

FTUserDefaults::FTUserDefaults(std::shared_ptr<FTUserDefaultsStorage> storage, std::shared_ptr<const Clock> clock)
    : storage_(std::move(storage)), clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

std::shared_ptr<FTUserDefaults> FTUserDefaults::initWithStorage(std::shared_ptr<FTUserDefaultsStorage> storage,
                                                                 std::shared_ptr<const Clock> clock) {
    auto defaults = std::make_shared<FTUserDefaults>(std::move(storage), std::move(clock));
    defaults->convertReminderIntervalToConfigIfApplicable();
    defaults->populateOvertimeReminderIntervalIfApplicable();
    defaults->convertSingleCustomTimerEndedReminderToDict();
    defaults->correctThemeForOlderIOSVersions();
    return defaults;
}

void FTUserDefaults::setStandardStorage(std::shared_ptr<FTUserDefaultsStorage> storage,
                                        std::shared_ptr<const Clock> clock) {
    auto& s = standardStore();
    std::lock_guard lock(s.mutex);
    s.storage = std::move(storage);
    s.clock = std::move(clock);
    s.instance.reset();
}

std::shared_ptr<FTUserDefaults> FTUserDefaults::standardUserDefaults() {
    auto& s = standardStore();
    std::lock_guard lock(s.mutex);
    if (!s.instance) {
        if (!s.storage) {
            // A programming fault: settings that silently lived in memory would be lost at exit.
            logLine(QStringLiteral("Tarnwick: the global settings were asked for before their storage was set"));
            std::abort();
        }
        s.instance = initWithStorage(s.storage, s.clock);
    }
    return s.instance;
}

void FTUserDefaults::setLocationAuthorizationProvider(std::function<LocationAuthorizationStatus()> provider) {
    auto& s = standardStore();
    std::lock_guard lock(s.mutex);
    s.locationAuthorization = std::move(provider);
}

QVariant FTUserDefaults::objectForKey(const QString& key, const QVariant& valueIfNil) const {
    QVariant value = storage_->objectForKey(key);
    return value.isValid() ? value : valueIfNil;
}

StorageWriteResult FTUserDefaults::setObject(const QVariant& value, const QString& key) {
    return storage_->setObject(value, key);
}

// Numbers are read as the platform's number conversions read them (a string of digits is a
// number); a value that is no number at all (a damaged profile) reads as the default.
bool FTUserDefaults::boolForKey(const QString& key, bool defaultValue) const {
    return objectForKey(key, defaultValue).toBool();
}
int64_t FTUserDefaults::intForKey(const QString& key, int64_t defaultValue) const {
    bool ok = false;
    const int64_t value = objectForKey(key, QVariant(qlonglong(defaultValue))).toLongLong(&ok);
    return ok ? value : defaultValue;
}
uint64_t FTUserDefaults::uintForKey(const QString& key, uint64_t defaultValue) const {
    bool ok = false;
    const uint64_t value = objectForKey(key, QVariant(qulonglong(defaultValue))).toULongLong(&ok);
    return ok ? value : defaultValue;
}

#define FT_KEY_DEFINE_BOOL(property, setter, key, def)                                     \
    bool FTUserDefaults::property() const { return boolForKey(QStringLiteral(key), def); } \
    void FTUserDefaults::setter(bool value) { setObject(QVariant(value), QStringLiteral(key)); }
#define FT_KEY_DEFINE_INT(property, setter, key, def)                                         \
    int64_t FTUserDefaults::property() const { return intForKey(QStringLiteral(key), def); } \
    void FTUserDefaults::setter(int64_t value) { setObject(QVariant(qlonglong(value)), QStringLiteral(key)); }
#define FT_KEY_DEFINE_UINT(property, setter, key, def)                                          \
    uint64_t FTUserDefaults::property() const { return uintForKey(QStringLiteral(key), def); } \
    void FTUserDefaults::setter(uint64_t value) { setObject(QVariant(qulonglong(value)), QStringLiteral(key)); }
#define FT_KEY_DEFINE_STRING(property, setter, key, def)                                                   \
    QString FTUserDefaults::property() const {                                                             \
        QVariant value = storage_->objectForKey(QStringLiteral(key));                                      \
        /* A list or a dictionary where text belongs reads as the default; a number as its text. */         \
        const bool text = value.isValid() && value.typeId() != QMetaType::QVariantList &&                    \
                          value.typeId() != QMetaType::QStringList &&                                     \
                          value.typeId() != QMetaType::QVariantMap && value.canConvert<QString>();           \
        return text ? value.toString() : QString(def);                                                     \
    }                                                                                                      \
    void FTUserDefaults::setter(const QString& value) {                                                    \
        setObject(value.isNull() ? QVariant() : QVariant(value), QStringLiteral(key));                     \
    }
#define FT_KEY_DEFINE_ARRAY(property, setter, key, def)                                                    \
    QVariantList FTUserDefaults::property() const {                                                        \
        QVariant value = storage_->objectForKey(QStringLiteral(key));                                      \
        const bool list = value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList; \
        return list ? value.toList() : QVariantList(def);                                                  \
    }                                                                                                      \
    void FTUserDefaults::setter(const QVariantList& value) { setObject(QVariant(value), QStringLiteral(key)); }
#define FT_KEY_DEFINE_DICT(property, setter, key, def)                                                    \
    QVariantMap FTUserDefaults::property() const {                                                        \
        QVariant value = storage_->objectForKey(QStringLiteral(key));                                     \
        return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap(def);               \
    }                                                                                                     \
    void FTUserDefaults::setter(const QVariantMap& value) { setObject(QVariant(value), QStringLiteral(key)); }
#define FT_KEY_DEFINE_DATE(property, setter, key, def)                                                    \
    std::optional<QDateTime> FTUserDefaults::property() const {                                           \
        QVariant value = storage_->objectForKey(QStringLiteral(key));                                     \
        if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();                            \
        return def;                                                                                       \
    }                                                                                                     \
    void FTUserDefaults::setter(const std::optional<QDateTime>& value) {                                  \
        setObject(optionalDate(value), QStringLiteral(key));                                              \
    }
#define FT_KEY(kind, property, setter, key, defaultValue, scope) \
    FT_KEY_DEFINE_##kind(property, setter, key, defaultValue)
#include "settings/FTUserDefaultsKeys.def"
#undef FT_KEY

// Timer profiles ---------------------------------------------------------------------------

std::shared_ptr<FTUserDefaults> FTUserDefaults::cachedOrCreateProfile(
    const QString& uuid, const std::function<std::shared_ptr<FTPerTimerDefaultsStorage>()>& makeStorage,
    bool disableInitialDelay) {
    std::lock_guard lock(profileCacheMutex_);
    if (auto cached = timerUserDefaultsDict_.value(uuid)) return cached;
    auto profile = initWithStorage(makeStorage(), clock_);
    // Timer profiles always run without the initial delay, whatever was stored.
    if (disableInitialDelay) profile->setEnableInitialDelay(false);
    timerUserDefaultsDict_.insert(uuid, profile);
    return profile;
}

std::shared_ptr<FTUserDefaults> FTUserDefaults::timerUserDefaultsForUUID(const QString& uuid) {
    return timerUserDefaultsForUUID(uuid, QString());
}

std::shared_ptr<FTUserDefaults> FTUserDefaults::timerUserDefaultsForUUID(const QString& uuid,
                                                                         const QString& copyValuesFromUUID) {
    return cachedOrCreateProfile(
        uuid,
        [&] { return std::make_shared<FTPerTimerDefaultsStorage>(uuid, copyValuesFromUUID, std::nullopt, storage_); },
        true);
}

std::shared_ptr<FTUserDefaults> FTUserDefaults::timerUserDefaultsForUUID(
    const QString& uuid, const std::optional<QVariantMap>& copyValuesFromDictionary) {
    return cachedOrCreateProfile(
        uuid,
        [&] { return std::make_shared<FTPerTimerDefaultsStorage>(uuid, QString(), copyValuesFromDictionary, storage_); },
        false);
}

// Derived operations -------------------------------------------------------------------------

void FTUserDefaults::setExpectedEndingTime(const std::optional<QDateTime>& date, std::optional<int64_t> faceValue) {
    setExpectedEndingTime(date);
    if (faceValue) setTimerFaceValue(*faceValue);
}

bool FTUserDefaults::hasPersistedUnexpiredTimer() const {
    auto ending = expectedEndingTime();
    return ending && Clock::referenceSecondsFromDate(*ending) >= clock_->now();
}

bool FTUserDefaults::shouldPromptForStartOrResume() const {
    return timingMode() == FTTimingModeByDuration && inMemoryRestorableState.has_value();
}

void FTUserDefaults::setButtonOverride(int32_t value, uint32_t index) {
    QVariantMap overrides = quickTimerOverridingButtons();
    overrides.insert(QString::number(index), QVariant(qlonglong(value)));
    setQuickTimerOverridingButtons(overrides);
}

bool FTUserDefaults::shouldDuckAudioForTimerActive(bool timerActive, bool voiceActive, bool countdown) const {
    switch (ducksOtherAppVolume()) {
        case 2: return voiceActive || countdown;
        case 1: return timerActive;
        default: return false;
    }
}

uint64_t FTUserDefaults::permittedLocationServiceUsage() const {
    std::function<LocationAuthorizationStatus()> provider;
    {
        auto& s = standardStore();
        std::lock_guard lock(s.mutex);
        provider = s.locationAuthorization;
    }
    auto status = provider ? provider() : LocationAuthorizationStatus::NotDetermined;
    if (status == LocationAuthorizationStatus::Restricted || status == LocationAuthorizationStatus::Denied) return 0;
    return locationServiceUsage();
}

QString FTUserDefaults::firstInterfaceLanguage() const {
    QString override = devModeInterfaceLanguage();
    return override.isEmpty() ? Localization::systemFirstLanguage() : override;
}

// Migrations -----------------------------------------------------------------------------------

namespace {

// Moves the value of an older key to its newer key. The newer key is written first, and only
// when absent; the older key is removed after that write succeeded (or when the newer key
// already held a value), so a crash or a failed write in between never loses the value.
void migrateKey(FTUserDefaultsStorage& storage, const QString& oldKey, const QString& newKey,
                const std::function<QVariant(const QVariant&)>& convert) {
    const QVariant old = storage.objectForKey(oldKey);
    if (!old.isValid()) return;
    if (!storage.objectForKey(newKey).isValid() && !storage.setObject(convert(old), newKey)) return;
    storage.setObject(QVariant(), oldKey);
}

}  // namespace

void FTUserDefaults::convertReminderIntervalToConfigIfApplicable() {
    migrateKey(*storage_, QStringLiteral("ReminderIntervalSeconds"), QStringLiteral("ReminderFrequencyConfig"),
               [](const QVariant& old) {
                   const QVariant v(qlonglong(old.toLongLong()));
                   return QVariant(QVariantList{v, v, v, v, v, v});
               });
}

void FTUserDefaults::populateOvertimeReminderIntervalIfApplicable() {
    migrateKey(*storage_, QStringLiteral("KeepRemindingOvertime"), QStringLiteral("OvertimeReminderInterval"),
               [](const QVariant& old) { return QVariant(qlonglong(old.toBool() ? 5 : 0)); });
}

void FTUserDefaults::convertSingleCustomTimerEndedReminderToDict() {
    migrateKey(*storage_, QStringLiteral("CustomTimerEndedReminder"), QStringLiteral("CustomTimerEndedReminders"),
               [](const QVariant& old) { return QVariant(QVariantMap{{QStringLiteral("1"), old.toString()}}); });
}

}  // namespace tarnwick
