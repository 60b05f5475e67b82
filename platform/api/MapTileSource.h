#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace tarnwick {

// One raster tile of the slippy-map scheme (Web Mercator, 256 × 256 pixels): at `zoom` the
// world is 2^zoom × 2^zoom tiles, x counted eastwards from 180° W, y southwards from 85.05° N.
struct MapTileKey {
    int zoom = 0;
    int x = 0;
    int y = 0;

    friend bool operator==(const MapTileKey&, const MapTileKey&) = default;
};

inline size_t qHash(const MapTileKey& key, size_t seed = 0) {
    return ::qHashMulti(seed, key.zoom, key.x, key.y);
}

// The answer to one tile request: the image file as the server sent it (PNG or JPEG), or a
// readable reason why there is none.
struct MapTileResult {
    QByteArray imageData;
    QString errorMessage;
    // The image came from the disk cache, not from the server.
    bool fromCache = false;

    bool ok() const { return errorMessage.isEmpty(); }
    static MapTileResult failure(QString message) { return {{}, std::move(message), false}; }
};

// Where map tiles come from, abstract so it can be mocked out for tests.
// Contract: each fetchTile() completes exactly once, later (never inside the call), on the main
// thread — unless cancelAll() comes first, after which no pending completion runs.
// Thread: the main thread.
class MapTileSource {
  public:
    using Completion = std::function<void(const MapTileKey& key, const MapTileResult& result)>;

    virtual ~MapTileSource() = default;
    virtual void fetchTile(const MapTileKey& key, Completion completion) = 0;
    virtual void cancelAll() = 0;
};

// The address of `key` on a tile server given by a template with the placeholders {z}, {x} and
// {y} (e.g. "https://tile.openstreetmap.org/{z}/{x}/{y}.png"); none when the template lacks
// one of them or is not an http(s) or file address.
std::optional<QString> mapTileAddress(const QString& serverTemplate, const MapTileKey& key);

}  // namespace tarnwick
