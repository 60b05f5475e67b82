/*
 * Talks HTTP/JSON to the backup service's account endpoints and to a provider's token endpoint,
 * and turns each answer into a checked result. Every public call builds its path and body and then
 * goes through sendToService or, for the provider exchange, straight through send. sendToService
 * fails early when the configuration reports a problem. send sets the headers, the timeout and
 * manual redirects, and reads at most 1 MiB of the reply. send turns an unreachable host, a
 * non-2xx status or a non-object body into an error and marks a 401; the lambda of each call then
 * parses the object into a session, a user, tokens or a plain status. The parse helpers refuse a
 * session token, uid or ID token that fails its form check, so nothing of the wrong form reaches a
 * caller.
 */
#include "account/CloudAccountClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tarnwick {

namespace {

// A longer body is cut at 1 MiB (1024 × 1024 bytes), so its JSON no longer parses and a 2xx answer
// is reported as not being a JSON object.
constexpr qint64 kLongestAnswerBytes = 1024 * 1024;
// Upper bound on the length of an ID token taken from a provider's token endpoint.
constexpr int kLongestIdTokenCharacters = 16384;

// A missing field and a non-string value both read as an empty string, so callers check the form
// of the result rather than whether the field is there.
QString stringField(const QJsonObject& object, const char* name) {
    return object.value(QLatin1String(name)).toString();
}

// A compact JWS: three base64url parts, as an ID token is.
bool looksLikeIdToken(const QString& text) {
    // Needs exactly three dot-separated parts, the first two non-empty; the third may be empty.
    // For example "x.y." passes, while "x.y" (two parts) and "x..z" (empty middle) fail.
    if (text.isEmpty() || text.size() > kLongestIdTokenCharacters) return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty()) return false;
    // isLetterOrNumber is Unicode-wide, so the > 127 test keeps letters such as 'é' out; '-' and
    // '_' are let through as the two extra characters of base64url.
    for (const QString& part : parts)
        for (QChar c : part)
            if (!c.isLetterOrNumber() || c.unicode() > 127)
                if (c != QLatin1Char('-') && c != QLatin1Char('_')) return false;
    return true;
}

// providerId and idToken are always sent, even when empty; the nonce and the display name are sent
// only when present.
QJsonObject credentialJson(const AuthCredential& credential) {
    QJsonObject body{{QStringLiteral("providerId"), credential.providerID},
                     {QStringLiteral("idToken"), credential.idToken}};
    if (credential.rawNonce) body.insert(QStringLiteral("rawNonce"), *credential.rawNonce);
    if (!credential.displayName.isEmpty())
        body.insert(QStringLiteral("displayName"), credential.displayName);
    return body;
}

// Shared by link, linkWithCode and currentUser: a transport or HTTP error passes through
// unchanged, otherwise the answer's "user" object must parse.
AccountResult<AuthUser> userFrom(const AccountResult<QJsonObject>& answer) {
    if (!answer) return answer.error();
    return parseAuthUser(answer->value(QStringLiteral("user")));
}

// For signOut, removeBackups and deleteUser only success or failure counts; the body of a
// successful answer is ignored.
AccountStatus statusFrom(const AccountResult<QJsonObject>& answer) {
    if (!answer) return answer.error();
    return AccountDone{};
}

}  // namespace

// A non-object value, such as a missing "user" key, is an error. Only the uid is checked for form:
// a missing isAnonymous reads as false, and a providerData entry that is not an object gives an
// entry of empty strings rather than an error.
AccountResult<AuthUser> parseAuthUser(const QJsonValue& value) {
    if (!value.isObject())
        return accountError(QStringLiteral("the service's answer holds no user"));
    const QJsonObject object = value.toObject();
    AuthUser user;
    user.uid = stringField(object, "uid");
    if (!isWellFormedUid(user.uid))
        return accountError(QStringLiteral("the service's answer holds a malformed uid"));
    user.isAnonymous = object.value(QStringLiteral("isAnonymous")).toBool();
    user.displayName = stringField(object, "displayName");
    for (const QJsonValue& entry : object.value(QStringLiteral("providerData")).toArray()) {
        const QJsonObject e = entry.toObject();
        user.providerData.push_back({stringField(e, "providerId"), stringField(e, "uid"),
                                     stringField(e, "displayName"), stringField(e, "email")});
    }
    return user;
}

// Writes the same keys that parseAuthUser reads, with the provider entries as an array of objects.
QJsonObject authUserJson(const AuthUser& user) {
    QJsonArray providers;
    for (const auto& entry : user.providerData)
        providers.append(QJsonObject{{QStringLiteral("providerId"), entry.providerID},
                                     {QStringLiteral("uid"), entry.uid},
                                     {QStringLiteral("displayName"), entry.displayName},
                                     {QStringLiteral("email"), entry.email}});
    return {{QStringLiteral("uid"), user.uid},
            {QStringLiteral("isAnonymous"), user.isAnonymous},
            {QStringLiteral("displayName"), user.displayName},
            {QStringLiteral("providerData"), providers}};
}

// The token is checked before the user, so an answer with a bad token fails with the token error
// even if its user is also malformed; a missing or non-integral expiresAt becomes 0.
AccountResult<ServiceSession> parseServiceSession(const QJsonObject& object) {
    ServiceSession session;
    session.sessionToken = stringField(object, "sessionToken");
    if (!isWellFormedServiceToken(session.sessionToken))
        return accountError(
            QStringLiteral("the service's answer holds no well-formed session token"));
    session.expiresAt = object.value(QStringLiteral("expiresAt")).toInteger();
    auto user = parseAuthUser(object.value(QStringLiteral("user")));
    if (!user) return user.error();
    session.user = user.value();
    return session;
}

// The manager is a child of the client, and replies are connected with the client as context, so
// no completion runs once the client is destroyed.
CloudAccountClient::CloudAccountClient(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {}

void CloudAccountClient::send(const QByteArray& method, const QUrl& url,
                              const QString& sessionToken, const QByteArray& contentType,
                              const QByteArray& body, JsonCompletion completion) {
    QNetworkRequest request(url);
    // The timeout comes from the configuration set last; a request already sent keeps the value it
    // started with.
    request.setTransferTimeout(configuration_.requestTimeoutMilliseconds);
    // Redirects are not followed, so a 3xx reaches the status check below as an error and the
    // Authorization header is never sent on to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    if (!contentType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // An empty token means no Authorization header, as for signIn, signInWithCode and the provider
    // token exchange.
    if (!sessionToken.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + sessionToken.toLatin1());
    QNetworkReply* reply = network_->sendCustomRequest(request, method, body);
    connect(
        reply, &QNetworkReply::finished, this, [reply, url, completion = std::move(completion)] {
            // deleteLater rather than delete: the reply is still read below, inside its own
            // finished signal.
            reply->deleteLater();
            // A missing status attribute reads as 0, which means no HTTP answer arrived (no
            // connection, a name that does not resolve, the transfer timeout); Qt's error string
            // then gives the reason.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray answer = reply->read(kLongestAnswerBytes);
            // The address is told without its query: a provider's query may hold a code.
            const QString where = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
            if (status == 0)
                return completion(accountError(
                    QStringLiteral("%1 cannot be reached: %2").arg(where, reply->errorString())));
            const QJsonDocument document = QJsonDocument::fromJson(answer);
            // Any status outside 200–299, a 3xx included, is an error carrying at most 200
            // characters of the body's "error" string; only a 401 sets the second flag. Example: a
            // 403 with {"error":"forbidden"} gives "<address> answered 403: forbidden".
            if (status < 200 || status > 299) {
                QString message =
                    document.object().value(QStringLiteral("error")).toString().left(200);
                if (message.isEmpty()) message = QStringLiteral("no reason given");
                return completion(accountError(
                    QStringLiteral("%1 answered %2: %3").arg(where).arg(status).arg(message),
                    status == 401));
            }
            // A 2xx body that is an array, is empty or is not JSON is refused here, so every
            // per-call lambda gets an object.
            if (!document.isObject())
                return completion(accountError(
                    QStringLiteral("%1 answered with something other than a JSON object")
                        .arg(where)));
            completion(document.object());
        });
}

void CloudAccountClient::sendToService(const QByteArray& method, const QString& path,
                                       const QString& sessionToken, const QJsonObject& body,
                                       JsonCompletion completion) {
    // A configuration problem fails the call without touching the network.
    if (auto problem = configuration_.serviceProblem()) {
        // Answered later, as every other completion is.
        QMetaObject::invokeMethod(
            this, [completion, problem = *problem] { completion(accountError(problem)); },
            Qt::QueuedConnection);
        return;
    }
    // An empty object goes out as no body and no Content-Type, which is how the GET, the DELETEs
    // and the body-less sign-out POST are sent.
    const QByteArray payload =
        body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    send(method, configuration_.serviceUrl(path), sessionToken,
         payload.isEmpty() ? QByteArray() : "application/json", payload, std::move(completion));
}

// No session token is sent, because signing in is what creates one. A failure passes through; a
// success must parse as a whole session.
void CloudAccountClient::signIn(const AuthCredential& credential,
                                std::function<void(AccountResult<ServiceSession>)> completion) {
    sendToService("POST", QStringLiteral("/v1/auth/signin"), {}, credentialJson(credential),
                  [completion](AccountResult<QJsonObject> answer) {
                      if (!answer) return completion(answer.error());
                      completion(parseServiceSession(answer.value()));
                  });
}

void CloudAccountClient::signInWithCode(
    const QString& code, const QString& rawNonce,
    std::function<void(AccountResult<ServiceSession>)> completion) {
    // Same answer handling as signIn; only the path and the body differ: the code and the nonce it
    // was issued for.
    sendToService("POST", QStringLiteral("/v1/auth/code"), {},
                  {{QStringLiteral("code"), code}, {QStringLiteral("rawNonce"), rawNonce}},
                  [completion](AccountResult<QJsonObject> answer) {
                      if (!answer) return completion(answer.error());
                      completion(parseServiceSession(answer.value()));
                  });
}

void CloudAccountClient::link(const QString& sessionToken, const AuthCredential& credential,
                              std::function<void(AccountResult<AuthUser>)> completion) {
    sendToService(
        "POST", QStringLiteral("/v1/auth/link"), sessionToken, credentialJson(credential),
        [completion](AccountResult<QJsonObject> answer) { completion(userFrom(answer)); });
}

void CloudAccountClient::linkWithCode(const QString& sessionToken, const QString& code,
                                      const QString& rawNonce,
                                      std::function<void(AccountResult<AuthUser>)> completion) {
    // Same path as link; the two calls differ only in the body sent: code and rawNonce instead of
    // the credential's fields.
    sendToService(
        "POST", QStringLiteral("/v1/auth/link"), sessionToken,
        {{QStringLiteral("code"), code}, {QStringLiteral("rawNonce"), rawNonce}},
        [completion](AccountResult<QJsonObject> answer) { completion(userFrom(answer)); });
}

void CloudAccountClient::currentUser(const QString& sessionToken,
                                     std::function<void(AccountResult<AuthUser>)> completion) {
    sendToService(
        "GET", QStringLiteral("/v1/auth/user"), sessionToken, {},
        [completion](AccountResult<QJsonObject> answer) { completion(userFrom(answer)); });
}

void CloudAccountClient::signOut(const QString& sessionToken,
                                 std::function<void(AccountStatus)> completion) {
    sendToService(
        "POST", QStringLiteral("/v1/auth/signout"), sessionToken, {},
        [completion](AccountResult<QJsonObject> answer) { completion(statusFrom(answer)); });
}

void CloudAccountClient::removeBackups(const QString& sessionToken, const QString& uid,
                                       std::function<void(AccountStatus)> completion) {
    // Even a DELETE must answer with a JSON object, since send turns an empty 2xx body into an
    // error.
    sendToService(
        "DELETE", QStringLiteral("/v1/db/users/%1/backups").arg(uid), sessionToken, {},
        [completion](AccountResult<QJsonObject> answer) { completion(statusFrom(answer)); });
}

void CloudAccountClient::deleteUser(const QString& sessionToken,
                                    std::function<void(AccountStatus)> completion) {
    sendToService(
        "DELETE", QStringLiteral("/v1/auth/user"), sessionToken, {},
        [completion](AccountResult<QJsonObject> answer) { completion(statusFrom(answer)); });
}

// Goes through send directly, not sendToService: the address is the provider's own, so the
// service's configuration check and base address do not apply and no session token is sent. The
// form is percent-encoded in full. The answer counts only if id_token passes looksLikeIdToken;
// access_token may be empty.
void CloudAccountClient::exchangeAuthorizationCode(
    const QUrl& tokenEndpoint, const QUrlQuery& form,
    std::function<void(AccountResult<ProviderTokens>)> completion) {
    send("POST", tokenEndpoint, {}, "application/x-www-form-urlencoded",
         form.toString(QUrl::FullyEncoded).toLatin1(),
         [completion](AccountResult<QJsonObject> answer) {
             if (!answer) return completion(answer.error());
             ProviderTokens tokens{stringField(answer.value(), "id_token"),
                                   stringField(answer.value(), "access_token")};
             if (!looksLikeIdToken(tokens.idToken))
                 return completion(
                     accountError(QStringLiteral("the provider's token answer holds no ID token")));
             completion(tokens);
         });
}

}  // namespace tarnwick
