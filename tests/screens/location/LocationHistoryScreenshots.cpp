// Renders the location history map offscreen into PNG files: the fixture's two walks over tiles
// from a local tile server at the window's default size (light) and smallest size (dark), and
// with the tile server unreachable:
//   tarnwick_history_screenshots OUTPUT_DIRECTORY
// Run with QT_QPA_PLATFORM=offscreen (scripts/screenshots.sh does).

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/linux/QtNetworkMapTileSource.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/location/FTLocationHistoryViewController.h"
#include "screens/location/FTTrackMapView.h"
#include "tests/screens/location/HistoryFixture.h"
#include "tests/support/LocalTileServer.h"

using namespace tarnwick;

namespace {

// Theme codes passed to Theme::applyToApplication. The map tests pass the light value.
constexpr uint64_t kDark = 1;
constexpr uint64_t kLight = 2;

// Builds the page over the real tile source and pumps events until either no tiles are pending and
// some tile loaded or the map is unavailable, or until 30 seconds pass. It then grabs the whole
// stack, navigation bar included, and saves it as a PNG at compression level 9. The image is saved
// even if the deadline cut loading short, and the result is printed with the loaded tile count.
bool render(const QString& serverTemplate, const QString& cacheDirectory, uint64_t theme,
            QSize size, const QString& path) {
    Theme::applyToApplication(theme);
    QtNetworkMapTileSource::Options options;
    options.serverTemplate = serverTemplate;
    options.userAgent = QtNetworkMapTileSource::userAgentForVersion(QStringLiteral("screenshots"));
    options.cacheDirectory = cacheDirectory;
    options.transferTimeoutMilliseconds = 2000;
    NavigationStack stack(new QWidget);
    stack.resize(size);
    stack.show();
    auto* page = new FTLocationHistoryViewController(
        testing::serviceThatRecorded(testing::historyFixtureWalks()),
        std::make_shared<QtNetworkMapTileSource>(options));
    stack.push(page);
    FTTrackMapView* map = page->mapView();
    const QDeadlineTimer deadline(30000);
    do {
        // Each pass processes events for at most 50 ms, so the deadline and tile state are checked
        // regularly.
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    } while (!deadline.hasExpired() &&
             (map->hasPendingTiles() || (map->loadedTileCount() == 0 && !map->isMapUnavailable())));
    QApplication::processEvents();
    const QImage image = stack.grab().toImage().convertToFormat(QImage::Format_RGB888);
    const bool ok = image.save(path, "PNG", 9);
    std::printf("%s %s (%d tiles)\n", ok ? "wrote" : "FAILED", qPrintable(path),
                map->loadedTileCount());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick_history_screenshots OUTPUT_DIRECTORY\n");
        return 2;
    }
    // The output directory and any missing parents are created. A failure here shows up as failed
    // saves.
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    // The first two renders share one cache, so the second can read tiles from disk. The offline
    // render passes an empty cache directory.
    QTemporaryDir cache;
    testing::LocalTileServer server;
    bool ok = true;
    ok &= render(server.tileTemplate(), cache.path(), kLight, {400, 760},
                 out.filePath(QStringLiteral("history-map-light.png")));
    ok &= render(server.tileTemplate(), cache.path(), kDark, {320, 560},
                 out.filePath(QStringLiteral("history-map-small-dark.png")));
    // Binds a free loopback port and closes it, so the offline render's connections are refused.
    // With the 2-second transfer timeout the map turns unavailable quickly.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString unreachable =
        QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(probe.serverPort());
    probe.close();
    ok &= render(unreachable, QString(), kLight, {400, 760},
                 out.filePath(QStringLiteral("history-map-offline.png")));
    // Exits with 1 if any image failed to save, and with 2 for wrong usage.
    return ok ? 0 : 1;
}
