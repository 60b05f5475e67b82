#include "settings/FTPerTimerDefaultsStorage.h"

#include <QSet>

namespace tarnwick {

namespace {
const QString kProfilePrefix = QStringLiteral("Timer_");
}

QString FTPerTimerDefaultsStorage::profileKeyForUUID(const QString& uuid) { return kProfilePrefix + uuid; }

FTPerTimerDefaultsStorage::FTPerTimerDefaultsStorage(const QString& uuid, const QString& copyValuesFromUUID,
                                                     const std::optional<QVariantMap>& dictionary,
                                                     std::shared_ptr<FTUserDefaultsStorage> globalStorage)
    : globalStorage_(std::move(globalStorage)), profileKey_(profileKeyForUUID(uuid)) {
    if (!copyValuesFromUUID.isEmpty()) {
        globalStorage_->setObject(globalStorage_->objectForKey(profileKeyForUUID(copyValuesFromUUID)), profileKey_);
    } else if (dictionary) {
        globalStorage_->setObject(*dictionary, profileKey_);
    }
}

QVariant FTPerTimerDefaultsStorage::objectForKey(const QString& key) const {
    std::lock_guard lock(mutex_);
    return globalStorage_->objectForKey(profileKey_).toMap().value(key);
}

StorageWriteResult FTPerTimerDefaultsStorage::setObject(const QVariant& value, const QString& key) {
    std::lock_guard lock(mutex_);
    QVariantMap profile = globalStorage_->objectForKey(profileKey_).toMap();
    if (value.isValid())
        profile.insert(key, value);
    else
        profile.remove(key);
    return globalStorage_->setObject(profile.isEmpty() ? QVariant() : QVariant(profile), profileKey_);
}

QVariantMap FTPerTimerDefaultsStorage::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return globalStorage_->objectForKey(profileKey_).toMap();
}

void FTPerTimerDefaultsStorage::deleteStorage() {
    std::lock_guard lock(mutex_);
    globalStorage_->setObject(QVariant(), profileKey_);
}

void FTPerTimerDefaultsStorage::cleanupUnusedTimerDefaultsStorageIn(FTUserDefaultsStorage& storage,
                                                                    const QVariantList& customTimerUUIDs,
                                                                    const QVariantList& timerChains) {
    QSet<QString> inUse;
    for (const QVariant& uuid : customTimerUUIDs) inUse.insert(uuid.toString());
    for (const QVariant& chain : timerChains)
        for (const QVariant& uuid : chain.toList()) inUse.insert(uuid.toString());
    const QVariantMap all = storage.dictionaryRepresentation();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        if (it.key().startsWith(kProfilePrefix) && !inUse.contains(it.key().mid(kProfilePrefix.size())))
            storage.setObject(QVariant(), it.key());
    }
}

}  // namespace tarnwick
