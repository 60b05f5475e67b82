#pragma once

#include <mutex>

#include "platform/api/FTUserDefaultsStorage.h"

namespace tarnwick {

// A preference store that lives in memory only: for tests and for the settings of a run that
// must leave nothing on disk.
class InMemoryUserDefaultsStorage final : public FTUserDefaultsStorage {
public:
    QVariant objectForKey(const QString& key) const override {
        std::lock_guard lock(mutex_);
        return values_.value(key);
    }
    StorageWriteResult setObject(const QVariant& value, const QString& key) override {
        std::lock_guard lock(mutex_);
        if (value.isValid())
            values_.insert(key, value);
        else
            values_.remove(key);
        return {};
    }
    QVariantMap dictionaryRepresentation() const override {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    QVariantMap values_;
};

}  // namespace tarnwick
