/*
 * Draws raster map tiles with recorded tracks on top, and pans and zooms with the mouse. Tiles
 * flow from requestVisibleTiles, which asks the source for each visible key not already loaded,
 * pending or failed. They pass through tileArrived, which files the result and updates the
 * availability flag, and then to paintEvent, which draws whatever is loaded. All geometry goes
 * through the map-geometry functions using viewport_ and the widget size. Every user viewport
 * change passes through setViewport, which marks the map as moved so that resizes stop refitting
 * it.
 */
#include "screens/location/FTTrackMapView.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "screens/Theme.h"

namespace tarnwick {

namespace {

// Loaded tiles kept beyond those in view before the rest are dropped.
constexpr int kTileMemory = 256;
// A notch reports 120 in angleDelta. Smaller deltas, such as those from touchpads, accumulate in
// wheelRemainder_ until they reach a full step.
constexpr int kWheelStep = 120;  // eighths of a degree, one notch
constexpr double kScaleBarMaximumPixels = 110;

QColor overlayBackground(Appearance appearance) {
    return appearance == Appearance::Dark ? QColor(0, 0, 0, 170) : QColor(255, 255, 255, 200);
}

}  // namespace

FTTrackMapView::FTTrackMapView(std::vector<Track> tracks, std::shared_ptr<MapTileSource> tileSource,
                               QWidget* parent)
    : QWidget(parent), tracks_(std::move(tracks)), tileSource_(std::move(tileSource)) {
    setObjectName(QStringLiteral("track_map"));
    // Bounds are computed once because tracks_ never changes after construction. They are empty
    // when no track holds a fix.
    trackBounds_ = boundsOfTracks(tracks_);
    setMinimumSize(120, 120);
    setCursor(Qt::OpenHandCursor);
    // Qt may skip clearing the background because paintEvent fills the whole rect first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

FTTrackMapView::~FTTrackMapView() {
    // Asks the source to cancel outstanding fetches. Callbacks that still run are guarded by the
    // QPointer in requestVisibleTiles.
    if (tileSource_) tileSource_->cancelAll();
}

QString FTTrackMapView::attributionText() {
    return QStringLiteral("© OpenStreetMap contributors");
}

void FTTrackMapView::setViewport(const MapViewport& viewport) {
    viewport_ = viewport;
    // Once set, resizes no longer refit the view to the tracks.
    userMovedMap_ = true;
    requestVisibleTiles();
    update();
}

void FTTrackMapView::fitToTracks() {
    // This neither requests tiles nor repaints; resizeEvent requests tiles right after calling it.
    viewport_ = trackBounds_ ? fitViewport(*trackBounds_, width(), height(), kFitMargin)
                             : worldViewport(width(), height());
}

void FTTrackMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The first resize also gives the initial fit, since before it the widget has no size to fit
    // to.
    if (!userMovedMap_) fitToTracks();
    requestVisibleTiles();
}

void FTTrackMapView::requestVisibleTiles() {
    if (!tileSource_ || width() <= 0 || height() <= 0) return;
    for (const auto& tile : visibleTiles(viewport_, width(), height())) {
        const MapTileKey key = tile.key;
        // A failed key is skipped from then on, so its area stays blank in this view.
        if (loadedTiles_.contains(key) || pendingTiles_.contains(key) || failedTiles_.contains(key))
            continue;
        pendingTiles_.insert(key);
        // The QPointer becomes null when the view is destroyed, so a late result is dropped
        // instead of reaching a deleted widget.
        tileSource_->fetchTile(key, [view = QPointer<FTTrackMapView>(this)](
                                        const MapTileKey& key, const MapTileResult& result) {
            if (view) view->tileArrived(key, result);
        });
    }
    // Trimming follows every request round, which means after each pan, zoom and resize.
    dropTilesOutOfView();
}

void FTTrackMapView::tileArrived(const MapTileKey& key, const MapTileResult& result) {
    pendingTiles_.remove(key);
    QPixmap image;
    // A result that reports success but whose bytes do not decode as an image counts as a failure.
    if (result.ok() && image.loadFromData(result.imageData)) {
        loadedTiles_.insert(key, image);
        // The first tile that loads after an unavailable state clears it, emitting false once.
        if (mapUnavailable_) {
            mapUnavailable_ = false;
            Q_EMIT mapAvailabilityChanged(false);
        }
    } else {
        failedTiles_.insert(key);
        // A failure makes the map unavailable only while no tile has loaded yet; once one tile is
        // loaded, later failures leave the map available.
        if (loadedTiles_.isEmpty() && !mapUnavailable_) {
            mapUnavailable_ = true;
            Q_EMIT mapAvailabilityChanged(true);
        }
    }
    update();
}

void FTTrackMapView::dropTilesOutOfView() {
    // Below the limit nothing is dropped. Above it, every loaded tile outside the view is dropped
    // at once, leaving only the visible ones.
    if (loadedTiles_.size() <= kTileMemory) return;
    QSet<MapTileKey> visible;
    for (const auto& tile : visibleTiles(viewport_, width(), height())) visible.insert(tile.key);
    for (auto it = loadedTiles_.begin(); it != loadedTiles_.end();)
        it = visible.contains(it.key()) ? std::next(it) : loadedTiles_.erase(it);
}

void FTTrackMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = Theme::appearanceOf(this);
    const ThemeColors& colors = Theme::colors(appearance);
    // This fill shows through wherever a tile is missing, pending or failed.
    painter.fillRect(rect(), colors.groupedBackground);
    for (const auto& tile : visibleTiles(viewport_, width(), height())) {
        const auto found = loadedTiles_.constFind(tile.key);
        if (found == loadedTiles_.constEnd()) continue;
        // The pixmap's full rect is scaled into a kMapTileSize square, whatever its pixel size.
        painter.drawPixmap(QRectF(tile.topLeft.x, tile.topLeft.y, kMapTileSize, kMapTileSize),
                           *found, QRectF(found->rect()));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    drawTracks(painter);
    drawScaleBar(painter);
    if (showsAttribution()) {
        const QRectF box = attributionRect();
        painter.fillRect(box, overlayBackground(appearance));
        painter.setPen(colors.label);
        painter.drawText(box, Qt::AlignCenter, attributionText());
    }
}

void FTTrackMapView::drawTracks(QPainter& painter) const {
    if (!trackBounds_) return;
    // The map repeats east and west: the tracks are drawn on the copy of the world nearest the
    // centre of the view.
    const double worldShift =
        std::round(viewport_.center.x - (trackBounds_->minX + trackBounds_->maxX) / 2);
    QPen pen(Theme::colorsFor(this).blue, 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const auto& track : tracks_) {
        if (track.empty()) continue;
        QPainterPath path;
        // Each track is its own path, so no line joins one track's end to the next track's start.
        for (size_t i = 0; i < track.size(); ++i) {
            WorldPoint point = projectToWorld(track[i].latitude, track[i].longitude);
            point.x += worldShift;
            const ViewPoint at = worldToView(viewport_, width(), height(), point);
            if (i == 0)
                path.moveTo(at.x, at.y);
            else
                path.lineTo(at.x, at.y);
        }
        painter.drawPath(path);
    }
}

void FTTrackMapView::drawScaleBar(QPainter& painter) const {
    // Ground distance per pixel depends on latitude, so the scale is taken at the view's centre.
    const double latitude = unprojectFromWorld(viewport_.center).latitude;
    const ScaleBar bar =
        scaleBarFor(metresPerPixel(latitude, viewport_.zoom), kScaleBarMaximumPixels);
    // A length of zero or less means scaleBarFor had no usable input, and nothing is drawn.
    if (bar.pixels <= 0) return;
    const Appearance appearance = Theme::appearanceOf(this);
    const QColor ink = Theme::colors(appearance).label;
    const QFontMetricsF metrics(font());
    const double left = 10, bottom = height() - 10.0;
    // The box is as wide as the bar or its label, whichever is longer, plus padding.
    const QRectF box(left - 4, bottom - metrics.height() - 12,
                     std::max(bar.pixels, metrics.horizontalAdvance(bar.text)) + 8,
                     metrics.height() + 14);
    painter.fillRect(box, overlayBackground(appearance));
    painter.setPen(QPen(ink, 1.5));
    const double y = bottom - 4;
    painter.drawLine(QPointF(left, y), QPointF(left + bar.pixels, y));
    painter.drawLine(QPointF(left, y - 5), QPointF(left, y));
    painter.drawLine(QPointF(left + bar.pixels, y - 5), QPointF(left + bar.pixels, y));
    painter.drawText(QRectF(left, box.top() + 2, box.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, bar.text);
}

QRectF FTTrackMapView::attributionRect() const {
    const QFontMetricsF metrics(font());
    // The box is anchored to the bottom-right corner, with 10 pixels of horizontal and 4 of
    // vertical padding.
    const double w = metrics.horizontalAdvance(attributionText()) + 10;
    const double h = metrics.height() + 4;
    return QRectF(width() - w, height() - h, w, h);
}

void FTTrackMapView::zoomAround(int zoom, const QPointF& anchor) {
    const int clamped = std::clamp(zoom, 0, kMaximumMapZoom);
    // Zooming past either end clamps to the current zoom and returns here, so the viewport is not
    // marked as moved.
    if (clamped == viewport_.zoom) return;
    setViewport(
        zoomViewport(viewport_, clamped, width(), height(), ViewPoint{anchor.x(), anchor.y()}));
}

void FTTrackMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A set dragOrigin_ means a left-button press is in progress; other buttons never start a
    // drag.
    dragOrigin_ = event->position().toPoint();
    dragged_ = false;
    setCursor(Qt::ClosedHandCursor);
}

void FTTrackMapView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragOrigin_) return QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const QPoint delta = at - *dragOrigin_;
    // Moves of zero length do not set dragged_, so a press and release in place still counts as a
    // click.
    if (delta.isNull()) return;
    dragged_ = true;
    // The origin advances with each move, so each step pans by the increment alone.
    dragOrigin_ = at;
    setViewport(panViewport(viewport_, delta.x(), delta.y()));
}

void FTTrackMapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragOrigin_) return QWidget::mouseReleaseEvent(event);
    dragOrigin_.reset();
    setCursor(Qt::OpenHandCursor);
    if (!dragged_ && showsAttribution() && attributionRect().contains(event->position()))
        QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.openstreetmap.org/copyright")));
}

void FTTrackMapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    // zoomAround clamps, so a double click at the highest zoom does nothing.
    zoomAround(viewport_.zoom + 1, event->position());
}

void FTTrackMapView::wheelEvent(QWheelEvent* event) {
    wheelRemainder_ += event->angleDelta().y();
    // Integer division truncates toward zero. A remainder of 200 gives 1 step and leaves 80, and
    // -200 gives -1 and leaves -80.
    const int steps = wheelRemainder_ / kWheelStep;
    if (steps == 0) return;
    wheelRemainder_ -= steps * kWheelStep;
    zoomAround(viewport_.zoom + steps, event->position());
    event->accept();
}

}  // namespace tarnwick
