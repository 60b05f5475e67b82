/*
 * Web Mercator arithmetic for the map. Positions live in a unit world square, with x growing east
 * from -180° and y growing south from the top. Multiplying by worldScale(zoom) turns them into
 * pixels at that zoom. A viewport is a centre in that square plus an integer zoom, and view
 * conversions, panning, zooming and tile lookup all derive from that pair and the view's size.
 * Panning and zooming keep centre x wrapped into [0, 1) and centre y clamped to [0, 1]. Tile
 * columns wrap, so the world repeats east and west.
 */
#include "screens/location/logic/MapGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick {

namespace {

constexpr double kEquatorialCircumference = 2 * std::numbers::pi * 6378137.0;  // metres, WGS 84

double wrapUnit(double x) {
    // Keeps the fractional part, also for negatives: -0.25 becomes 0.75.
    return x - std::floor(x);
}

}  // namespace

WorldPoint projectToWorld(double latitude, double longitude) {
    // Clamping latitude keeps the logarithm finite near the poles, which then land on the square's
    // edge.
    const double lat = std::clamp(latitude, -kMaximumMercatorLatitude, kMaximumMercatorLatitude);
    const double phi = lat * std::numbers::pi / 180.0;
    // At latitude 0, log(tan 0 + 1/cos 0) = log 1 = 0, so y is 0.5. Northern latitudes give y
    // below 0.5.
    const double y = (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / std::numbers::pi) / 2.0;
    // Longitude 0 maps to x 0.5. Longitude is not clamped, so values beyond ±180 give x outside
    // [0, 1].
    return {(longitude + 180.0) / 360.0, std::clamp(y, 0.0, 1.0)};
}

LocationFix unprojectFromWorld(const WorldPoint& point) {
    LocationFix fix;
    fix.longitude = point.x * 360.0 - 180.0;
    // This inverts the projection: y 0.5 gives sinh 0 = 0, which is latitude 0.
    fix.latitude =
        std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * point.y))) * 180.0 / std::numbers::pi;
    return fix;
}

std::optional<WorldRect> boundsOfTracks(const std::vector<std::vector<LocationFix>>& tracks) {
    // The result stays empty when every track is empty, and the map view then treats it as having
    // no tracks.
    std::optional<WorldRect> bounds;
    for (const auto& track : tracks) {
        for (const auto& fix : track) {
            const WorldPoint p = projectToWorld(fix.latitude, fix.longitude);
            if (!bounds) {
                bounds = WorldRect{p.x, p.y, p.x, p.y};
                continue;
            }
            bounds->minX = std::min(bounds->minX, p.x);
            bounds->minY = std::min(bounds->minY, p.y);
            bounds->maxX = std::max(bounds->maxX, p.x);
            bounds->maxY = std::max(bounds->maxY, p.y);
        }
    }
    return bounds;
}

double worldScale(int zoom) {
    // ldexp(1, zoom) is 2^zoom, so at zoom 2 the world is four tiles wide.
    return kMapTileSize * std::ldexp(1.0, zoom);
}

MapViewport fitViewport(const WorldRect& bounds, double width, double height, double margin,
                        int closestZoom) {
    MapViewport viewport;
    viewport.center = {(bounds.minX + bounds.maxX) / 2, (bounds.minY + bounds.maxY) / 2};
    // A margin that would leave less than half the view is cut down to fit.
    const double usableWidth = std::max(width - 2 * margin, width / 2);
    const double usableHeight = std::max(height - 2 * margin, height / 2);
    const int highest = std::clamp(closestZoom, 0, kMaximumMapZoom);
    // The loop tries zooms from the highest allowed downward and takes the first at which the
    // bounds fit. A single point, with zero-size bounds, fits at the highest.
    for (int zoom = highest; zoom >= 0; --zoom) {
        const double scale = worldScale(zoom);
        if ((bounds.maxX - bounds.minX) * scale <= usableWidth &&
            (bounds.maxY - bounds.minY) * scale <= usableHeight) {
            viewport.zoom = zoom;
            return viewport;
        }
    }
    // Reached only when the bounds do not fit even at zoom 0.
    viewport.zoom = 0;
    return viewport;
}

MapViewport worldViewport(double width, double /*height*/) {
    MapViewport viewport;
    while (viewport.zoom < kMaximumMapZoom && worldScale(viewport.zoom) < width) ++viewport.zoom;
    return viewport;
}

ViewPoint worldToView(const MapViewport& viewport, double width, double height,
                      const WorldPoint& point) {
    const double scale = worldScale(viewport.zoom);
    // The centre maps to the middle of the view, and offsets scale by the world's pixel size.
    return {(point.x - viewport.center.x) * scale + width / 2,
            (point.y - viewport.center.y) * scale + height / 2};
}

WorldPoint viewToWorld(const MapViewport& viewport, double width, double height,
                       const ViewPoint& point) {
    const double scale = worldScale(viewport.zoom);
    return {viewport.center.x + (point.x - width / 2) / scale,
            viewport.center.y + (point.y - height / 2) / scale};
}

MapViewport panViewport(const MapViewport& viewport, double dx, double dy) {
    const double scale = worldScale(viewport.zoom);
    MapViewport moved = viewport;
    // Wrapping x lets a pan continue across the antimeridian; clamping y stops the centre past the
    // poles.
    moved.center.x = wrapUnit(viewport.center.x - dx / scale);
    moved.center.y = std::clamp(viewport.center.y - dy / scale, 0.0, 1.0);
    return moved;
}

MapViewport zoomViewport(const MapViewport& viewport, int zoom, double width, double height,
                         const ViewPoint& anchor) {
    // The world point under the anchor is taken at the old zoom. The new centre is then chosen so
    // that the same point stays under the anchor at the new zoom.
    const WorldPoint underAnchor = viewToWorld(viewport, width, height, anchor);
    MapViewport zoomed = viewport;
    zoomed.zoom = std::clamp(zoom, 0, kMaximumMapZoom);
    const double scale = worldScale(zoomed.zoom);
    zoomed.center.x = wrapUnit(underAnchor.x - (anchor.x - width / 2) / scale);
    zoomed.center.y = std::clamp(underAnchor.y - (anchor.y - height / 2) / scale, 0.0, 1.0);
    return zoomed;
}

std::vector<VisibleTile> visibleTiles(const MapViewport& viewport, double width, double height) {
    std::vector<VisibleTile> tiles;
    if (width <= 0 || height <= 0) return tiles;
    const double scale = worldScale(viewport.zoom);
    const long long tilesPerSide = 1LL << viewport.zoom;
    // The world pixel at the view's top-left corner.
    const double left = viewport.center.x * scale - width / 2;
    const double top = viewport.center.y * scale - height / 2;
    // Columns are not clamped and may lie beyond the world, since they are wrapped below. Rows are
    // clamped because the world does not repeat vertically.
    const long long firstColumn = static_cast<long long>(std::floor(left / kMapTileSize));
    const long long lastColumn =
        static_cast<long long>(std::floor((left + width - 1e-9) / kMapTileSize));
    const long long firstRow =
        std::max(0LL, static_cast<long long>(std::floor(top / kMapTileSize)));
    const long long lastRow = std::min(
        tilesPerSide - 1, static_cast<long long>(std::floor((top + height - 1e-9) / kMapTileSize)));
    for (long long row = firstRow; row <= lastRow; ++row) {
        for (long long column = firstColumn; column <= lastColumn; ++column) {
            // The double modulo also wraps negatives: with 4 tiles per side, column -1 becomes 3
            // and column 5 becomes 1.
            const long long wrapped = ((column % tilesPerSide) + tilesPerSide) % tilesPerSide;
            tiles.push_back({MapTileKey{viewport.zoom, int(wrapped), int(row)},
                             ViewPoint{double(column * kMapTileSize) - left,
                                       double(row * kMapTileSize) - top}});
        }
    }
    return tiles;
}

double metresPerPixel(double latitude, int zoom) {
    // Ground per pixel shrinks with cos(latitude); at latitude 60 it is half the equatorial value.
    return kEquatorialCircumference * std::cos(latitude * std::numbers::pi / 180.0) /
           worldScale(zoom);
}

ScaleBar scaleBarFor(double metresPerPixel, double maximumPixels) {
    ScaleBar bar;
    // The negated comparisons also reject NaN, returning a default-constructed bar.
    if (!(metresPerPixel > 0) || !(maximumPixels > 0)) return bar;
    const double longest = metresPerPixel * maximumPixels;
    // This takes the largest of 5, 2 or 1 times a power of ten that does not exceed the longest
    // allowed length. For example, 37 m per pixel × 110 pixels = 4070 m, so the power is 1000.
    // 5000 is too long and 2000 fits, giving 2000 m drawn at about 54 pixels.
    double power = std::pow(10.0, std::floor(std::log10(longest)));
    double metres = power;
    for (double step : {5.0, 2.0, 1.0}) {
        if (step * power <= longest) {
            metres = step * power;
            break;
        }
    }
    bar.metres = metres;
    bar.pixels = metres / metresPerPixel;
    // Lengths from 1000 m up are shown in kilometres, so 2000 reads "2 km" and 500 reads "500 m".
    bar.text = metres >= 1000 ? QStringLiteral("%1 km").arg(metres / 1000)
                              : QStringLiteral("%1 m").arg(metres);
    return bar;
}

}  // namespace tarnwick
