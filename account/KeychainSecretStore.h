#pragma once

#include <QObject>

#include "account/SecretStore.h"
#include "core/RunLoop.h"

namespace tarnwick {

// SecretStore over Qt Keychain: the Secret Service (GNOME Keyring, KeePassXC …) or KWallet,
// whichever the desktop runs. Items are filed under the service name given here and the key.
// Anything but "not found" (no bus, no service, a locked store that cannot prompt, a store
// that does not answer within `timeoutMilliseconds`) counts as unavailable; the reason goes
// to the diagnostic log once.
class KeychainSecretStore final : public QObject, public SecretStore {
  public:
    // `timeoutSeconds` is waited on `runLoop`.
    explicit KeychainSecretStore(RunLoop& runLoop, QString serviceName = QStringLiteral("Tarnwick"),
                                 double timeoutSeconds = 10, QObject* parent = nullptr);

    void read(const QString& key, std::function<void(SecretReadResult)> completion) override;
    void write(const QString& key, const QString& secret,
               std::function<void(SecretStoreStatus)> completion) override;
    void remove(const QString& key, std::function<void(SecretStoreStatus)> completion) override;

  private:
    RunLoop& runLoop_;
    QString serviceName_;
    double timeoutSeconds_;
};

}  // namespace tarnwick
