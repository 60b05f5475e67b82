#pragma once

#include <QUrl>
#include <memory>

#include "backup/CloudTransport.h"
#include "backup/SessionTokenSource.h"

namespace tarnwick {

// The backup service tarnwick-cloud over HTTP(S) with Qt Network: GET, PATCH and DELETE of
// <address>/v1/db/<path>, JSON bodies, the session token as a bearer token. A request that
// moves no byte for `timeoutMilliseconds` is abandoned as unreachable; 5xx answers count as
// unreachable too (the write is tried again), other errors as refused.
// Thread: called from one worker thread with a Qt application object alive; each request
// runs a local event loop on that thread, so it must never be the main thread.
class QtCloudTransport final : public CloudTransport {
public:
    QtCloudTransport(QUrl serviceAddress, std::shared_ptr<const SessionTokenSource> tokens,
                     int timeoutMilliseconds = 10000);

    CloudReply read(const QString& path) override;
    CloudReply update(const QString& path, const QVariantMap& children) override;
    CloudReply remove(const QString& path) override;

private:
    CloudReply send(const QByteArray& verb, const QString& path, const QByteArray& body);

    const QUrl serviceAddress_;
    const std::shared_ptr<const SessionTokenSource> tokens_;
    const int timeoutMilliseconds_;
};

}  // namespace tarnwick
