#pragma once

#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <optional>

#include "account/AccountResult.h"
#include "account/AuthConfiguration.h"
#include "account/AuthUser.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace tarnwick {

// A provider's ID token as the service takes it, with the raw nonce the token is bound to.
struct AuthCredential {
    QString providerID;
    QString idToken;
    std::optional<QString> rawNonce;
    QString displayName;  // a name the provider told only the client; may be empty
};

// A session of the service: its bearer token (a secret) and the signed-in user.
struct ServiceSession {
    QString sessionToken;
    qint64 expiresAt = 0;  // seconds since 1970 UTC
    AuthUser user;
};

// What a provider's token endpoint gave for an authorization code.
struct ProviderTokens {
    QString idToken;
    QString accessToken;
};

// The account operations of the backup service over HTTP/JSON, and the authorization-code
// exchange at a provider's token endpoint. Every answer is checked before it is believed:
// a session token, a uid and an ID token must have their form, or the call fails.
// Errors carry the status and the service's message, never a token; a 401 of the service
// is marked as the end of the session.
// Thread: the main thread; completions are called once, later, on the main thread, and not
// after the client is destroyed.
class CloudAccountClient : public QObject {
  public:
    explicit CloudAccountClient(QObject* parent = nullptr);

    void setConfiguration(const AuthConfiguration& configuration) {
        configuration_ = configuration;
    }

    void signIn(const AuthCredential& credential,
                std::function<void(AccountResult<ServiceSession>)> completion);
    // Signs in with the one-time code the service's redirect endpoint handed the browser.
    void signInWithCode(const QString& code, const QString& rawNonce,
                        std::function<void(AccountResult<ServiceSession>)> completion);
    void link(const QString& sessionToken, const AuthCredential& credential,
              std::function<void(AccountResult<AuthUser>)> completion);
    void linkWithCode(const QString& sessionToken, const QString& code, const QString& rawNonce,
                      std::function<void(AccountResult<AuthUser>)> completion);
    void currentUser(const QString& sessionToken,
                     std::function<void(AccountResult<AuthUser>)> completion);
    void signOut(const QString& sessionToken, std::function<void(AccountStatus)> completion);
    // Removes users/<uid>/backups with all it holds.
    void removeBackups(const QString& sessionToken, const QString& uid,
                       std::function<void(AccountStatus)> completion);
    // Deletes the account, its data and its sessions.
    void deleteUser(const QString& sessionToken, std::function<void(AccountStatus)> completion);

    // Exchanges an authorization code at a provider's token endpoint (form-encoded POST).
    void exchangeAuthorizationCode(const QUrl& tokenEndpoint, const QUrlQuery& form,
                                   std::function<void(AccountResult<ProviderTokens>)> completion);

  private:
    using JsonCompletion = std::function<void(AccountResult<QJsonObject>)>;
    void send(const QByteArray& method, const QUrl& url, const QString& sessionToken,
              const QByteArray& contentType, const QByteArray& body, JsonCompletion completion);
    void sendToService(const QByteArray& method, const QString& path, const QString& sessionToken,
                       const QJsonObject& body, JsonCompletion completion);

    QNetworkAccessManager* network_;
    AuthConfiguration configuration_;
};

// The user of a service answer's "user" object; an error when it is missing or malformed.
AccountResult<AuthUser> parseAuthUser(const QJsonValue& value);
QJsonObject authUserJson(const AuthUser& user);
AccountResult<ServiceSession> parseServiceSession(const QJsonObject& object);

}  // namespace tarnwick
