#include "backup/QtCloudTransport.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <optional>

namespace tarnwick {

QtCloudTransport::QtCloudTransport(QUrl serviceAddress,
                                   SessionToken sessionToken,
                                   int timeoutMilliseconds)
    : serviceAddress_(std::move(serviceAddress)),
      sessionToken_(std::move(sessionToken)),
      timeoutMilliseconds_(timeoutMilliseconds) {}

namespace {

// JSON text of a database value in which a double stays a double: the service keeps whether a
// number was written as an integer or not, and Qt's writer drops the fraction of 2.0.
QByteArray jsonTextOf(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QByteArray text = "{";
        for (auto entry = map.begin(); entry != map.end(); ++entry) {
            if (text.size() > 1) text += ',';
            text += jsonTextOf(entry.key()) + ':' + jsonTextOf(entry.value());
        }
        return text + '}';
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        QByteArray number = QByteArray::number(value.toDouble(), 'g', 17);
        if (!number.contains('.') && !number.contains('e') && !number.contains("inf") && !number.contains("nan"))
            number += ".0";
        return number;
    }
    case QMetaType::Bool:
        return value.toBool() ? "true" : "false";
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QByteArray::number(value.toLongLong());
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return "null";
    default: {
        // Strings, escaped as JSON escapes them.
        const QByteArray array = QJsonDocument(QJsonArray{value.toString()}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    }
    }
}

// The value of a whole answer of the service: every answer it gives, errors included, is one
// JSON value that is not an array (a tree of objects and leaves, or null). None for anything
// else: no JSON, several values, a cut-off text, an array.
std::optional<QVariant> serviceValueOf(const QByteArray& answer) {
    QJsonParseError error;
    // The brackets let a leaf or null stand at the top, which the reader does not take alone.
    const QJsonDocument document = QJsonDocument::fromJson("[" + answer + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    const QJsonValue value = document.array().at(0);
    if (value.isArray()) return std::nullopt;
    return value.toVariant();
}

// A few printable characters of an answer that is not the service's, for the log.
QString glimpseOf(const QByteArray& answer) {
    QString text = QString::fromUtf8(answer.left(40)).simplified();
    for (QChar& c : text)
        if (!c.isPrint()) c = QLatin1Char('?');
    return text.isEmpty() ? QStringLiteral("an empty body")
                          : QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

CloudReply QtCloudTransport::read(const QString& path) {
    return send("GET", path, {});
}

CloudReply QtCloudTransport::update(const QString& path, const QVariantMap& children) {
    return send("PATCH", path, jsonTextOf(children));
}

CloudReply QtCloudTransport::remove(const QString& path) {
    return send("DELETE", path, {});
}

CloudReply QtCloudTransport::send(const QByteArray& verb, const QString& path, const QByteArray& body) {
    const std::optional<QString> token = sessionToken_ ? sessionToken_() : std::nullopt;
    if (!token) return CloudReply::refused(QStringLiteral("nobody is signed in"));
    QUrl url = serviceAddress_;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    url.setPath(base + QStringLiteral("/v1/db/") + path);

    // One manager per request: it belongs to this thread and ends with the request.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(timeoutMilliseconds_);
    // Uncompressed answers: the service compresses a backup list (about 80 kB a backup) with
    // brotli when offered, which costs it about half a second per list.
    request.setRawHeader("Accept-Encoding", "identity");
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, verb, body));
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->isOpen() ? reply->readAll() : QByteArray();
    if (status == 0 || status >= 500) {
        if (status) return CloudReply::unreachable(QStringLiteral("the service answered %1").arg(status));
        if (reply->error() == QNetworkReply::OperationCanceledError)
            return CloudReply::unreachable(QStringLiteral("no answer within %1 ms").arg(timeoutMilliseconds_));
        return CloudReply::unreachable(reply->errorString());
    }
    // Something else at the service's address (a captive portal's page, another program, an
    // answer cut off) is not the service: neither its "200" nor its "404" counts, so a read
    // keeps the local copy and a write waits for the service instead of being dropped.
    const std::optional<QVariant> value = serviceValueOf(answer);
    if (!value)
        return CloudReply::unreachable(
            QStringLiteral("%1 answered %2 with something other than the backup service's "
                           "JSON (%3)")
                .arg(serviceAddress_.toString())
                .arg(status)
                .arg(glimpseOf(answer)));
    if (status != 200) {
        const QString message = value->toMap().value(QStringLiteral("error")).toString();
        return CloudReply::refused(QStringLiteral("%1 answered %2: %3").arg(QString::fromLatin1(verb)).arg(status).arg(message));
    }
    if (verb != "GET") return CloudReply::answered();
    // A read answers the subtree: a map, a leaf, or null when nothing is there.
    return CloudReply::answered(value->isNull() ? QVariant() : *value);
}

}  // namespace tarnwick
