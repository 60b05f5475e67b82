#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::testing {

// An HTTP tile server on 127.0.0.1 for tests and screenshots, on a port of its own choosing,
// serving /{z}/{x}/{y}.png: drawn street maps (a grid of streets, main roads, parks and a
// river that join up across tiles) with the Cache-Control header the test sets. It records
// every request it answers, and how many it answered at once.
// Thread: any; it answers on threads of its own.
class LocalTileServer {
  public:
    struct Request {
        std::string path;
        std::string userAgent;
    };

    LocalTileServer();
    ~LocalTileServer();
    LocalTileServer(const LocalTileServer&) = delete;
    LocalTileServer& operator=(const LocalTileServer&) = delete;

    // "http://127.0.0.1:<port>/{z}/{x}/{y}.png"
    QString tileTemplate() const;
    int port() const;
    // Sent with each tile; "max-age=86400" unless set.
    void setCacheControl(const std::string& value);
    std::vector<Request> requests() const;
    // Each answer waits this long first (0 unless set), so that requests overlap.
    void setAnswerDelay(std::chrono::milliseconds delay);
    // The most requests that were being answered at one time.
    int mostConcurrentRequests() const;
    // Stops answering and closes the port (connections are then refused).
    void stop();

    // The PNG image of one drawn tile.
    static QByteArray drawTile(int zoom, int x, int y);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tarnwick::testing
