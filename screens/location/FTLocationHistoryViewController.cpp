/*
 * Builds the location-history page. It reads the service's recorded tracks once, passes them and
 * the tile source to a track map view, and stacks two notice labels above the map. The
 * map-unavailable notice starts visible when there is no tile source, and afterwards it follows
 * the map view's availability signal. The no-tracks notice is set once, from whether any track
 * holds a fix. Notice colours are applied at construction and again on every palette change, so
 * they follow the theme.
 */
#include "screens/location/FTLocationHistoryViewController.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Localization.h"
#include "device/FTLocationService.h"
#include "platform/api/MapTileSource.h"
#include "screens/Theme.h"
#include "screens/location/FTTrackMapView.h"

namespace tarnwick {

namespace {

// Each notice gets its own object name and wraps centred text inside 12 by 6 pixels of padding.
QLabel* makeNotice(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(12, 6, 12, 6);
    return label;
}

}  // namespace

FTLocationHistoryViewController::FTLocationHistoryViewController(
    const std::shared_ptr<FTLocationService>& locationService,
    std::shared_ptr<MapTileSource> tileSource, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("location_history"));
    setWindowTitle(
        localizedString(QStringLiteral("SettingsLocationHistory"), QStringLiteral("History")));
    // With a null service the list stays empty, so hasFix is false and the no-tracks notice shows.
    std::vector<FTTrackMapView::Track> tracks;
    if (locationService) tracks = locationService->history();
    // Tracks that are all empty count as no fix. For example, two empty tracks give false.
    const bool hasFix =
        std::any_of(tracks.begin(), tracks.end(), [](const auto& track) { return !track.empty(); });

    mapUnavailableLabel_ =
        makeNotice(QStringLiteral("map_unavailable"), mapUnavailableText(), this);
    noTracksLabel_ = makeNotice(QStringLiteral("no_tracks"), noTracksText(), this);
    // This is read before the move below, because a moved-from shared_ptr is null.
    const bool withoutTiles = !tileSource;
    mapView_ = new FTTrackMapView(std::move(tracks), std::move(tileSource), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mapUnavailableLabel_);
    layout->addWidget(noTracksLabel_);
    // Stretch factor 1 gives the map all spare height, while the notices keep their natural
    // height.
    layout->addWidget(mapView_, 1);

    mapUnavailableLabel_->setVisible(withoutTiles);
    noTracksLabel_->setVisible(!hasFix);
    // The signal's argument means "unavailable", so it maps directly onto the label's visibility.
    connect(mapView_, &FTTrackMapView::mapAvailabilityChanged, mapUnavailableLabel_,
            &QLabel::setVisible);
    recolor();
}

QString FTLocationHistoryViewController::mapUnavailableText() {
    return localizedString(
        QStringLiteral("LocationHistoryMapUnavailable"),
        QStringLiteral(
            "The map is unavailable: its tiles could not be loaded. The tracks are shown "
            "without it."));
}

QString FTLocationHistoryViewController::noTracksText() {
    return localizedString(QStringLiteral("LocationHistoryNoTracks"),
                           QStringLiteral("No tracks recorded yet."));
}

void FTLocationHistoryViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) recolor();
}

void FTLocationHistoryViewController::recolor() {
    const ThemeColors& colors = Theme::colorsFor(this);
    for (QLabel* notice : {mapUnavailableLabel_, noTracksLabel_}) {
        QPalette palette = notice->palette();
        palette.setColor(QPalette::Window, colors.secondaryBackground);
        palette.setColor(QPalette::WindowText, colors.label);
        notice->setPalette(palette);
        // A QLabel does not fill its background by default, so without this the Window colour
        // would not be painted.
        notice->setAutoFillBackground(true);
    }
}

}  // namespace tarnwick
