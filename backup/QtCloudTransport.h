#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "backup/CloudTransport.h"

namespace tarnwick {

// The backup service tarnwick-cloud over HTTP(S) with Qt Network: GET, PATCH and DELETE of
// <address>/v1/db/<path>, JSON bodies, the session token as a bearer token. A request that
// moves no byte for `timeoutMilliseconds` is abandoned as unreachable; 5xx answers count as
// unreachable too (the write is tried again), other errors as refused.
// Thread: called from one worker thread with a Qt application object alive; each request
// runs a local event loop on that thread, so it must never be the main thread.
class QtCloudTransport final : public CloudTransport {
public:
    // The signed-in user's session token, or none while nobody is signed in. It is called on
    // the worker thread, so it must be safe there. The token is a secret: never logged.
    using SessionToken = std::function<std::optional<QString>()>;

    QtCloudTransport(QUrl serviceAddress, SessionToken sessionToken, int timeoutMilliseconds = 10000);

    CloudReply read(const QString& path) override;
    CloudReply update(const QString& path, const QVariantMap& children) override;
    CloudReply remove(const QString& path) override;

private:
    CloudReply send(const QByteArray& verb, const QString& path, const QByteArray& body);

    const QUrl serviceAddress_;
    const SessionToken sessionToken_;
    const int timeoutMilliseconds_;
};

}  // namespace tarnwick
