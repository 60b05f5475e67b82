#pragma once

#include <QWidget>
#include <memory>

class QLabel;

namespace tarnwick {

class FTLocationService;
class FTTrackMapView;
class MapTileSource;

// The map of the location history: every track the location service recorded, drawn over map
// tiles (see FTTrackMapView), titled "History". A line above the map says when the map is
// unavailable (tiles could not be loaded; the tracks then lie on a plain background with the
// scale bar) and when there is no track yet (the map then shows the whole world). The tracks
// are those of the service when the page is made.
// Thread: the GUI thread.
class FTLocationHistoryViewController final : public QWidget {
    Q_OBJECT
  public:
    // `locationService` may be null (no track); `tileSource` may be null (the map is unavailable).
    FTLocationHistoryViewController(const std::shared_ptr<FTLocationService>& locationService,
                                    std::shared_ptr<MapTileSource> tileSource,
                                    QWidget* parent = nullptr);

    static QString mapUnavailableText();
    static QString noTracksText();

    FTTrackMapView* mapView() const { return mapView_; }
    // Shown while the map is unavailable.
    QLabel* mapUnavailableLabel() const { return mapUnavailableLabel_; }
    // Shown when there is no track.
    QLabel* noTracksLabel() const { return noTracksLabel_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void recolor();

    FTTrackMapView* mapView_;
    QLabel* mapUnavailableLabel_;
    QLabel* noTracksLabel_;
};

}  // namespace tarnwick
