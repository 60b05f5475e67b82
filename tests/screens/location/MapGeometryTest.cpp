/*
 * Table-driven tests for the map geometry functions. They cover projection onto the unit world
 * square and back, bounds of tracks, choosing the zoom that fits a rectangle, the tiles that meet
 * a view (with column wrap), pan and zoom keeping a point under the pointer, ground resolution and
 * the scale bar, and filling tile URL templates. Each test runs its rows through one function and
 * names the row on any failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/api/MapTileSource.h"
#include "screens/location/logic/MapGeometry.h"

namespace tarnwick {
namespace {

// Formats a tile key as zoom/x/y so whole tile lists compare as strings.
std::string text(const MapTileKey& key) {
    return std::to_string(key.zoom) + "/" + std::to_string(key.x) + "/" + std::to_string(key.y);
}

// x grows linearly from west (0) to east (1), so longitude 90 gives (90 + 180) / 360 = 0.75 and
// −0.09 gives 0.49975. y runs from 0 at the northern edge to 1 at the southern edge. Latitudes
// beyond kMaximumMercatorLatitude are held at the edge. Those rows, and the row at exactly the
// limit, skip the round trip because the strict < excludes them.
TEST(MapProjection, CoordinatesLandOnTheWorldSquare) {
    struct Row {
        const char* name;
        double latitude, longitude;
        double x, y;
    };
    const Row rows[] = {
        {"null island", 0, 0, 0.5, 0.5},
        {"north-west corner", kMaximumMercatorLatitude, -180, 0, 0},
        {"south-east corner", -kMaximumMercatorLatitude, 180, 1, 1},
        {"north pole held at the edge", 90, 0, 0.5, 0},
        {"south pole held at the edge", -90, 90, 0.75, 1},
        {"London Bridge", 51.505, -0.09, 0.49975, 0.3325362333},
    };
    for (const Row& row : rows) {
        const WorldPoint point = projectToWorld(row.latitude, row.longitude);
        EXPECT_NEAR(point.x, row.x, 1e-9) << row.name;
        EXPECT_NEAR(point.y, row.y, 1e-9) << row.name;
        if (std::abs(row.latitude) < kMaximumMercatorLatitude) {
            const LocationFix back = unprojectFromWorld(point);
            EXPECT_NEAR(back.latitude, row.latitude, 1e-9) << row.name;
            EXPECT_NEAR(back.longitude, row.longitude, 1e-9) << row.name;
        }
    }
}

TEST(MapProjection, BoundsCoverEveryFixOfEveryTrack) {
    auto fix = [](double latitude, double longitude) {
        LocationFix f;
        f.latitude = latitude;
        f.longitude = longitude;
        return f;
    };
    // No tracks, or only empty tracks, give no bounds. An empty track between others is skipped.
    EXPECT_FALSE(boundsOfTracks({}).has_value());
    EXPECT_FALSE(boundsOfTracks({{}, {}}).has_value()) << "empty tracks have no bounds";

    const auto bounds = boundsOfTracks({{fix(10, 20), fix(12, 21)}, {}, {fix(9, 25)}});
    ASSERT_TRUE(bounds.has_value());
    EXPECT_DOUBLE_EQ(bounds->minX, projectToWorld(0, 20).x);
    EXPECT_DOUBLE_EQ(bounds->maxX, projectToWorld(0, 25).x);
    // The smallest y comes from the northernmost latitude (12) because y grows southward.
    EXPECT_DOUBLE_EQ(bounds->minY, projectToWorld(12, 0).y) << "north is the smaller y";
    EXPECT_DOUBLE_EQ(bounds->maxY, projectToWorld(9, 0).y);
}

TEST(MapFit, ChoosesTheClosestZoomWhereTheRectangleFits) {
    // Rectangles are given in pixels at some zoom, so each row says where the fit must flip.
    struct Row {
        const char* name;
        double widthPixels, heightPixels;  // the rectangle's size at zoom `atZoom`
        int atZoom;
        double viewWidth, viewHeight, margin;
        int closestZoom;
        int expectedZoom;
    };
    const Row rows[] = {
        {"fits exactly inside the margins", 352, 100, 10, 400, 600, 24, 17, 10},
        {"one pixel too wide", 353, 100, 10, 400, 600, 24, 17, 9},
        {"the height decides", 100, 553, 12, 400, 600, 24, 17, 11},
        {"a single point stops at the closest zoom", 0, 0, 5, 400, 600, 24, 17, 17},
        {"a short track stops at the closest zoom", 20, 10, 19, 400, 600, 24, 17, 17},
        {"closest zoom beyond the tiles is held at the last", 0, 0, 5, 400, 600, 24, 30,
         kMaximumMapZoom},
        {"too big even for zoom 0", 400, 400, 0, 300, 300, 24, 17, 0},
        // 60 px view: a 24 px margin would leave 12 px; half the view (30 px) is used instead.
        {"a small view keeps half of itself", 30, 30, 8, 60, 60, 24, 17, 8},
    };
    for (const Row& row : rows) {
        // worldScale is the world's width in pixels at a zoom, so dividing by it turns pixel sizes
        // into world units. Two zooms closer, the rectangle is four times as many pixels.
        const double scale = worldScale(row.atZoom);
        const WorldRect bounds{0.25, 0.375, 0.25 + row.widthPixels / scale,
                               0.375 + row.heightPixels / scale};
        const MapViewport viewport =
            fitViewport(bounds, row.viewWidth, row.viewHeight, row.margin, row.closestZoom);
        EXPECT_EQ(viewport.zoom, row.expectedZoom) << row.name;
        // Whatever zoom is chosen, the centre is always the middle of the rectangle.
        EXPECT_DOUBLE_EQ(viewport.center.x, (bounds.minX + bounds.maxX) / 2) << row.name;
        EXPECT_DOUBLE_EQ(viewport.center.y, (bounds.minY + bounds.maxY) / 2) << row.name;
    }
}

TEST(MapFit, WithoutTracksTheWholeWorldFillsTheWidth) {
    struct Row {
        double width;
        int zoom;
    };
    // The expected zoom is the smallest one at which the 256 × 2^zoom world is at least as wide as
    // the view. For example, 1200 gives zoom 3, because zoom 2 is only 1024 pixels wide. Views
    // narrower than 256 stay at zoom 0.
    for (const Row& row : {Row{200, 0}, Row{256, 0}, Row{400, 1}, Row{1200, 3}}) {
        const MapViewport viewport = worldViewport(row.width, 600);
        EXPECT_EQ(viewport.zoom, row.zoom) << "width " << row.width;
        EXPECT_EQ(viewport.center, (WorldPoint{0.5, 0.5}));
    }
}

TEST(MapTiles, TheTilesThatMeetTheView) {
    struct Row {
        const char* name;
        MapViewport viewport;
        double width, height;
        std::vector<std::string> keys;  // row by row from the top-left
        ViewPoint firstTopLeft;
    };
    // Zoom 1 makes the world 512 pixels, so a 256-pixel view centred on 0.5 starts 128 pixels into
    // tile 0 and its first top-left is −128. At zoom 2 a view centred on x 0 spans world pixels
    // −128 to 128, which wraps column −1 to 3. In a 600-pixel-high view at zoom 0, the 256-pixel
    // world starts at (600 − 256) / 2 = 172.
    const Row rows[] = {
        {"the world at zoom 0", {{0.5, 0.5}, 0}, 256, 256, {"0/0/0"}, {0, 0}},
        {"four tiles around the centre",
         {{0.5, 0.5}, 1},
         256,
         256,
         {"1/0/0", "1/1/0", "1/0/1", "1/1/1"},
         {-128, -128}},
        {"a view on tile edges takes no neighbour", {{0.25, 0.25}, 1}, 256, 256, {"1/0/0"}, {0, 0}},
        {"across the antimeridian the columns wrap",
         {{0.0, 0.5}, 2},
         256,
         256,
         {"2/3/1", "2/0/1", "2/3/2", "2/0/2"},
         {-128, -128}},
        {"rows beyond the poles are left out", {{0.5, 0.5}, 0}, 256, 600, {"0/0/0"}, {0, 172}},
        {"an empty view has none", {{0.5, 0.5}, 3}, 0, 300, {}, {0, 0}},
    };
    for (const Row& row : rows) {
        const auto tiles = visibleTiles(row.viewport, row.width, row.height);
        std::vector<std::string> keys;
        for (const auto& tile : tiles) keys.push_back(text(tile.key));
        EXPECT_EQ(keys, row.keys) << row.name;
        if (!tiles.empty()) {
            EXPECT_DOUBLE_EQ(tiles.front().topLeft.x, row.firstTopLeft.x) << row.name;
            EXPECT_DOUBLE_EQ(tiles.front().topLeft.y, row.firstTopLeft.y) << row.name;
        }
    }
}

TEST(MapMoves, PanningKeepsThePointUnderThePointer) {
    const MapViewport start{{0.4, 0.3}, 10};
    const WorldPoint grabbed = viewToWorld(start, 400, 600, {100, 200});
    // A pan of (35, −20) must bring the grabbed point from (100, 200) to (135, 180), so the
    // content moves with the pointer.
    const MapViewport moved = panViewport(start, 35, -20);
    const ViewPoint now = worldToView(moved, 400, 600, grabbed);
    EXPECT_NEAR(now.x, 135, 1e-6);
    EXPECT_NEAR(now.y, 180, 1e-6);

    // 0.02 × 256 pixels at zoom 0 is 0.02 world units. This moves a centre at 0.01 west to −0.01,
    // which wraps to 0.99, while y is clamped at 0 instead.
    EXPECT_NEAR(panViewport({{0.01, 0.5}, 0}, 0.02 * 256, 0).center.x, 0.99, 1e-12)
        << "x wraps round";
    EXPECT_EQ(panViewport({{0.5, 0.01}, 0}, 0, 100).center.y, 0) << "y stops at the world's edge";
}

TEST(MapMoves, ZoomingKeepsThePointUnderTheAnchor) {
    const MapViewport start{{0.6, 0.35}, 12};
    // At each anchor near the centre and near both corners, zooming in or out must leave the world
    // point under the anchor where it was.
    for (const ViewPoint anchor : {ViewPoint{200, 300}, ViewPoint{10, 20}, ViewPoint{390, 590}}) {
        const WorldPoint underAnchor = viewToWorld(start, 400, 600, anchor);
        for (int zoom : {13, 11, 0}) {
            const MapViewport zoomed = zoomViewport(start, zoom, 400, 600, anchor);
            EXPECT_EQ(zoomed.zoom, zoom);
            if (zoom == 0) continue;  // at zoom 0 the centre's y is held inside the world
            const ViewPoint now = worldToView(zoomed, 400, 600, underAnchor);
            EXPECT_NEAR(now.x, anchor.x, 1e-6) << "zoom " << zoom;
            EXPECT_NEAR(now.y, anchor.y, 1e-6) << "zoom " << zoom;
        }
    }
    // Requested zooms are clamped to the range 0 to kMaximumMapZoom.
    EXPECT_EQ(zoomViewport(start, 25, 400, 600, {0, 0}).zoom, kMaximumMapZoom);
    EXPECT_EQ(zoomViewport(start, -3, 400, 600, {0, 0}).zoom, 0);
}

TEST(MapScale, GroundResolutionAndScaleBar) {
    // At the equator and zoom 0 a pixel covers about 156543 m. This halves at latitude 60 (cos 60°
    // = 0.5) and at zoom 16 it is that value divided by 65536.
    EXPECT_NEAR(metresPerPixel(0, 0), 156543.034, 1e-3);
    EXPECT_NEAR(metresPerPixel(60, 0), 156543.034 / 2, 1e-3);
    EXPECT_NEAR(metresPerPixel(0, 16), 2.388657, 1e-6);

    struct Row {
        double metresPerPixel;
        double maximumPixels;
        double metres;
        const char* text;
    };
    // Every expected length is 1, 2 or 5 times a power of ten, the largest one whose bar fits. For
    // example, 3 m/px with 110 px allows 330 m, which gives 200 m. Lengths from 1000 m up are
    // written in km. Zero resolution gives an empty bar.
    const Row rows[] = {
        {1, 110, 100, "100 m"},        {3, 110, 200, "200 m"},  {0.2, 110, 20, "20 m"},
        {10, 110, 1000, "1 km"},       {50, 110, 5000, "5 km"}, {4.9, 110, 500, "500 m"},
        {2000, 100, 200000, "200 km"}, {0, 110, 0, ""},
    };
    for (const Row& row : rows) {
        const ScaleBar bar = scaleBarFor(row.metresPerPixel, row.maximumPixels);
        EXPECT_DOUBLE_EQ(bar.metres, row.metres) << row.metresPerPixel << " m/px";
        EXPECT_EQ(bar.text.toStdString(), row.text) << row.metresPerPixel << " m/px";
        if (row.metres > 0) {
            EXPECT_NEAR(bar.pixels, row.metres / row.metresPerPixel, 1e-9);
            EXPECT_LE(bar.pixels, row.maximumPixels);
        }
    }
}

TEST(MapTileAddress, FillsTheServerTemplate) {
    struct Row {
        const char* serverTemplate;
        const char* expected;  // null: refused
    };
    // Every {z}, {x} and {y} is replaced, including repeats, and surrounding spaces are trimmed.
    // http, https and file schemes are accepted. Templates without {y}, without a scheme or with
    // another scheme are refused.
    const Row rows[] = {
        {"https://tile.openstreetmap.org/{z}/{x}/{y}.png",
         "https://tile.openstreetmap.org/3/4/5.png"},
        {" http://127.0.0.1:8080/tiles/{z}/{x}/{y}.png ", "http://127.0.0.1:8080/tiles/3/4/5.png"},
        {"https://example.org/{x}-{y}@{z}?k={z}", "https://example.org/4-5@3?k=3"},
        {"file:///srv/tiles/{z}/{x}/{y}.png", "file:///srv/tiles/3/4/5.png"},
        {"https://tile.openstreetmap.org/{z}/{x}.png", nullptr},
        {"tile.openstreetmap.org/{z}/{x}/{y}.png", nullptr},
        {"ftp://example.org/{z}/{x}/{y}.png", nullptr},
        {"", nullptr},
    };
    for (const Row& row : rows) {
        const auto address =
            mapTileAddress(QString::fromUtf8(row.serverTemplate), MapTileKey{3, 4, 5});
        if (!row.expected) {
            EXPECT_FALSE(address.has_value()) << row.serverTemplate;
            continue;
        }
        ASSERT_TRUE(address.has_value()) << row.serverTemplate;
        EXPECT_EQ(address->toStdString(), row.expected) << row.serverTemplate;
    }
}

}  // namespace
}  // namespace tarnwick
