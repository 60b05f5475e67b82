#pragma once

#include <QStringList>
#include <QVariant>
#include <atomic>
#include <mutex>
#include <vector>

#include "backup/CloudDatabase.h"
#include "backup/CloudTree.h"
#include "core/ThreadDispatchQueue.h"

namespace tarnwick::testing {

// The cloud database in memory: the service's tree rules (backup/CloudTree.h), answers on a
// thread of its own as the real client does, and a record of what was asked. `failWrites`
// makes every write answer with an error and change nothing.
// Thread: any; answers on its own queue.
class FakeCloudDatabase final : public CloudDatabase {
public:
    struct Request {
        QString kind;  // "read", "update", "remove"
        QString path;
    };

    bool isPersistenceEnabled() const override { return persistence; }
    void setPersistenceEnabled(bool enabled) override { persistence = enabled; }
    void goOnline() override { online = true; }
    void goOffline() override { online = false; }

    void getValue(const QString& path, ReadCompletion completion) override {
        record("read", path);
        queue_.post([this, path, completion] {
            const QVariant value = cloudtree::valueAt(tree(), path.split('/'));
            completion(value.isValid() ? std::optional(value) : std::nullopt);
        });
    }
    void updateChildren(const QString& path, const QVariantMap& children,
                        WriteCompletion completion) override {
        record("update", path);
        queue_.post([this, path, children, completion] {
            if (failWrites) return completion(QStringLiteral("writes are failing"));
            {
                std::lock_guard lock(mutex_);
                cloudtree::updateChildren(tree_, path.split('/'), children);
            }
            completion(std::nullopt);
        });
    }
    void removeValue(const QString& path, WriteCompletion completion) override {
        record("remove", path);
        queue_.post([this, path, completion] {
            if (failWrites) return completion(QStringLiteral("writes are failing"));
            {
                std::lock_guard lock(mutex_);
                cloudtree::replace(tree_, path.split('/'), QVariant());
            }
            completion(std::nullopt);
        });
    }

    QVariant tree() const {
        std::lock_guard lock(mutex_);
        return tree_;
    }
    void setValue(const QString& path, const QVariant& value) {
        std::lock_guard lock(mutex_);
        cloudtree::replace(tree_, path.split('/'), value);
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Waits until every request made so far has answered.
    void drain() { queue_.drain(); }

    std::atomic<bool> persistence{false};
    std::atomic<bool> online{false};
    std::atomic<bool> failWrites{false};

private:
    void record(const char* kind, const QString& path) {
        std::lock_guard lock(mutex_);
        requests_.push_back({QString::fromLatin1(kind), path});
    }

    mutable std::mutex mutex_;
    QVariant tree_;
    std::vector<Request> requests_;
    ThreadDispatchQueue queue_{QStringLiteral("FakeCloudDatabase")};
};

}  // namespace tarnwick::testing
