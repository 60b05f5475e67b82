#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace tarnwick {

// How a secret store answered.
enum class SecretStoreStatus {
    ok,
    notFound,     // read or remove: no secret under the key
    unavailable,  // no secret store answers (no daemon, none unlocked, or it failed)
};

struct SecretReadResult {
    SecretStoreStatus status = SecretStoreStatus::unavailable;
    QString secret;  // only with ok
};

// The desktop's store of secrets (the session token of the backup service), kept apart from
// the settings file. Keys are short names within this program's own service name.
// Thread: the main thread; every operation returns at once and calls its completion exactly
// once, later, on the main thread (never from inside the call).
class SecretStore {
  public:
    virtual ~SecretStore() = default;
    virtual void read(const QString& key, std::function<void(SecretReadResult)> completion) = 0;
    virtual void write(const QString& key, const QString& secret,
                       std::function<void(SecretStoreStatus)> completion) = 0;
    virtual void remove(const QString& key, std::function<void(SecretStoreStatus)> completion) = 0;
};

}  // namespace tarnwick
