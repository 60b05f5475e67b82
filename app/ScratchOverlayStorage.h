#pragma once

#include <QSet>
#include <QVariantMap>
#include <mutex>

#include "platform/api/FTUserDefaultsStorage.h"

namespace tarnwick {

// Reads through to a store and keeps every write to itself, so that a read-only command can
// run code that writes (the settings migrations) and read what the application would read,
// without changing the store. `base` must outlive the overlay. Thread: any (one lock).
class ScratchOverlayStorage final : public FTUserDefaultsStorage {
  public:
    explicit ScratchOverlayStorage(const FTUserDefaultsStorage& base) : base_(base) {}

    QVariant objectForKey(const QString& key) const override {
        std::lock_guard lock(mutex_);
        if (removed_.contains(key)) return {};
        auto it = written_.constFind(key);
        return it != written_.constEnd() ? *it : base_.objectForKey(key);
    }
    StorageWriteResult setObject(const QVariant& value, const QString& key) override {
        std::lock_guard lock(mutex_);
        if (value.isValid()) {
            written_.insert(key, value);
            removed_.remove(key);
        } else {
            written_.remove(key);
            removed_.insert(key);
        }
        return {};
    }
    QVariantMap dictionaryRepresentation() const override {
        std::lock_guard lock(mutex_);
        QVariantMap all = base_.dictionaryRepresentation();
        for (const QString& key : removed_) all.remove(key);
        all.insert(written_);
        return all;
    }

  private:
    const FTUserDefaultsStorage& base_;
    mutable std::mutex mutex_;
    QVariantMap written_;
    QSet<QString> removed_;
};

}  // namespace tarnwick
