/*
 * Draws street-map tiles as PNGs and serves them over HTTP from a background thread. Tiles are
 * drawn from world coordinates (the Web Mercator plane as the unit square), so blocks, roads and
 * the river are placed by position alone and meet at tile edges. The request handler and the
 * test-facing methods share one State, whose mutex guards the request log, the settings and the
 * overlap counters. The constructor binds a port and starts the listening thread, and stop(), also
 * run by the destructor, ends and joins it once.
 */
#include "tests/support/LocalTileServer.h"

#include <httplib.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <mutex>
#include <thread>

namespace tarnwick::testing {

namespace {

// Street spacings in world units (the Web Mercator plane as the unit square): about 100 m
// between streets and 800 m between main roads at the latitude of London.
constexpr double kStreetSpacing = 1.0 / (1 << 18);
constexpr double kMainRoadSpacing = 1.0 / (1 << 15);

const QColor kLand(0xf2, 0xef, 0xe9);
const QColor kPark(0xc8, 0xfa, 0xcc);
const QColor kBuilding(0xd9, 0xd0, 0xc9);
const QColor kWater(0xaa, 0xd3, 0xdf);
const QColor kStreet(0xff, 0xff, 0xff);
const QColor kMainRoad(0xfc, 0xd6, 0xa4);
const QColor kCasing(0xbb, 0xb5, 0xab);

// Depends only on the block's column and row, so a block gets the same park or building in every
// tile and zoom that shows it.
uint32_t blockHash(long long column, long long row) {
    uint64_t h = uint64_t(column) * 0x9E3779B97F4A7C15ULL ^
                 (uint64_t(row) + 0x632BE59BD9B4E019ULL) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
    return uint32_t(h);
}

// The river's centre line: y of the world for an x of the world.
double riverY(double worldX) {
    return 0.33256 + 1.2e-5 * std::sin(worldX * 2 * M_PI / 1.6e-4) +
           4e-6 * std::sin(worldX * 2 * M_PI / 3.1e-5);
}

}  // namespace

QByteArray LocalTileServer::drawTile(int zoom, int x, int y) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(kLand);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At zoom z the world is 256·2^z pixels wide and tile x spans world units x/2^z to (x+1)/2^z;
    // for example, zoom 16 with x 32768 gives left 0.5 and right 0.5 + 2^-16.
    const double worldPixels = 256.0 * std::ldexp(1.0, zoom);
    const double left = double(x) / std::ldexp(1.0, zoom), top = double(y) / std::ldexp(1.0, zoom);
    const double right = left + 256 / worldPixels, bottom = top + 256 / worldPixels;
    auto px = [&](double worldX) { return (worldX - left) * worldPixels; };
    auto py = [&](double worldY) { return (worldY - top) * worldPixels; };
    const double scale = std::ldexp(1.0, zoom - 16);  // 1 at zoom 16

    // Streets are 2^(z-10) pixels apart: 64 at zoom 16, 16 at zoom 14 (parks but no buildings,
    // which need 24) and 8 at zoom 13 (neither blocks nor streets).
    const double streetPixels = kStreetSpacing * worldPixels;
    if (streetPixels >= 10) {
        // Blocks: some parks, the rest with a building or two.
        for (long long column = std::floor(left / kStreetSpacing); column * kStreetSpacing < right;
             ++column) {
            for (long long row = std::floor(top / kStreetSpacing); row * kStreetSpacing < bottom;
                 ++row) {
                const QRectF block(px(column * kStreetSpacing), py(row * kStreetSpacing),
                                   streetPixels, streetPixels);
                const uint32_t h = blockHash(column, row);
                if (h % 9 == 0) {
                    painter.fillRect(block, kPark);
                } else if (streetPixels >= 24) {
                    // Each side is inset by 18 to 26 percent of the block, and the right inset is
                    // 1, 1.4 or 1.8 times that, so building shapes vary by hash.
                    const double inset = streetPixels * (0.18 + (h % 5) * 0.02);
                    painter.fillRect(
                        block.adjusted(inset, inset, -inset * (1 + (h >> 8) % 3 * 0.4), -inset),
                        kBuilding);
                }
            }
        }
    }
    // The river.
    QPainterPath river;
    // Samples start 2 pixels before the tile and end 2 after, so the stroke runs past both edges
    // into the neighbours' river.
    for (int i = -2; i <= 258; i += 2) {
        const double worldX = left + i / worldPixels;
        const QPointF at(i, py(riverY(worldX)));
        i == -2 ? river.moveTo(at) : river.lineTo(at);
    }
    painter.setPen(QPen(kWater, std::max(2.0, 10 * scale), Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(river);

    auto drawGrid = [&](double spacing, double width, const QColor& fill) {
        // The casing, 1.5 pixels wider, is drawn first and the fill over it, which leaves an
        // outline on each road.
        for (const auto& [pen, extra] : {std::pair{kCasing, 1.5}, std::pair{fill, 0.0}}) {
            painter.setPen(QPen(pen, width + extra, Qt::SolidLine, Qt::FlatCap));
            for (long long k = std::floor(left / spacing); k * spacing <= right; ++k)
                painter.drawLine(QPointF(px(k * spacing), -2), QPointF(px(k * spacing), 258));
            for (long long k = std::floor(top / spacing); k * spacing <= bottom; ++k)
                painter.drawLine(QPointF(-2, py(k * spacing)), QPointF(258, py(k * spacing)));
        }
    };
    // Street width is 4 pixels at zoom 16, doubling per zoom and held to 1 to 9; main roads,
    // 2^(z-7) pixels apart, appear from zoom 12 (32 pixels, while zoom 11 gives 16).
    if (streetPixels >= 10) drawGrid(kStreetSpacing, std::clamp(4 * scale, 1.0, 9.0), kStreet);
    if (kMainRoadSpacing * worldPixels >= 20)
        drawGrid(kMainRoadSpacing, std::clamp(7 * scale, 1.5, 14.0), kMainRoad);
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Port and thread are set only in the constructor, while every other field except stopped is read
// and written under mutex.
struct LocalTileServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::string cacheControl = "max-age=86400";
    std::vector<Request> requests;
    std::chrono::milliseconds answerDelay{0};
    int concurrent = 0;
    int mostConcurrent = 0;
    bool stopped = false;
};

LocalTileServer::LocalTileServer() : state_(std::make_unique<State>()) {
    State* state = state_.get();
    // The raw pointer stays valid because the destructor's stop() joins the server thread before
    // state_ is destroyed.
    state->server.Get(R"(/(\d+)/(\d+)/(\d+)\.png)", [state](const httplib::Request& request,
                                                            httplib::Response& response) {
        std::string cacheControl;
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(state->mutex);
            state->requests.push_back({request.path, request.get_header_value("User-Agent")});
            cacheControl = state->cacheControl;
            delay = state->answerDelay;
            // A request counts as in flight during its delay only, since the count drops before
            // drawing, so overlapping sleeps raise mostConcurrent.
            state->mostConcurrent = std::max(state->mostConcurrent, ++state->concurrent);
        }
        std::this_thread::sleep_for(delay);
        {
            std::lock_guard lock(state->mutex);
            --state->concurrent;
        }
        const int zoom = std::stoi(request.matches[1]);
        const int x = std::stoi(request.matches[2]);
        const int y = std::stoi(request.matches[3]);
        // zoom is checked first so the shift never exceeds 19; a tile outside the grid, such as x
        // 4 at zoom 2, gets 404.
        if (zoom > 19 || x >= (1 << zoom) || y >= (1 << zoom)) {
            response.status = 404;
            return;
        }
        const QByteArray png = drawTile(zoom, x, y);
        response.set_header("Cache-Control", cacheControl);
        response.set_content(png.toStdString(), "image/png");
    });
    // The socket listens from here on; connections wait until the thread accepts them.
    state->port = state->server.bind_to_any_port("127.0.0.1");
    if (state->port > 0)
        state->thread = std::thread([state] { state->server.listen_after_bind(); });
}

LocalTileServer::~LocalTileServer() {
    stop();
}

QString LocalTileServer::tileTemplate() const {
    return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(state_->port);
}

int LocalTileServer::port() const {
    return state_->port;
}

void LocalTileServer::setCacheControl(const std::string& value) {
    std::lock_guard lock(state_->mutex);
    state_->cacheControl = value;
}

std::vector<LocalTileServer::Request> LocalTileServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

void LocalTileServer::setAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mutex);
    state_->answerDelay = delay;
}

int LocalTileServer::mostConcurrentRequests() const {
    std::lock_guard lock(state_->mutex);
    return state_->mostConcurrent;
}

void LocalTileServer::stop() {
    // A second call, such as the destructor's after an explicit stop(), does nothing.
    if (state_->stopped) return;
    state_->stopped = true;
    if (!state_->thread.joinable()) return;
    // stop() does nothing until the accepting loop runs.
    while (!state_->server.is_running()) std::this_thread::yield();
    state_->server.stop();
    state_->thread.join();
}

}  // namespace tarnwick::testing
