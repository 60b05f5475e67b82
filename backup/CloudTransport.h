#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tarnwick {

// The answer of one request to the backup service.
struct CloudReply {
    enum class Outcome {
        answered,     // the service did what was asked; `value` holds what a read found
        refused,      // the service answered with an error (bad token, bad path, too large)
        unreachable,  // no answer: no connection, a timeout, or the service's own failure
    };
    Outcome outcome = Outcome::unreachable;
    QVariant value;  // a read's subtree; invalid when nothing is there
    QString error;   // for the log when not answered

    static CloudReply answered(QVariant value = {}) { return {Outcome::answered, std::move(value), {}}; }
    static CloudReply refused(QString why) { return {Outcome::refused, {}, std::move(why)}; }
    static CloudReply unreachable(QString why) { return {Outcome::unreachable, {}, std::move(why)}; }
};

// The service's database operations as blocking requests: GET, PATCH and DELETE of
// /v1/db/<path> with the session token. Each call returns within the transport's timeout.
// Thread: called from one worker thread (the database's), never the main thread.
class CloudTransport {
public:
    virtual ~CloudTransport() = default;
    virtual CloudReply read(const QString& path) = 0;
    virtual CloudReply update(const QString& path, const QVariantMap& children) = 0;
    virtual CloudReply remove(const QString& path) = 0;
};

}  // namespace tarnwick
