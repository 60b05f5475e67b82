#include "backup/QtCloudTransport.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (status != 200) {
        const QString message = document.object().value(QStringLiteral("error")).toString();
        return CloudReply::refused(QStringLiteral("%1 answered %2: %3").arg(QString::fromLatin1(verb)).arg(status).arg(message));
    }
    if (verb != "GET") return CloudReply::answered();
    // A read answers the subtree as JSON: a map, a leaf, or null when nothing is there.
    const QVariant value = document.isObject() ? QVariant(document.object().toVariantMap())
                                               : QJsonDocument::fromJson("[" + answer + "]").toVariant().toList().value(0);
    return CloudReply::answered(value.isNull() ? QVariant() : value);
}

}  // namespace tarnwick
