/*
 * Queues tile requests and runs at most `maximumConcurrentRequests` of them at once through a
 * QNetworkAccessManager. fetchTile() appends to `waiting_` and schedules startWaitingRequests() on
 * the event loop. Each started request moves into `running_`, and its `finished` signal leads to
 * finish(). finish() builds the result, falling back to the disk cache on errors where the server
 * was never reached, runs the completion, and then starts more of the waiting requests. The
 * `alive_` token ties it together: cancelAll() replaces the token, so every queued call made
 * before it does nothing.
 */
#include "platform/linux/QtNetworkMapTileSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <algorithm>

#include "core/Log.h"

namespace tarnwick {

namespace {

QString tileName(const MapTileKey& key) {
    // Produces "zoom/x/y" for messages; zoom 12, x 2200, y 1343 gives "12/2200/1343".
    return QStringLiteral("%1/%2/%3").arg(key.zoom).arg(key.x).arg(key.y);
}

// Errors where the server was never heard, so a cached copy may stand in for its answer.
bool isUnreachable(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        // A reply aborted by cancelAll() also ends with this error, but it is disconnected first,
        // so finish() never sees it.
        case QNetworkReply::OperationCanceledError:  // the transfer timeout
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        // A TLS handshake failure is also counted here, so a cached tile is used in its place.
        case QNetworkReply::SslHandshakeFailedError:
            return true;
        default:
            return false;
    }
}

}  // namespace

QtNetworkMapTileSource::QtNetworkMapTileSource(Options options)
    : options_(std::move(options)), network_(std::make_unique<QNetworkAccessManager>()) {
    // A zero or negative limit is raised to 1; otherwise no request would ever start.
    options_.maximumConcurrentRequests = std::max(1, options_.maximumConcurrentRequests);
    if (!options_.cacheDirectory.isEmpty()) {
        QDir().mkpath(options_.cacheDirectory);
        // The cache is parented to `network_`, which owns it and deletes it with itself.
        cache_ = new QNetworkDiskCache(network_.get());
        cache_->setCacheDirectory(options_.cacheDirectory);
        cache_->setMaximumCacheSize(options_.maximumCacheBytes);
        network_->setCache(cache_);
    }
}

// Aborts the running replies and expires the token, so no queued start or completion touches the
// destroyed object.
QtNetworkMapTileSource::~QtNetworkMapTileSource() {
    cancelAll();
}

std::shared_ptr<QtNetworkMapTileSource> QtNetworkMapTileSource::forDesktop(
    const QString& serverTemplate) {
    Options options;
    options.serverTemplate = serverTemplate;
    options.userAgent = userAgentForVersion(QCoreApplication::applicationVersion());
    options.cacheDirectory = defaultCacheDirectory();
    return std::make_shared<QtNetworkMapTileSource>(std::move(options));
}

QByteArray QtNetworkMapTileSource::userAgentForVersion(const QString& version) {
    // A blank or whitespace-only version shows as "unknown"; " 1.4 " gives "Tarnwick/1.4 (Linux
    // desktop; countdown timer)".
    const QString shown =
        version.trimmed().isEmpty() ? QStringLiteral("unknown") : version.trimmed();
    return QStringLiteral("Tarnwick/%1 (Linux desktop; countdown timer)").arg(shown).toUtf8();
}

QString QtNetworkMapTileSource::defaultCacheDirectory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("tarnwick/map-tiles"));
}

void QtNetworkMapTileSource::fetchTile(const MapTileKey& key, Completion completion) {
    // Requests keep their arrival order, since they are taken from the front.
    waiting_.push_back(Request{key, std::move(completion)});
    // Started from the event loop (a queued call), so that no completion runs inside this call.
    QMetaObject::invokeMethod(
        network_.get(),
        [this, token = std::weak_ptr<int>(alive_)] {
            // If cancelAll() or the destructor has replaced `alive_` since this call was queued,
            // the lock fails and `this` is not touched.
            if (token.lock()) startWaitingRequests();
        },
        Qt::QueuedConnection);
}

void QtNetworkMapTileSource::cancelAll() {
    waiting_.clear();
    // The moved-from deque is cleared as well, because a moved-from container is not guaranteed to
    // be empty.
    auto running = std::move(running_);
    running_.clear();
    for (auto& entry : running) {
        // The reply is disconnected before the abort, so the `finished` signal that abort() emits
        // does not reach finish() or any completion.
        entry.reply->disconnect();
        entry.reply->abort();
        entry.reply->deleteLater();
    }
    // A new token expires every queued start and completion made before this call.
    alive_ = std::make_shared<int>(0);
}

void QtNetworkMapTileSource::startWaitingRequests() {
    // Runs until the queue is empty or every slot is taken.
    while (!waiting_.empty() && int(running_.size()) < options_.maximumConcurrentRequests) {
        Request request = std::move(waiting_.front());
        waiting_.pop_front();
        const auto address = mapTileAddress(options_.serverTemplate, request.key);
        // A bad template fails the request through a queued call, so its completion never runs
        // inside this loop. The request takes no slot, and the loop moves on to the next one.
        if (!address) {
            const auto message = QStringLiteral(
                                     "Map tile server address \"%1\" needs {z}, {x} and {y} in an "
                                     "http or https address")
                                     .arg(options_.serverTemplate);
            logOnce(QStringLiteral("map-tile-template"), message);
            QMetaObject::invokeMethod(
                network_.get(),
                [request = std::move(request), message, token = std::weak_ptr<int>(alive_)] {
                    if (token.lock())
                        request.completion(request.key, MapTileResult::failure(message));
                },
                Qt::QueuedConnection);
            continue;
        }
        QNetworkRequest networkRequest{QUrl(*address)};
        networkRequest.setHeader(QNetworkRequest::UserAgentHeader, options_.userAgent);
        networkRequest.setTransferTimeout(options_.transferTimeoutMilliseconds);
        // PreferNetwork lets the disk cache answer while the server's cache headers say the tile
        // is fresh, and revalidates it otherwise.
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                    QNetworkRequest::PreferNetwork);
        // Redirects are followed, except from https to http.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = network_->get(networkRequest);
        running_.push_back(Running{reply, std::move(request)});
        // Using `network_` as the context object means the connection is removed together with the
        // manager.
        QObject::connect(reply, &QNetworkReply::finished, network_.get(),
                         [this, reply] { finish(reply); });
    }
}

void QtNetworkMapTileSource::finish(QNetworkReply* reply) {
    const auto found = std::find_if(running_.begin(), running_.end(),
                                    [reply](const Running& entry) { return entry.reply == reply; });
    // A reply that is not in `running_` is not handled; `running_` holds every request still in
    // flight.
    if (found == running_.end()) return;
    Request request = std::move(found->request);
    running_.erase(found);
    // deleteLater() keeps the reply readable for the rest of this call.
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    MapTileResult result;
    // Status 0 means the reply carried no HTTP status attribute; it is accepted like 200.
    if (reply->error() == QNetworkReply::NoError && (status == 0 || status == 200)) {
        result.imageData = reply->readAll();
        result.fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
        // An empty body counts as a failure, with `imageData` left empty.
        if (result.imageData.isEmpty())
            result.errorMessage =
                QStringLiteral("Map tile %1: the server sent no image").arg(tileName(request.key));
    } else {
        // Offline, the cached tile stands in however old it is.
        if (isUnreachable(reply->error())) result = cachedCopy(reply->url().toString());
        // Reached by errors where the server answered, or when no cached copy exists. A 404 gives
        // "Map tile 12/2200/1343: HTTP status 404".
        if (result.imageData.isEmpty()) {
            const QString reason =
                status > 0 ? QStringLiteral("HTTP status %1").arg(status) : reply->errorString();
            result = MapTileResult::failure(
                QStringLiteral("Map tile %1: %2").arg(tileName(request.key), reason));
            logOnce(QStringLiteral("map-tile-failure"), result.errorMessage);
        }
    }
    // The token is taken before the completion runs, because the completion may call cancelAll()
    // or destroy the source. If it does, no further requests are started.
    auto token = std::weak_ptr<int>(alive_);
    request.completion(request.key, result);
    if (token.lock()) startWaitingRequests();
}

MapTileResult QtNetworkMapTileSource::cachedCopy(const QString& address) const {
    // Without a disk cache the result is empty, and the caller reports the failure.
    if (!cache_) return {};
    // QNetworkDiskCache::data() hands ownership of the returned device to the caller; the
    // unique_ptr deletes it.
    std::unique_ptr<QIODevice> stored(cache_->data(QUrl(address)));
    if (!stored) return {};
    MapTileResult result;
    result.imageData = stored->readAll();
    result.fromCache = true;
    return result;
}

}  // namespace tarnwick
