/*
 * Runs the browser sign-in flows and keeps the session they produce. beginRequest makes the nonce,
 * PKCE pair and state and opens a loopback receiver. The provider's method then opens the browser,
 * and the redirect handler, credentialStep or codeStep, and adoptSession or adoptLinkedUser follow
 * through asynchronous callbacks. Redirect callbacks hold a copy of their Request. Later callbacks
 * hold a QPointer to the controller and drop out when it is gone, several also when the token
 * changed meanwhile. token_, sessionUser_ and the subjects are the shared state, and setToken and
 * endSessionHere are where observers learn of changes.
 */
#include "account/AuthController.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "account/BrowserOpener.h"
#include "account/LoopbackRedirectReceiver.h"
#include "account/SecretStore.h"
#include "core/Log.h"

namespace tarnwick {

namespace {

// The secret store's key of the kept session: {"sessionToken", "expiresAt", "user"}.
const QString kSessionKey = QStringLiteral("session");
// Where the browser comes back to this program. Apple's path is the service's choice.
const QString kGoogleRedirectPath = QStringLiteral("/oauth2/google");
const QString kAppleRedirectPath = QStringLiteral("/apple");
// Random bytes of a request's state.
constexpr int kStateBytes = 24;
// The longest authorization code taken from a redirect.
constexpr int kLongestAuthorizationCode = 2048;

QString providerName(SupportedProvider provider) {
    return provider == SupportedProvider::apple ? QStringLiteral("Apple")
                                                : QStringLiteral("Google");
}

void logSignInFailure(SupportedProvider provider, const QString& reason) {
    logLine(QStringLiteral("Sign-in with %1 failed: %2").arg(providerName(provider), reason));
}

// Anonymous users become none, so namedUser_ observers only ever see named users.
std::optional<AuthUser> namedOnly(const AuthUser& user) {
    if (user.isAnonymous) return std::nullopt;
    return user;
}

}  // namespace

// One browser sign-in in progress: what its answer is checked against.
struct AuthController::Request {
    SupportedProvider provider = SupportedProvider::google;
    AuthConfiguration configuration;
    QString rawNonce;
    PkcePair pkce;
    // For Apple it carries the receiver's port in front, as "<port>.<token>".
    QString state;
    // Set by the provider's method after beginRequest: the loopback address for Google, the
    // service's Apple endpoint for Apple. The Google code exchange sends this same value.
    QUrl redirectUri;
};

AuthController::AuthController(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), client_(new CloudAccountClient(this)) {}

AuthController::~AuthController() = default;

std::optional<QString> AuthController::configurationProblem(SupportedProvider provider) const {
    return deps_.configuration().problemFor(provider);
}

// Clears any pending link target, so the later step signs in anew instead of linking.
void AuthController::signInWith(SupportedProvider provider) {
    userToLinkTo_.reset();
    provider == SupportedProvider::apple ? signInWithApple() : signInWithGoogle();
}

// Linking happens only if a user and a token exist at the credential or code step; with no session
// this copy is empty and the flow becomes a plain sign-in.
void AuthController::linkProvider(SupportedProvider provider) {
    userToLinkTo_ = sessionUser_;
    provider == SupportedProvider::apple ? signInWithApple() : signInWithGoogle();
}

// The configuration is checked before endRequest, so a configuration problem leaves a sign-in
// already waiting untouched. Only once the secrets exist and the receiver listens are the receiver
// stored, signing in reported and the client pointed at this configuration. On false, no receiver
// is kept.
bool AuthController::beginRequest(SupportedProvider provider, Request& request) {
    request.provider = provider;
    request.configuration = deps_.configuration();
    if (auto problem = request.configuration.problemFor(provider)) {
        logSignInFailure(provider, *problem);
        return false;
    }
    endRequest();
    auto nonce = makeRawNonce(deps_.random);
    auto pkce = makePkcePair(deps_.random);
    auto state = randomUrlSafeToken(deps_.random, kStateBytes);
    if (!nonce || !pkce || !state) {
        logSignInFailure(provider, QStringLiteral("the system's secure random source failed"));
        return false;
    }
    // Parented to the controller. On a failed listen it is deleted at once, while endRequest uses
    // deleteLater.
    auto* receiver = new LoopbackRedirectReceiver(deps_.runLoop, this);
    if (auto listening = receiver->listen(); !listening) {
        logSignInFailure(provider, listening.error().message);
        delete receiver;
        return false;
    }
    receiver_ = receiver;
    signingIn_.send(true);
    client_->setConfiguration(request.configuration);
    request.rawNonce = *nonce;
    request.pkce = *pkce;
    request.state = QString::fromLatin1(*state);
    // Replacing the nonce here is what lets abandonRequest of an older request leave this one's
    // nonce alone.
    currentNonce_ = request.rawNonce;
    return true;
}

// Does nothing without a receiver, so a second call after the receiver is gone sends no further
// false on signingIn_.
void AuthController::endRequest() {
    if (!receiver_) return;
    receiver_->cancel();
    receiver_->deleteLater();
    receiver_ = nullptr;
    signingIn_.send(false);
}

void AuthController::signInWithGoogle() {
    Request request;
    if (!beginRequest(SupportedProvider::google, request)) return;
    // receiver_ is only set once beginRequest returned true, so the redirect URI is read after
    // that check.
    request.redirectUri = receiver_->redirectUri(kGoogleRedirectPath);
    QUrl url = request.configuration.googleAuthorizationEndpoint;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("client_id"), request.configuration.googleClientID);
    query.addQueryItem(QStringLiteral("redirect_uri"), request.redirectUri.toString());
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email profile"));
    query.addQueryItem(QStringLiteral("state"), request.state);
    query.addQueryItem(QStringLiteral("code_challenge"),
                       QString::fromLatin1(request.pkce.challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    // Only the hash of the nonce is sent here; the raw nonce stays in the Request and goes with
    // the ID token to the service in credentialStep.
    query.addQueryItem(QStringLiteral("nonce"), hashedNonce(request.rawNonce));
    url.setQuery(query);
    // The Request is captured by value, so the redirect is checked against this request's own
    // state, verifier and nonce even after a newer request begins.
    receiver_->expect(kGoogleRedirectPath, request.state,
                      request.configuration.browserTimeoutSeconds,
                      [this, request](AccountResult<QUrlQuery> redirect) {
                          onGoogleRedirect(request, redirect);
                      });
    if (!deps_.browser.open(url)) {
        logSignInFailure(SupportedProvider::google,
                         QStringLiteral("no web browser could be opened"));
        endRequest();
    }
}

void AuthController::signInWithApple() {
    Request request;
    if (!beginRequest(SupportedProvider::apple, request)) return;
    // Apple posts its answer to the service, which sends the browser on to the port named at
    // the front of the state.
    request.state = QStringLiteral("%1.%2").arg(receiver_->port()).arg(request.state);
    // The state expected below is the port-prefixed one; for example, port 53124 with token "x7Q"
    // gives "53124.x7Q". The redirect URI is the service's Apple endpoint, not the loopback one.
    request.redirectUri =
        request.configuration.serviceUrl(QStringLiteral("/v1/auth/redirect/apple.com"));
    QUrl url = request.configuration.appleAuthorizationEndpoint;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("client_id"), request.configuration.appleClientID);
    query.addQueryItem(QStringLiteral("redirect_uri"), request.redirectUri.toString());
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code id_token"));
    query.addQueryItem(QStringLiteral("response_mode"), QStringLiteral("form_post"));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("name email"));
    query.addQueryItem(QStringLiteral("state"), request.state);
    query.addQueryItem(QStringLiteral("nonce"), hashedNonce(request.rawNonce));
    url.setQuery(query);
    receiver_->expect(
        kAppleRedirectPath, request.state, request.configuration.browserTimeoutSeconds,
        [this, request](AccountResult<QUrlQuery> redirect) { onAppleRedirect(request, redirect); });
    if (!deps_.browser.open(url)) {
        logSignInFailure(SupportedProvider::apple,
                         QStringLiteral("no web browser could be opened"));
        endRequest();
    }
}

// The nonce test keeps a newer request's nonce when an older request's answer arrives late. An
// empty reason logs nothing.
void AuthController::abandonRequest(SupportedProvider provider, const QString& rawNonce,
                                    const QString& reason) {
    if (currentNonce_ == rawNonce) currentNonce_.reset();
    if (!reason.isEmpty()) logSignInFailure(provider, reason);
}

// endRequest runs first whatever the outcome, so the listener closes and signingIn_ turns false
// before any network step.
void AuthController::onGoogleRedirect(const Request& request, AccountResult<QUrlQuery> redirect) {
    endRequest();
    if (!redirect)
        return abandonRequest(request.provider, request.rawNonce, redirect.error().message);
    const QString code = redirect->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // A missing code reads as an empty string and fails here, as does one longer than 2048
    // characters after decoding.
    if (code.isEmpty() || code.size() > kLongestAuthorizationCode)
        return abandonRequest(request.provider, request.rawNonce,
                              QStringLiteral("the redirect carries no usable authorization code"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    form.addQueryItem(QStringLiteral("redirect_uri"),
                      QString::fromLatin1(QUrl::toPercentEncoding(request.redirectUri.toString())));
    form.addQueryItem(
        QStringLiteral("client_id"),
        QString::fromLatin1(QUrl::toPercentEncoding(request.configuration.googleClientID)));
    // The verifier whose S256 challenge went in the authorization request; the token endpoint
    // checks the pair.
    form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(request.pkce.verifier));
    client_->exchangeAuthorizationCode(
        request.configuration.googleTokenEndpoint, form,
        [this, request](AccountResult<ProviderTokens> tokens) {
            if (!tokens)
                return abandonRequest(request.provider, request.rawNonce, tokens.error().message);
            // Only the ID token and the raw nonce go on from the token answer.
            credentialStep(
                {rawValue(SupportedProvider::google), tokens->idToken, request.rawNonce, {}});
        });
}

// currentNonce_ is checked before the redirect itself, so an answer arriving after the request's
// nonce was cleared is abandoned.
void AuthController::onAppleRedirect(const Request& request, AccountResult<QUrlQuery> redirect) {
    endRequest();
    if (!currentNonce_)
        return abandonRequest(request.provider, request.rawNonce,
                              QStringLiteral("an answer arrived with no request in progress"));
    if (!redirect)
        return abandonRequest(request.provider, request.rawNonce, redirect.error().message);
    const QString code = redirect->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // The one-time code must be 16 to 256 URL-safe characters, the service-token shape, since it
    // goes to the service as is.
    if (!isWellFormedServiceToken(code))
        return abandonRequest(request.provider, request.rawNonce,
                              QStringLiteral("the redirect carries no well-formed one-time code"));
    codeStep(code, request.rawNonce);
}

// Links when both a link target and a token exist, else signs in. The provider is fixed to Google
// because onGoogleRedirect is its caller. Failures pass an empty reason, so they are not logged,
// and the QPointer drops answers that arrive after the controller is gone.
void AuthController::credentialStep(const AuthCredential& credential) {
    QPointer<AuthController> self(this);
    const SupportedProvider provider = SupportedProvider::google;
    const QString rawNonce = credential.rawNonce.value_or(QString());
    if (userToLinkTo_ && token_) {
        client_->link(*token_, credential,
                      [self, provider, rawNonce](AccountResult<AuthUser> user) {
                          if (!self) return;
                          user ? self->adoptLinkedUser(user.value())
                               : self->abandonRequest(provider, rawNonce, {});
                      });
        return;
    }
    client_->signIn(credential, [self, provider, rawNonce](AccountResult<ServiceSession> session) {
        if (!self) return;
        session ? self->adoptSession(session.value())
                : self->abandonRequest(provider, rawNonce, {});
    });
}

// Apple's counterpart of credentialStep: the same link-or-sign-in choice, with the one-time code
// and raw nonce going to the service.
void AuthController::codeStep(const QString& code, const QString& rawNonce) {
    QPointer<AuthController> self(this);
    const SupportedProvider provider = SupportedProvider::apple;
    if (userToLinkTo_ && token_) {
        client_->linkWithCode(*token_, code, rawNonce,
                              [self, provider, rawNonce](AccountResult<AuthUser> user) {
                                  if (!self) return;
                                  user ? self->adoptLinkedUser(user.value())
                                       : self->abandonRequest(provider, rawNonce, {});
                              });
        return;
    }
    client_->signInWithCode(code, rawNonce,
                            [self, provider, rawNonce](AccountResult<ServiceSession> session) {
                                if (!self) return;
                                session ? self->adoptSession(session.value())
                                        : self->abandonRequest(provider, rawNonce, {});
                            });
}

// keeping_ turns pending before the token is published, so token observers already see pending;
// keepSession then settles it once the secret store answers.
void AuthController::adoptSession(const ServiceSession& session) {
    currentNonce_.reset();
    sessionUser_ = session.user;
    tokenExpiresAt_ = session.expiresAt;
    keeping_.send(SessionKeeping::pending);
    setToken(session.sessionToken);
    namedUser_.send(namedOnly(session.user));
    keepSession();
}

// The session token is unchanged; only the user is replaced and written again under the same
// secret-store key.
void AuthController::adoptLinkedUser(const AuthUser& user) {
    currentNonce_.reset();
    userToLinkTo_.reset();
    sessionUser_ = user;
    namedUser_.send(namedOnly(user));
    keepSession();
}

// Writes token, expiry and user as one compact JSON object. The callback ignores answers for a
// token that is no longer current, so a slow write from an earlier session cannot set a later
// session's keeping state. A failed write leaves the sign-in in place for this run only.
void AuthController::keepSession() {
    if (!token_ || !sessionUser_) return;
    const QString token = *token_;
    const QJsonObject kept{{QStringLiteral("sessionToken"), token},
                           {QStringLiteral("expiresAt"), tokenExpiresAt_},
                           {QStringLiteral("user"), authUserJson(*sessionUser_)}};
    QPointer<AuthController> self(this);
    deps_.secretStore.write(
        kSessionKey, QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)),
        [self, token](SecretStoreStatus status) {
            if (!self || self->token_ != token) return;
            self->keeping_.send(status == SecretStoreStatus::ok ? SessionKeeping::secretStore
                                                                : SessionKeeping::thisRunOnly);
        });
}

// Returns early when a token already exists, so a sign-in finished before the store answered is
// not overwritten. An unreadable entry is removed. A readable one is adopted at once, marked as
// kept in the secret store, and then checked with the service.
void AuthController::restoreSession() {
    QPointer<AuthController> self(this);
    deps_.secretStore.read(kSessionKey, [self](SecretReadResult kept) {
        if (!self || kept.status != SecretStoreStatus::ok || self->token_) return;
        const QJsonObject object = QJsonDocument::fromJson(kept.secret.toUtf8()).object();
        auto session = parseServiceSession(object);
        if (!session) {
            logLine(
                QStringLiteral("The kept sign-in is unreadable (%1); signing in again is needed")
                    .arg(session.error().message));
            self->deps_.secretStore.remove(kSessionKey, [](SecretStoreStatus) {});
            return;
        }
        self->sessionUser_ = session->user;
        self->tokenExpiresAt_ = session->expiresAt;
        self->keeping_.send(SessionKeeping::secretStore);
        self->setToken(session->sessionToken);
        self->namedUser_.send(namedOnly(session->user));
        // The service has the last word on the session; unreachable, it is kept as it is.
        const QString token = session->sessionToken;
        self->client_->setConfiguration(self->deps_.configuration());
        // An equal user changes nothing, and a changed one is published and kept again. An ended
        // session is removed and signed out here, while any other error keeps the session.
        self->client_->currentUser(token, [self, token](AccountResult<AuthUser> user) {
            if (!self || self->token_ != token) return;
            if (user) {
                if (user.value() == self->sessionUser_) return;
                self->sessionUser_ = user.value();
                self->namedUser_.send(namedOnly(user.value()));
                self->keepSession();
            } else if (user.error().sessionEnded) {
                self->deps_.secretStore.remove(kSessionKey, [](SecretStoreStatus) {});
                self->endSessionHere();
            }
        });
    });
}

// With no token the state is just reset. keptInStore is false only for thisRunOnly, so with the
// store unavailable, signing out goes on only when the session was never kept there.
void AuthController::signOut() {
    if (!token_) return endSessionHere();
    const QString token = *token_;
    const bool keptInStore = keeping_.value() != SessionKeeping::thisRunOnly;
    QPointer<AuthController> self(this);
    deps_.secretStore.remove(kSessionKey, [self, token, keptInStore](SecretStoreStatus status) {
        if (!self || self->token_ != token) return;
        if (keptInStore && status == SecretStoreStatus::unavailable) {
            logLine(QStringLiteral(
                "Signing out failed: the session cannot be removed from the secret store"));
            return;
        }
        self->client_->setConfiguration(self->deps_.configuration());
        // Ends the session at the service too; it ends by itself when the service cannot be
        // reached.
        self->client_->signOut(token, [](AccountStatus) {});
        self->endSessionHere();
    });
}

// An empty completion becomes a no-op so every path can call it. Backups go first, and their
// failure stops everything. The token check after each step stops the chain with false when the
// session changed meanwhile.
void AuthController::deleteAccount(std::function<void(bool)> completion) {
    if (!completion) completion = [](bool) {};
    if (!token_ || !sessionUser_) return completion(false);
    const QString token = *token_;
    const QString uid = sessionUser_->uid;
    client_->setConfiguration(deps_.configuration());
    QPointer<AuthController> self(this);
    client_->removeBackups(token, uid, [self, token, completion](AccountStatus removed) {
        if (!self || !removed || self->token_ != token) return completion(false);
        self->client_->deleteUser(token, [self, token, completion](AccountStatus) {
            // The backups are gone, so the user is signed out whatever the account's deletion
            // answered; a session the service still knows ends when it expires.
            if (!self || self->token_ != token) return completion(false);
            self->deps_.secretStore.remove(kSessionKey, [](SecretStoreStatus) {});
            self->endSessionHere();
            completion(true);
        });
    });
}

// Resets every piece of session state and publishes none. setToken sends only on a change, so
// calling this while signed out leaves tokenChanges silent.
void AuthController::endSessionHere() {
    sessionUser_.reset();
    tokenExpiresAt_ = 0;
    userToLinkTo_.reset();
    setToken(std::nullopt);
    namedUser_.send(std::nullopt);
    keeping_.send(SessionKeeping::none);
}

// Equal values are not sent, so observers see each token change once.
void AuthController::setToken(std::optional<QString> token) {
    if (token_ == token) return;
    token_ = std::move(token);
    tokenChanges_.send(token_);
}

}  // namespace tarnwick
