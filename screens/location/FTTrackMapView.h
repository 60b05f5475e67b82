#pragma once

#include <QHash>
#include <QPixmap>
#include <QPoint>
#include <QSet>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/api/LocationProvider.h"
#include "platform/api/MapTileSource.h"
#include "screens/location/logic/MapGeometry.h"

namespace tarnwick {

// A slippy map of raster tiles with tracks drawn over it: each track a polyline in the theme's
// blue, 2 pixels wide. Until the user moves the map it stays fitted to the tracks' bounding
// rectangle (with a margin), refitted when the view is resized; with no track it shows the
// whole world. Dragging with the mouse pans, the wheel (and a double click) zooms around the
// pointer. A scale bar sits at the bottom left; while any tile is shown, the attribution the
// OpenStreetMap tile policy asks for sits at the bottom right (a click opens its copyright page).
//
// The map is unavailable when tiles were asked for, some failed, and none has arrived: the
// tracks then lie on a plain background. A tile that failed is not asked for again by this view.
// Thread: the GUI thread.
class FTTrackMapView final : public QWidget {
    Q_OBJECT
  public:
    using Track = std::vector<LocationFix>;

    FTTrackMapView(std::vector<Track> tracks, std::shared_ptr<MapTileSource> tileSource,
                   QWidget* parent = nullptr);
    ~FTTrackMapView() override;

    static QString attributionText();
    // Pixels kept free around the tracks when fitting.
    static constexpr int kFitMargin = 24;

    const MapViewport& viewport() const { return viewport_; }
    void setViewport(const MapViewport& viewport);
    bool isMapUnavailable() const { return mapUnavailable_; }
    bool showsAttribution() const { return !loadedTiles_.isEmpty(); }
    int loadedTileCount() const { return int(loadedTiles_.size()); }
    bool hasPendingTiles() const { return !pendingTiles_.isEmpty(); }
    const std::vector<Track>& tracks() const { return tracks_; }

  Q_SIGNALS:
    void mapAvailabilityChanged(bool unavailable);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void fitToTracks();
    void zoomAround(int zoom, const QPointF& anchor);
    void requestVisibleTiles();
    void tileArrived(const MapTileKey& key, const MapTileResult& result);
    void dropTilesOutOfView();
    void drawTracks(QPainter& painter) const;
    void drawScaleBar(QPainter& painter) const;
    QRectF attributionRect() const;

    std::vector<Track> tracks_;
    std::optional<WorldRect> trackBounds_;
    std::shared_ptr<MapTileSource> tileSource_;
    MapViewport viewport_;
    bool userMovedMap_ = false;
    bool mapUnavailable_ = false;
    QHash<MapTileKey, QPixmap> loadedTiles_;
    QSet<MapTileKey> pendingTiles_;
    QSet<MapTileKey> failedTiles_;
    std::optional<QPoint> dragOrigin_;
    bool dragged_ = false;
    int wheelRemainder_ = 0;
};

}  // namespace tarnwick
