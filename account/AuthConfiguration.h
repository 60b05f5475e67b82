#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "account/AuthUser.h"

namespace tarnwick {

class FTUserDefaults;

// Where sign-in goes: the backup service and the providers' OAuth client identifiers, from the
// settings cloudServiceAddress, googleClientID and appleClientID. No client secret exists:
// the desktop is a public client and proves itself with PKCE. The providers' endpoints are
// the public ones; tests point them at a provider of their own.
struct AuthConfiguration {
    QUrl serviceAddress;  // e.g. "https://backup.example.org" or "http://127.0.0.1:8750"
    QString googleClientID;
    QString appleClientID;
    QUrl googleAuthorizationEndpoint{
        QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")};
    QUrl googleTokenEndpoint{QStringLiteral("https://oauth2.googleapis.com/token")};
    QUrl appleAuthorizationEndpoint{QStringLiteral("https://appleid.apple.com/auth/authorize")};
    // How long the browser has to come back to this program, in seconds.
    double browserTimeoutSeconds = 300;
    // How long one request to the service or a provider may take, in milliseconds.
    int requestTimeoutMilliseconds = 20000;

    static AuthConfiguration fromSettings(const FTUserDefaults& settings);

    // Why the service cannot be used (the address is not set, or is not a usable https
    // address; plain http is accepted only for this computer); none when it can.
    std::optional<QString> serviceProblem() const;
    // Why sign-in with `provider` cannot start; none when it can.
    std::optional<QString> problemFor(SupportedProvider provider) const;

    // "<service>/v1/…" for a path below the service's address.
    QUrl serviceUrl(const QString& path) const;
};

}  // namespace tarnwick
