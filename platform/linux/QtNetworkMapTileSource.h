#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <memory>

#include "platform/api/MapTileSource.h"

class QNetworkAccessManager;
class QNetworkDiskCache;
class QNetworkReply;

namespace tarnwick {

// Map tiles over HTTP with Qt Network, kept in a disk cache that follows the server's cache
// headers: a tile still fresh by them is read from disk without a request, a stale one is
// revalidated. When the server cannot be reached (no network, refused, timed out) a tile that
// is in the cache, stale or not, is used instead; a tile the server refuses (e.g. 404) is an
// error. Every request names the program in its User-Agent, as the OpenStreetMap tile usage
// policy asks, and at most maximumConcurrentRequests run at once; the rest wait in order.
// Thread: the thread that created it (the main thread); completions run there too.
class QtNetworkMapTileSource final : public MapTileSource {
  public:
    struct Options {
        // With the placeholders {z}, {x} and {y}; see mapTileAddress().
        QString serverTemplate;
        QByteArray userAgent;
        // Created on demand; empty: no disk cache.
        QString cacheDirectory;
        // Without a byte moving for this long a request fails.
        int transferTimeoutMilliseconds = 10000;
        int maximumConcurrentRequests = 2;
        qint64 maximumCacheBytes = 100 * 1024 * 1024;
    };

    explicit QtNetworkMapTileSource(Options options);
    ~QtNetworkMapTileSource() override;

    // The program's source: the `mapTileServerTemplate` setting's value, the User-Agent of
    // userAgentForVersion() with the application's version, and the cache in
    // defaultCacheDirectory().
    static std::shared_ptr<QtNetworkMapTileSource> forDesktop(const QString& serverTemplate);
    // "Tarnwick/<version> (Linux desktop; countdown timer)".
    static QByteArray userAgentForVersion(const QString& version);
    // $XDG_CACHE_HOME/tarnwick/map-tiles, else ~/.cache/tarnwick/map-tiles.
    static QString defaultCacheDirectory();

    void fetchTile(const MapTileKey& key, Completion completion) override;
    void cancelAll() override;

  private:
    struct Request {
        MapTileKey key;
        Completion completion;
    };
    struct Running {
        QNetworkReply* reply;
        Request request;
    };

    void startWaitingRequests();
    void finish(QNetworkReply* reply);
    MapTileResult cachedCopy(const QString& address) const;

    Options options_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QNetworkDiskCache* cache_ = nullptr;  // owned by network_
    std::deque<Request> waiting_;
    std::deque<Running> running_;
    // Completions run later: each carries this token and does nothing once it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tarnwick
