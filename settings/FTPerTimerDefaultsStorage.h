#pragma once

#include <mutex>
#include <optional>

#include "platform/api/FTUserDefaultsStorage.h"

namespace tarnwick {

// One timer's settings, kept as one dictionary inside the global preference store under
// "Timer_" + UUID. There is no fallback to the global keys. Thread: any; each read and
// read-modify-write is locked.
class FTPerTimerDefaultsStorage final : public FTUserDefaultsStorage {
public:
    // Seeds the profile from another timer's profile (copyValuesFromUUID non-empty: its whole
    // dictionary, or nothing — which removes any profile stored under uuid), else from
    // `dictionary` when given, else leaves what is stored untouched.
    FTPerTimerDefaultsStorage(const QString& uuid, const QString& copyValuesFromUUID,
                              const std::optional<QVariantMap>& dictionary,
                              std::shared_ptr<FTUserDefaultsStorage> globalStorage);

    QVariant objectForKey(const QString& key) const override;
    StorageWriteResult setObject(const QVariant& value, const QString& key) override;
    QVariantMap dictionaryRepresentation() const override;

    void deleteStorage();
    QString profileKey() const { return profileKey_; }

    static QString profileKeyForUUID(const QString& uuid);
    // Removes every "Timer_" profile whose UUID is neither in `customTimerUUIDs` nor in any
    // chain of `timerChains`.
    static void cleanupUnusedTimerDefaultsStorageIn(FTUserDefaultsStorage& storage, const QVariantList& customTimerUUIDs,
                                                    const QVariantList& timerChains);

private:
    const std::shared_ptr<FTUserDefaultsStorage> globalStorage_;
    const QString profileKey_;
    mutable std::mutex mutex_;
};

}  // namespace tarnwick
