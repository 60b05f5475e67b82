#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/api/LocationProvider.h"

class QGeoPositionInfo;
class QGeoPositionInfoSource;

namespace tarnwick {

// Location fixes from Qt Positioning: GeoClue2 on desktops, or a named source such as "nmea"
// replaying a log file.
//
// Authorization as the platform reports it: Denied when there is no source or the source
// offers no positioning method (no GeoClue2 service, or location turned off in the desktop's
// privacy settings); otherwise NotDetermined until the source either delivers its first fix
// (AuthorizedWhenInUse) or refuses access (Denied). A source that fails for good counts as
// denied too. Each of these is written to the log once.
//
// A fix the source repeats from its cache when it starts (not newer than its last known
// position before the start) is not delivered: it may be days old and far away.
//
// Thread: the thread that created it (the main thread); authorizationStatus() any thread.
class QtPositioningLocationProvider final : public QObject, public LocationProvider {
public:
    // The desktop's default source. `desktopId` names the application to GeoClue2 (the name of
    // its .desktop file without the suffix). Never null.
    static std::shared_ptr<QtPositioningLocationProvider> createDefault(const QString& desktopId);
    // The source `sourceName` with the given plugin parameters, e.g. "nmea" with
    // {"nmea.source": "/path/log.nmea"}; a source that cannot be created leaves a provider
    // without a source (Denied). An NMEA source gets a user equivalent range error of
    // kNmeaUserEquivalentRangeError, so that its fixes carry an accuracy from their dilution
    // of precision. Never null.
    static std::shared_ptr<QtPositioningLocationProvider> createNamed(const QString& sourceName,
                                                                      const QVariantMap& parameters);

    // Metres; a typical figure for a consumer GPS receiver.
    static constexpr double kNmeaUserEquivalentRangeError = 5.0;

    // Takes `source` (null: no positioning on this machine) and makes it a child.
    explicit QtPositioningLocationProvider(QGeoPositionInfoSource* source);
    ~QtPositioningLocationProvider() override;

    LocationAuthorization authorizationStatus() const override { return status_.load(); }
    void requestWhenInUseAuthorization() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;
    void setDelegate(std::weak_ptr<LocationProviderDelegate> delegate) override { delegate_ = std::move(delegate); }

    // The fix a position update stands for; none for an invalid update.
    static std::optional<LocationFix> fixFromPositionInfo(const QGeoPositionInfo& info);

private:
    void handlePosition(const QGeoPositionInfo& info);
    void handleError(int error);
    void becomeUnavailable(const QString& logLine);
    void runSource();
    void haltSource();
    void changeStatus(LocationAuthorization status);

    QGeoPositionInfoSource* source_ = nullptr;  // child
    std::atomic<LocationAuthorization> status_{LocationAuthorization::NotDetermined};
    std::weak_ptr<LocationProviderDelegate> delegate_;
    bool updating_ = false;    // between startUpdatingLocation and stopUpdatingLocation
    bool requesting_ = false;  // running the source to learn the authorization
    bool sourceRunning_ = false;
    // Fixes taken at or before this moment (seconds since 2001) are the source's cache.
    std::optional<double> staleUpTo_;
};

}  // namespace tarnwick
