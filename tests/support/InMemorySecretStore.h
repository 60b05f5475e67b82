/*
 * Keeps secrets in a map and answers read, write and remove through completions queued on the
 * application's event loop, so a completion never runs before the call that asked for it returns.
 * While setAvailable(false) holds, every call reports unavailable and the map is left untouched,
 * and writeCount() counts every write call, stored or not.
 */
#pragma once

#include <QCoreApplication>
#include <QMap>
#include <QMetaObject>

#include "account/SecretStore.h"

namespace tarnwick::testing {

// A secret store in memory: keeps what is written, answers on the next turn of the event
// loop as the desktop's store does, and can be made unavailable (no store answering).
class InMemorySecretStore final : public SecretStore {
  public:
    void setAvailable(bool available) { available_ = available; }
    const QMap<QString, QString>& secrets() const { return secrets_; }
    int writeCount() const { return writes_; }

    void read(const QString& key, std::function<void(SecretReadResult)> completion) override {
        SecretReadResult result;
        if (!available_)
            result.status = SecretStoreStatus::unavailable;
        else if (!secrets_.contains(key))
            result.status = SecretStoreStatus::notFound;
        else
            result = {SecretStoreStatus::ok, secrets_.value(key)};
        // The result is captured by value, so a later change to the map does not alter an answer
        // already queued.
        later([completion, result] { completion(result); });
    }
    void write(const QString& key, const QString& secret,
               std::function<void(SecretStoreStatus)> completion) override {
        ++writes_;
        // A write while unavailable is still counted but stores nothing.
        if (available_) secrets_.insert(key, secret);
        const auto status = available_ ? SecretStoreStatus::ok : SecretStoreStatus::unavailable;
        later([completion, status] { completion(status); });
    }
    void remove(const QString& key, std::function<void(SecretStoreStatus)> completion) override {
        auto status = SecretStoreStatus::unavailable;
        // Removing a key that is not there reports notFound, not ok.
        if (available_)
            status = secrets_.remove(key) > 0 ? SecretStoreStatus::ok : SecretStoreStatus::notFound;
        later([completion, status] { completion(status); });
    }

  private:
    static void later(std::function<void()> task) {
        // A queued invocation on the application object needs a QCoreApplication and a running
        // event loop, or no completion is ever called.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                  Qt::QueuedConnection);
    }

    bool available_ = true;
    int writes_ = 0;
    QMap<QString, QString> secrets_;
};

}  // namespace tarnwick::testing
