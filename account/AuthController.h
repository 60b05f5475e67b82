#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "account/AuthConfiguration.h"
#include "account/AuthUser.h"
#include "account/CloudAccountClient.h"
#include "account/LoopbackRedirectReceiver.h"
#include "account/SessionTokenSource.h"
#include "account/SignInSecrets.h"
#include "core/Signal.h"

namespace tarnwick {

class BrowserOpener;
class RunLoop;
class SecretStore;
class SecureRandomSource;

// Where the session of the signed-in user is kept.
enum class SessionKeeping {
    none,         // signed out
    pending,      // signed in; the secret store has not answered yet
    secretStore,  // in the desktop's secret store: the next run is signed in too
    thisRunOnly,  // no secret store answers: the session ends with this run
};

// Signs the user in to the backup service with Google or Sign in with Apple, links the other
// provider to the signed-in account, signs out and deletes the account, and keeps the named
// (non-anonymous) signed-in user observable for the account screens.
//
// Google: the system browser runs an OAuth 2.0 authorization-code request with PKCE (S256)
// and a nonce; the browser comes back to a loopback listener of this program, the code is
// exchanged at Google's token endpoint, and the ID token goes to the service. Sign in with
// Apple: Apple posts its answer to the service's redirect endpoint, which sends the browser
// back to the loopback listener with a one-time code; the code and the raw nonce go to the
// service. Either way, the service answers with its own session.
//
// The session token lives in the secret store, never in the settings or the log. Without a
// secret store the user is signed in for this run only (sessionKeeping() says so).
//
// Sign-in errors are not shown: a cancelled or failed sign-in leaves every state as it was;
// provider errors go to the diagnostic log, the service's errors are dropped.
// Thread: the main thread; every change is made and sent there.
class AuthController final : public QObject, public SessionTokenSource {
  public:
    struct Dependencies {
        RunLoop& runLoop;
        SecretStore& secretStore;
        BrowserOpener& browser;
        SecureRandomSource& random;
        // Read when a request starts, so a changed setting applies to the next one.
        std::function<AuthConfiguration()> configuration;
    };

    explicit AuthController(Dependencies dependencies, QObject* parent = nullptr);
    ~AuthController() override;

    // Takes over the session kept in the secret store, if any, and checks it with the service:
    // a session the service has ended is forgotten; one it cannot be asked about is kept.
    void restoreSession();

    // The raw nonce of the sign-in request in progress.
    const std::optional<QString>& currentNonce() const { return currentNonce_; }
    std::optional<AuthUser> cachedNamedUser() const { return namedUser_.value(); }
    Signal<std::optional<AuthUser>> namedUserChanges() const { return namedUser_.signal(); }
    const std::optional<AuthUser>& userToLinkTo() const { return userToLinkTo_; }
    void setUserToLinkTo(std::optional<AuthUser> user) { userToLinkTo_ = std::move(user); }
    SessionKeeping sessionKeeping() const { return keeping_.value(); }
    Signal<SessionKeeping> sessionKeepingChanges() const { return keeping_.signal(); }
    // Whether a browser sign-in is waiting for the user.
    bool isSigningIn() const { return receiver_ != nullptr; }
    // isSigningIn(): the current value first, then every change.
    Signal<bool> signingInChanges() const { return signingIn_.signal(); }

    // The account screen's actions: sign in anew, or link the provider to the signed-in user.
    void signInWith(SupportedProvider provider);
    void linkProvider(SupportedProvider provider);
    // Starts the provider's browser sign-in; its result goes to the credential step. Starting
    // one ends a sign-in still waiting for the browser.
    void signInWithGoogle();
    void signInWithApple();
    // Ends the session here and at the service. When the session cannot be removed from the
    // secret store, nothing changes (the reason is logged).
    void signOut();
    // Removes the user's backups (users/<uid>/backups), then deletes the account at the
    // service and signs out. When removing the backups fails, nothing else happens.
    // `completion` (may be empty) learns whether the user was signed out.
    void deleteAccount(std::function<void(bool)> completion = {});

    // Why sign-in with `provider` cannot start now (shown by the account screen while
    // signed out); none when it can.
    std::optional<QString> configurationProblem(SupportedProvider provider) const;

    std::optional<QString> currentToken() const override { return token_; }
    Signal<std::optional<QString>> tokenChanges() const override { return tokenChanges_.signal(); }

  private:
    struct Request;
    bool beginRequest(SupportedProvider provider, Request& request);
    void endRequest();
    // The request of `rawNonce` is over without a sign-in: its nonce goes (unless a newer
    // request has replaced it); `reason` (if any) is logged.
    void abandonRequest(SupportedProvider provider, const QString& rawNonce, const QString& reason);
    void onGoogleRedirect(const Request& request, AccountResult<QUrlQuery> redirect);
    void onAppleRedirect(const Request& request, AccountResult<QUrlQuery> redirect);
    void credentialStep(const AuthCredential& credential);
    void codeStep(const QString& code, const QString& rawNonce);
    void adoptSession(const ServiceSession& session);
    void adoptLinkedUser(const AuthUser& user);
    void keepSession();
    void endSessionHere();
    void setToken(std::optional<QString> token);

    Dependencies deps_;
    CloudAccountClient* client_;
    QPointer<LoopbackRedirectReceiver> receiver_;
    std::optional<QString> currentNonce_;
    std::optional<AuthUser> userToLinkTo_;
    std::optional<AuthUser> sessionUser_;  // the signed-in user, anonymous or not
    std::optional<QString> token_;
    qint64 tokenExpiresAt_ = 0;
    BehaviorSubject<std::optional<AuthUser>> namedUser_{std::nullopt};
    BehaviorSubject<SessionKeeping> keeping_{SessionKeeping::none};
    BehaviorSubject<bool> signingIn_{false};
    Subject<std::optional<QString>> tokenChanges_;
};

}  // namespace tarnwick
