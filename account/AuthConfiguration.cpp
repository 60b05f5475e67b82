/*
 * Reads the sign-in settings into an AuthConfiguration and judges whether its addresses can be
 * used. fromSettings trims each setting and parses the service address strictly. serviceProblem
 * and problemFor share one endpoint test, and problemFor checks the service before the chosen
 * provider's client ID and endpoints. serviceUrl builds request addresses below the service's
 * address.
 */
#include "account/AuthConfiguration.h"

#include <QHostAddress>

#include "settings/FTUserDefaults.h"

namespace tarnwick {

namespace {

// Besides the exact name "localhost", only a literal IPv4 or IPv6 loopback address passes; any
// other host name gives a null QHostAddress and fails.
bool isLoopbackHost(const QString& host) {
    if (host == QStringLiteral("localhost")) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isUsableEndpoint(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasFragment())
        return false;
    if (url.scheme() == QStringLiteral("https")) return true;
    return url.scheme() == QStringLiteral("http") && isLoopbackHost(url.host());
}

}  // namespace

AuthConfiguration AuthConfiguration::fromSettings(const FTUserDefaults& settings) {
    AuthConfiguration configuration;
    configuration.serviceAddress = QUrl(settings.cloudServiceAddress().trimmed(), QUrl::StrictMode);
    configuration.googleClientID = settings.googleClientID().trimmed();
    configuration.appleClientID = settings.appleClientID().trimmed();
    return configuration;
}

std::optional<QString> AuthConfiguration::serviceProblem() const {
    if (serviceAddress.isEmpty())
        return QStringLiteral("the backup service address is not set (cloudServiceAddress)");
    // A query is refused only for the service address; the provider endpoints may carry one.
    if (!isUsableEndpoint(serviceAddress) || serviceAddress.hasQuery())
        return QStringLiteral(
            "the backup service address must be an https address (plain http only to this "
            "computer)");
    return std::nullopt;
}

std::optional<QString> AuthConfiguration::problemFor(SupportedProvider provider) const {
    if (auto problem = serviceProblem()) return problem;
    switch (provider) {
        case SupportedProvider::google:
            if (googleClientID.isEmpty())
                return QStringLiteral("no Google client ID is set (googleClientID)");
            if (!isUsableEndpoint(googleAuthorizationEndpoint) ||
                !isUsableEndpoint(googleTokenEndpoint))
                return QStringLiteral("the Google endpoints are not https addresses");
            break;
        case SupportedProvider::apple:
            if (appleClientID.isEmpty())
                return QStringLiteral("no Apple client ID is set (appleClientID)");
            if (!isUsableEndpoint(appleAuthorizationEndpoint))
                return QStringLiteral("the Apple endpoint is not an https address");
            break;
    }
    return std::nullopt;
}

QUrl AuthConfiguration::serviceUrl(const QString& path) const {
    QUrl url = serviceAddress;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    url.setPath(base + path);
    return url;
}

}  // namespace tarnwick
