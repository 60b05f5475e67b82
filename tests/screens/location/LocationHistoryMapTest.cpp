/*
 * Tests the location history page's map by driving real widgets. It checks that tracks are drawn
 * in blue over the tiles and fitted to the view, the plain background and label when tiles fail,
 * the empty state, panning, wheel zoom and resizing. It also runs the HTTP tile source against a
 * local server to check the user agent, disk cache, download concurrency, stale tiles while
 * offline and unreachable servers. ShownHistory pushes the page onto a navigation stack over a
 * service that recorded the fixture walks. Helpers project fixes into view pixels with the
 * geometry functions and sample grabbed images. Fake-source tests answer or fail tile requests by
 * hand, while HTTP tests poll with eventually until the tiles load.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <memory>

#include "device/FTLocationService.h"
#include "platform/linux/QtNetworkMapTileSource.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/location/FTLocationHistoryViewController.h"
#include "screens/location/FTTrackMapView.h"
#include "tests/screens/location/HistoryFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeMapTileSource.h"
#include "tests/support/LocalTileServer.h"

namespace tarnwick {
namespace {

using testing::eventually;
using testing::FakeMapTileSource;
using testing::LocalTileServer;

// The 400-pixel width is also what the empty-state test relies on when it expects the world at
// zoom 1.
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 760;

// The history page pushed on a navigation stack (as the settings tab pushes it), shown offscreen
// at the window's default size, over the service that recorded the fixture's walks.
struct ShownHistory {
    // The stack is shown before the page is pushed, and events are processed once at the end. This
    // lets the map get its size and issue its first tile requests before any test looks at it.
    explicit ShownHistory(
        std::shared_ptr<MapTileSource> tiles,
        std::vector<std::vector<LocationFix>> walks = testing::historyFixtureWalks()) {
        Theme::applyToApplication(2);
        stack = std::make_unique<NavigationStack>(new QWidget);
        stack->resize(kWindowWidth, kWindowHeight);
        stack->show();
        page = new FTLocationHistoryViewController(testing::serviceThatRecorded(walks),
                                                   std::move(tiles));
        stack->push(page);
        QApplication::processEvents();
    }
    // allVisibleTilesLoaded uses >= rather than ==, so tiles loaded beyond the current visible set
    // do not make the check fail.
    FTTrackMapView* map() const { return page->mapView(); }
    QImage grab() const { return map()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    int visibleTileCount() const {
        return int(visibleTiles(map()->viewport(), map()->width(), map()->height()).size());
    }
    bool allVisibleTilesLoaded() const {
        return !map()->hasPendingTiles() && map()->loadedTileCount() >= visibleTileCount();
    }
    // Where a fix is drawn in the map view now.
    QPointF viewPointOf(const LocationFix& fix) const {
        // Runs the fix through the geometry functions (latitude and longitude to the world square,
        // then to view pixels) with the map's current viewport and size. The result therefore
        // follows every pan and zoom.
        const ViewPoint at = worldToView(map()->viewport(), map()->width(), map()->height(),
                                         projectToWorld(fix.latitude, fix.longitude));
        return {at.x, at.y};
    }

    // Drags the map with the mouse through the window, from and to points of the map view,
    // in steps.
    void drag(QPoint from, QPoint to) const {
        // QTest sends the events to the stack's window, so map-local points are mapped into stack
        // coordinates first. The pointer moves in quarter steps; for example, a drag from x 300 to
        // x 0 passes x 225, 150, 75 and 0. Events are processed after the release so the map has
        // repainted.
        QWindow* window = stack->windowHandle();
        auto inWindow = [&](QPoint point) { return map()->mapTo(stack.get(), point); };
        QTest::mousePress(window, Qt::LeftButton, {}, inWindow(from));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(window, inWindow(from + (to - from) * step / 4));
        QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(to));
        QApplication::processEvents();
    }

    // The stack is destroyed together with ShownHistory. The HTTP tests rely on this when they
    // close a scope before building a second page over the same cache.
    std::unique_ptr<NavigationStack> stack;
    FTLocationHistoryViewController* page = nullptr;
};

// Each channel must be within 59 of the light theme's blue, so pixels close to, but not exactly,
// the track colour still count.
bool isTrackBlue(QRgb pixel) {
    const QColor blue = Theme::colors(Appearance::Light).blue;
    return std::abs(qRed(pixel) - blue.red()) < 60 && std::abs(qGreen(pixel) - blue.green()) < 60 &&
           std::abs(qBlue(pixel) - blue.blue()) < 60;
}

// Looks at the 3×3 block around the floored point and skips pixels outside the image. For example,
// (10.7, 5.2) checks x 9 to 11 and y 4 to 6.
bool blueNear(const QImage& image, QPointF at) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p(int(std::floor(at.x())) + dx, int(std::floor(at.y())) + dy);
            if (image.rect().contains(p) && isTrackBlue(image.pixel(p))) return true;
        }
    return false;
}

// Every segment of every track is drawn in blue at its middle, in the grabbed map view.
void expectTracksDrawnInBlue(const ShownHistory& shown) {
    // Grabs once and then checks the midpoint between each pair of consecutive fixes in the tracks
    // the map actually holds, not in the fixture.
    const QImage image = shown.grab();
    for (const auto& track : shown.map()->tracks()) {
        for (size_t i = 0; i + 1 < track.size(); ++i) {
            const QPointF from = shown.viewPointOf(track[i]);
            const QPointF to = shown.viewPointOf(track[i + 1]);
            const QPointF middle = (from + to) / 2;
            EXPECT_TRUE(blueNear(image, middle))
                << "segment " << i << " at " << middle.x() << "," << middle.y();
        }
    }
}

// The colour of the map view at a point away from the tracks (the top-left corner region).
QRgb colourAwayFromTracks(const ShownHistory& shown) {
    return shown.grab().pixel(30, 30);
}

TEST(LocationHistoryMap, TracksAreDrawnInBlueFittedToTheView) {
    auto tiles = std::make_shared<FakeMapTileSource>();
    ShownHistory shown(tiles);
    EXPECT_EQ(shown.stack->navigationBar()->title(), QStringLiteral("History"));
    // Tile requests are already out once the page is shown. The fake holds them until the test
    // answers or fails them.
    ASSERT_GT(tiles->waitingCount(), 0u);
    // Every tile is answered in plain white, so white at the corner shows the tiles are painted
    // under the tracks. processEvents lets the map repaint.
    tiles->answerAllWith(Qt::white);
    QApplication::processEvents();

    ASSERT_EQ(shown.map()->tracks().size(), 2u);
    expectTracksDrawnInBlue(shown);
    EXPECT_EQ(colourAwayFromTracks(shown), qRgb(255, 255, 255))
        << "tiles are drawn under the tracks";
    EXPECT_TRUE(shown.map()->showsAttribution());
    EXPECT_FALSE(shown.page->mapUnavailableLabel()->isVisible());
    EXPECT_FALSE(shown.page->noTracksLabel()->isVisible());

    // Fitted: every fix inside the view, and one zoom closer some fix would leave it.
    const QRectF view(0, 0, shown.map()->width(), shown.map()->height());
    // Fit check: every fix must lie inside the full view. At one zoom closer around the same
    // centre, at least one fix must fall outside the view shrunk by kFitMargin on every side, so
    // no closer zoom could fit.
    bool leavesWhenCloser = false;
    const MapViewport closer{shown.map()->viewport().center, shown.map()->viewport().zoom + 1};
    for (const auto& track : shown.map()->tracks())
        for (const auto& fix : track) {
            EXPECT_TRUE(view.contains(shown.viewPointOf(fix)));
            const ViewPoint at = worldToView(closer, view.width(), view.height(),
                                             projectToWorld(fix.latitude, fix.longitude));
            leavesWhenCloser |=
                !view.adjusted(FTTrackMapView::kFitMargin, FTTrackMapView::kFitMargin,
                               -FTTrackMapView::kFitMargin, -FTTrackMapView::kFitMargin)
                     .contains(QPointF(at.x, at.y));
        }
    EXPECT_TRUE(leavesWhenCloser) << "zoom " << shown.map()->viewport().zoom
                                  << " is not the closest fit";
}

TEST(LocationHistoryMap, FailedTilesLeaveTheTracksOnAPlainBackgroundUntilATileArrives) {
    auto tiles = std::make_shared<FakeMapTileSource>();
    ShownHistory shown(tiles);
    // With every tile failed, the map must report itself unavailable, show the label, drop the
    // attribution and draw the tracks over the light theme's grouped background.
    tiles->failAll();
    QApplication::processEvents();

    EXPECT_TRUE(shown.map()->isMapUnavailable());
    EXPECT_TRUE(shown.page->mapUnavailableLabel()->isVisible());
    EXPECT_EQ(shown.page->mapUnavailableLabel()->text(),
              FTLocationHistoryViewController::mapUnavailableText());
    EXPECT_FALSE(shown.map()->showsAttribution()) << "no attribution without the provider's tiles";
    expectTracksDrawnInBlue(shown);
    EXPECT_EQ(QColor(colourAwayFromTracks(shown)),
              Theme::colors(Appearance::Light).groupedBackground);

    // Failed tiles are not asked for again; dragging the map a tile's width asks for new ones.
    const size_t askedBefore = tiles->requested().size();
    // The 300-pixel leftward drag is longer than one 256-pixel tile, so it brings new tile
    // positions into view. New requests then prove that only the failed tiles are not asked for
    // again.
    const QPoint start(shown.map()->width() / 2 + 100, shown.map()->height() / 2);
    shown.drag(start, start + QPoint(-300, 0));
    EXPECT_GT(tiles->requested().size(), askedBefore);
    tiles->answerAllWith(Qt::white);
    QApplication::processEvents();
    EXPECT_FALSE(shown.map()->isMapUnavailable());
    EXPECT_FALSE(shown.page->mapUnavailableLabel()->isVisible());
}

TEST(LocationHistoryMap, WithoutTracksTheWorldIsShownAndSaysSo) {
    auto tiles = std::make_shared<FakeMapTileSource>();
    // Empty walks mean the service records no sessions, so the map falls back to the world
    // viewport.
    ShownHistory shown(tiles, {});
    EXPECT_TRUE(shown.page->noTracksLabel()->isVisible());
    EXPECT_EQ(shown.page->noTracksLabel()->text(), QStringLiteral("No tracks recorded yet."));
    EXPECT_EQ(shown.map()->viewport().zoom, 1) << "a 400-pixel view shows the world at zoom 1";
    EXPECT_EQ(shown.map()->viewport().center, (WorldPoint{0.5, 0.5}));
    // Every tile asked for must be at the world zoom, which shows that no track-fit zoom was ever
    // requested.
    for (const auto& key : tiles->requested()) EXPECT_EQ(key.zoom, 1);
}

TEST(LocationHistoryMap, DragPansAndTheWheelZoomsAroundThePointer) {
    auto tiles = std::make_shared<FakeMapTileSource>();
    ShownHistory shown(tiles);
    // The map is used as a plain QWidget for sendEvent and mapToGlobal.
    QWidget* map = shown.map();
    const LocationFix first = shown.map()->tracks().front().front();
    const QPointF before = shown.viewPointOf(first);

    const QPoint grab(120, 200);
    // A 60 by 40 drag must move the first fix by exactly 60 by 40 pixels, which shows panning
    // follows the pointer without scaling.
    shown.drag(grab, grab + QPoint(60, 40));
    const QPointF afterDrag = shown.viewPointOf(first);
    EXPECT_NEAR(afterDrag.x() - before.x(), 60, 1e-6);
    EXPECT_NEAR(afterDrag.y() - before.y(), 40, 1e-6);

    // One notch up over the first fix: one zoom closer, the fix stays under the pointer.
    const int zoom = shown.map()->viewport().zoom;
    const QPointF pointer = afterDrag;
    // The angle delta of (0, 120) is one standard wheel notch upward. There is no pixel delta, no
    // buttons or modifiers, and the delta is not inverted.
    QWheelEvent notch(pointer, map->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(map, &notch);
    EXPECT_EQ(shown.map()->viewport().zoom, zoom + 1);
    EXPECT_NEAR(shown.viewPointOf(first).x(), pointer.x(), 1e-6);
    EXPECT_NEAR(shown.viewPointOf(first).y(), pointer.y(), 1e-6);
    EXPECT_EQ(tiles->requested().back().zoom, zoom + 1) << "the new zoom's tiles are asked for";

    // A moved map stays where the user put it when the window is resized.
    const MapViewport moved = shown.map()->viewport();
    // Widening the window must not refit the map, so the zoom and centre keep what the drag and
    // wheel set.
    shown.stack->resize(kWindowWidth + 100, kWindowHeight);
    QApplication::processEvents();
    EXPECT_EQ(shown.map()->viewport().zoom, moved.zoom);
    EXPECT_EQ(shown.map()->viewport().center, moved.center);
}

// The page over the real tile source, served from a local HTTP server.
class LocationHistoryOverHttp : public ::testing::Test {
  protected:
    // Each source writes to a map-tiles folder inside this fixture's temporary directory. Two
    // sources in one test share that cache, and separate tests never do. The 10-second transfer
    // timeout can be shortened for the unreachable-server rows.
    std::shared_ptr<QtNetworkMapTileSource> sourceFor(const QString& serverTemplate,
                                                      int timeoutMilliseconds = 10000) {
        QtNetworkMapTileSource::Options options;
        options.serverTemplate = serverTemplate;
        options.userAgent = QtNetworkMapTileSource::userAgentForVersion(QStringLiteral("1.2.3"));
        options.cacheDirectory = cache.filePath(QStringLiteral("map-tiles"));
        options.transferTimeoutMilliseconds = timeoutMilliseconds;
        return std::make_shared<QtNetworkMapTileSource>(options);
    }
    // A loopback port where nothing listens.
    static int closedPort() {
        // Listening without a port picks a free loopback port. Closing the server right away
        // leaves that port with no listener.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const int port = probe.serverPort();
        probe.close();
        return port;
    }

    // The temporary directory is deleted when the fixture ends, taking the tile cache with it.
    QTemporaryDir cache;
};

TEST_F(LocationHistoryOverHttp, TilesCarryTheUserAgentAndASecondViewReadsThemFromDisk) {
    LocalTileServer server;
    size_t firstViewRequests = 0;
    {
        ShownHistory shown(sourceFor(server.tileTemplate()));
        ASSERT_TRUE(
            eventually([&] { return shown.allVisibleTilesLoaded(); }, std::chrono::seconds(30)));
        // Records how many requests the first view made, which is at least one per visible tile.
        // Every request must carry the user agent built from version 1.2.3.
        firstViewRequests = server.requests().size();
        EXPECT_GE(firstViewRequests, size_t(shown.visibleTileCount()));
        for (const auto& request : server.requests())
            EXPECT_EQ(request.userAgent, "Tarnwick/1.2.3 (Linux desktop; countdown timer)")
                << request.path;
        EXPECT_TRUE(shown.map()->showsAttribution());
        EXPECT_FALSE(shown.page->mapUnavailableLabel()->isVisible());
        expectTracksDrawnInBlue(shown);
        EXPECT_NE(QColor(colourAwayFromTracks(shown)),
                  Theme::colors(Appearance::Light).groupedBackground)
            << "the served map is drawn";
    }
    // A second page over a new source object reads the same cache directory. An unchanged server
    // request count shows that all of its tiles came from disk.
    ShownHistory again(sourceFor(server.tileTemplate()));
    ASSERT_TRUE(
        eventually([&] { return again.allVisibleTilesLoaded(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.requests().size(), firstViewRequests)
        << "fresh tiles come from the disk cache";
}

// The tile usage policy asks for few parallel downloads.
TEST_F(LocationHistoryOverHttp, AtMostTwoTilesAreDownloadedAtOnce) {
    LocalTileServer server;
    // A 40 ms delay per answer keeps requests overlapping. With at least four requests, a limit
    // above two would have shown up in mostConcurrentRequests.
    server.setAnswerDelay(std::chrono::milliseconds(40));
    ShownHistory shown(sourceFor(server.tileTemplate()));
    ASSERT_TRUE(
        eventually([&] { return shown.allVisibleTilesLoaded(); }, std::chrono::seconds(30)));
    EXPECT_GE(server.requests().size(), 4u);
    EXPECT_EQ(server.mostConcurrentRequests(), 2);
}

TEST_F(LocationHistoryOverHttp, OfflineACachedTileStandsInEvenWhenStale) {
    LocalTileServer server;
    // The server marks tiles no-cache, so cached copies are stale. After the server stops, the
    // second page must still load every visible tile from the cache and stay available.
    server.setCacheControl("no-cache");
    {
        ShownHistory shown(sourceFor(server.tileTemplate()));
        ASSERT_TRUE(
            eventually([&] { return shown.allVisibleTilesLoaded(); }, std::chrono::seconds(30)));
    }
    server.stop();
    ShownHistory offline(sourceFor(server.tileTemplate()));
    ASSERT_TRUE(
        eventually([&] { return offline.allVisibleTilesLoaded(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(offline.map()->isMapUnavailable());
}

TEST_F(LocationHistoryOverHttp, AServerThatCannotBeReachedMakesTheMapUnavailable) {
    QTcpServer silent;  // accepts connections and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    struct Row {
        const char* name;
        QString serverTemplate;
    };
    // The rows are a refused connection, a connection that is never answered (so the 300 ms
    // transfer timeout applies), and a template without {y}, which mapTileAddress refuses before
    // any connection is made.
    const Row rows[] = {
        {"refused", QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(closedPort())},
        {"timed out",
         QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(silent.serverPort())},
        {"a template without {y}",
         QStringLiteral("http://127.0.0.1:%1/{z}/{x}.png").arg(closedPort())},
    };
    for (const Row& row : rows) {
        ShownHistory shown(sourceFor(row.serverTemplate, 300));
        ASSERT_TRUE(eventually([&] { return shown.page->mapUnavailableLabel()->isVisible(); },
                               std::chrono::seconds(20)))
            << row.name;
        EXPECT_EQ(shown.page->mapUnavailableLabel()->text(),
                  FTLocationHistoryViewController::mapUnavailableText());
        expectTracksDrawnInBlue(shown);
        EXPECT_EQ(QColor(colourAwayFromTracks(shown)),
                  Theme::colors(Appearance::Light).groupedBackground)
            << row.name;
    }
}

TEST_F(LocationHistoryOverHttp, TheDesktopSourceNamesTheVersionAndCachesUnderTheUsersCache) {
    LocalTileServer server;
    // forDesktop takes the version from the application and the cache location from
    // XDG_CACHE_HOME, so both are set for this test. They are restored after the page's scope
    // ends. A null saved value means the variable was unset, so it is unset again rather than set
    // to empty.
    const QByteArray savedCacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const QString savedVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("4.5.6"));
    {
        ShownHistory shown(QtNetworkMapTileSource::forDesktop(server.tileTemplate()));
        ASSERT_TRUE(
            eventually([&] { return shown.allVisibleTilesLoaded(); }, std::chrono::seconds(30)));
    }
    QCoreApplication::setApplicationVersion(savedVersion);
    savedCacheHome.isNull() ? qunsetenv("XDG_CACHE_HOME")
                            : qputenv("XDG_CACHE_HOME", savedCacheHome);

    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().front().userAgent,
              "Tarnwick/4.5.6 (Linux desktop; countdown timer)");
    // Counts files recursively under tarnwick/map-tiles in the redirected cache home. There must
    // be at least one cached file per server request.
    int cachedFiles = 0;
    for (QDirIterator it(cache.filePath(QStringLiteral("tarnwick/map-tiles")), QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++cachedFiles;
    EXPECT_GE(cachedFiles, int(server.requests().size())) << "one cache file per tile";
}

}  // namespace
}  // namespace tarnwick
