#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "platform/api/LocationProvider.h"
#include "platform/api/MapTileSource.h"

namespace tarnwick {

// The geometry of a slippy map in Web Mercator, without widgets.
//
// World coordinates are the projected plane scaled to the unit square: x from 0 at 180° W to
// 1 at 180° E, y from 0 at 85.0511° N to 1 at 85.0511° S. At zoom z the world is
// kMapTileSize · 2^z pixels wide; zooms are whole numbers from 0 to kMaximumMapZoom.
inline constexpr int kMapTileSize = 256;  // pixels
inline constexpr int kMaximumMapZoom = 19;
inline constexpr double kMaximumMercatorLatitude = 85.0511287798;  // degrees

struct WorldPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const WorldPoint&, const WorldPoint&) = default;
};

// A rectangle in world coordinates; min ≤ max on both axes.
struct WorldRect {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// A point on the screen of the map, in pixels from the view's top-left corner.
struct ViewPoint {
    double x = 0;
    double y = 0;
};

// What the map shows: the world point at the centre of the view, at a zoom.
struct MapViewport {
    WorldPoint center{0.5, 0.5};
    int zoom = 0;
};

// The projection of a coordinate; latitudes beyond ±85.0511° are held at the edge.
WorldPoint projectToWorld(double latitude, double longitude);
// Latitude and longitude in degrees of a world point.
LocationFix unprojectFromWorld(const WorldPoint& point);

// The smallest rectangle holding every fix of every track; none when there is no fix.
std::optional<WorldRect> boundsOfTracks(const std::vector<std::vector<LocationFix>>& tracks);

// The viewport that shows `bounds` whole inside a view of width × height pixels, keeping
// `margin` pixels free on each side where the view allows: centred on the rectangle, at the
// largest zoom where it fits, but no closer than `closestZoom` (a single point or a short track
// is not shown at street-corner scale). A view too small for the rectangle even at zoom 0 gets
// zoom 0.
MapViewport fitViewport(const WorldRect& bounds, double width, double height, double margin,
                        int closestZoom = 17);
// The viewport without anything to show: the whole world at the lowest zoom that fills the
// view's width, centred on 0° N 0° E.
MapViewport worldViewport(double width, double height);

// Pixels per world unit at `zoom`.
double worldScale(int zoom);
ViewPoint worldToView(const MapViewport& viewport, double width, double height,
                      const WorldPoint& point);
WorldPoint viewToWorld(const MapViewport& viewport, double width, double height,
                       const ViewPoint& point);

// The viewport moved by a drag of (dx, dy) pixels: what was under the pointer stays under it.
// The centre's y stays inside the world; x wraps round.
MapViewport panViewport(const MapViewport& viewport, double dx, double dy);
// The viewport at `zoom` (held within 0 … kMaximumMapZoom) keeping the world point under
// `anchor` (a view point, e.g. the mouse pointer) where it is.
MapViewport zoomViewport(const MapViewport& viewport, int zoom, double width, double height,
                         const ViewPoint& anchor);

// A tile the view shows, with the view position of its top-left corner. x is wrapped into the
// world (the map repeats east and west); rows above and below the world are left out.
struct VisibleTile {
    MapTileKey key;
    ViewPoint topLeft;
};
// Every tile that meets the view, row by row from the top-left.
std::vector<VisibleTile> visibleTiles(const MapViewport& viewport, double width, double height);

// Metres on the ground per pixel at `latitude` and `zoom` (the equator's circumference of WGS 84
// spread over the world's width, shrunk by the cosine of the latitude).
double metresPerPixel(double latitude, int zoom);

// A scale bar no longer than `maximumPixels`: a round length (1, 2 or 5 times a power of ten
// metres), its length in pixels and its text ("50 m", "2 km").
struct ScaleBar {
    double metres = 0;
    double pixels = 0;
    QString text;
};
ScaleBar scaleBarFor(double metresPerPixel, double maximumPixels);

}  // namespace tarnwick
