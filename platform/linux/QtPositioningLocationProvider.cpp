/*
 * Turns a Qt position source into the provider's authorization status and its stream of fixes. The
 * constructor settles at once the case where there is no usable source. Otherwise
 * requestWhenInUseAuthorization or startUpdatingLocation runs the source, and the first fresh fix
 * in handlePosition turns NotDetermined into AuthorizedWhenInUse, while a lasting failure in
 * handleError turns it into Denied. runSource and haltSource keep sourceRunning_ in step with the
 * source, and each status change goes through changeStatus.
 */
#include "platform/linux/QtPositioningLocationProvider.h"

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <cmath>

#include "core/Clock.h"
#include "core/Log.h"

namespace tarnwick {

namespace {

// NoError, and any value outside the enum, falls through to the return after the switch.
const char* errorName(QGeoPositionInfoSource::Error error) {
    switch (error) {
        case QGeoPositionInfoSource::AccessError: return "access denied";
        case QGeoPositionInfoSource::ClosedError: return "the source closed";
        case QGeoPositionInfoSource::UnknownSourceError: return "unknown source error";
        case QGeoPositionInfoSource::UpdateTimeoutError: return "update timeout";
        case QGeoPositionInfoSource::NoError: break;
    }
    return "no error";
}

}  // namespace

std::shared_ptr<QtPositioningLocationProvider> QtPositioningLocationProvider::createDefault(const QString& desktopId) {
    QVariantMap parameters;
    // An empty desktopId passes no parameters at all rather than an empty one.
    if (!desktopId.isEmpty()) parameters.insert(QStringLiteral("desktopId"), desktopId);
    return std::make_shared<QtPositioningLocationProvider>(QGeoPositionInfoSource::createDefaultSource(parameters, nullptr));
}

std::shared_ptr<QtPositioningLocationProvider> QtPositioningLocationProvider::createNamed(const QString& sourceName,
                                                                                         const QVariantMap& parameters) {
    QGeoPositionInfoSource* source = QGeoPositionInfoSource::createSource(sourceName, parameters, nullptr);
    // NaN means no range error is set yet; a value already given is kept.
    if (auto* nmea = qobject_cast<QNmeaPositionInfoSource*>(source);
        nmea && std::isnan(nmea->userEquivalentRangeError()))
        nmea->setUserEquivalentRangeError(kNmeaUserEquivalentRangeError);
    return std::make_shared<QtPositioningLocationProvider>(source);
}

QtPositioningLocationProvider::QtPositioningLocationProvider(QGeoPositionInfoSource* source) : source_(source) {
    // These early returns come before any signal is connected, and no delegate can be set yet, so
    // only the log and authorizationStatus() show the Denied.
    if (!source_) {
        becomeUnavailable(QStringLiteral("Location service unavailable: no positioning source"));
        return;
    }
    source_->setParent(this);
    // GeoClue2 answers this from its service: no service, or location turned off, is none.
    if (source_->supportedPositioningMethods() == QGeoPositionInfoSource::NoPositioningMethods) {
        becomeUnavailable(QStringLiteral("Location service unavailable: %1 offers no positioning method")
                              .arg(source_->sourceName()));
        return;
    }
    connect(source_, &QGeoPositionInfoSource::positionUpdated, this, &QtPositioningLocationProvider::handlePosition);
    connect(source_, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) { handleError(int(error)); });
}

QtPositioningLocationProvider::~QtPositioningLocationProvider() { haltSource(); }

std::optional<LocationFix> QtPositioningLocationProvider::fixFromPositionInfo(const QGeoPositionInfo& info) {
    if (!info.isValid() || !info.coordinate().isValid()) return std::nullopt;
    LocationFix fix;
    fix.latitude = info.coordinate().latitude();
    fix.longitude = info.coordinate().longitude();
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        fix.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    fix.timestamp = Clock::referenceSecondsFromDate(info.timestamp());
    return fix;
}

void QtPositioningLocationProvider::requestWhenInUseAuthorization() {
    // Only a first request on a source does anything; requesting_ keeps the source running through
    // a stopUpdatingLocation until the first fix or error settles the status.
    if (status_ != LocationAuthorization::NotDetermined || !source_) return;
    requesting_ = true;
    runSource();
}

void QtPositioningLocationProvider::startUpdatingLocation() {
    updating_ = true;
    const auto status = status_.load();
    // With NotDetermined the source runs too, so starting updates also asks for authorization.
    if (status == LocationAuthorization::Denied || status == LocationAuthorization::Restricted) return;
    runSource();
}

void QtPositioningLocationProvider::stopUpdatingLocation() {
    updating_ = false;
    // While an authorization request is out the source stays on; handlePosition halts it after the
    // first fix because updating_ is false.
    if (!requesting_) haltSource();
}

void QtPositioningLocationProvider::runSource() {
    if (sourceRunning_ || !source_) return;
    // Read before startUpdates: a last known fix at 700000000 s drops a replayed update stamped
    // 700000000 and passes one at 700000001.
    if (auto fix = fixFromPositionInfo(source_->lastKnownPosition()))
        staleUpTo_ = fix->timestamp;
    else
        staleUpTo_.reset();
    sourceRunning_ = true;
    source_->startUpdates();
}

void QtPositioningLocationProvider::haltSource() {
    if (!sourceRunning_) return;
    // Cleared first, so that position updates still queued are ignored by handlePosition.
    sourceRunning_ = false;
    source_->stopUpdates();
}

void QtPositioningLocationProvider::changeStatus(LocationAuthorization status) {
    // exchange returns the old value, so a repeat such as a second Denied notifies nobody.
    if (status_.exchange(status) == status) return;
    if (auto delegate = delegate_.lock()) delegate->locationManagerDidChangeAuthorization(*this);
}

void QtPositioningLocationProvider::handlePosition(const QGeoPositionInfo& info) {
    if (!sourceRunning_) return;  // queued from before a stop
    const auto fix = fixFromPositionInfo(info);
    if (!fix || (staleUpTo_ && fix->timestamp <= *staleUpTo_)) return;
    if (status_ == LocationAuthorization::NotDetermined) {
        requesting_ = false;
        changeStatus(LocationAuthorization::AuthorizedWhenInUse);  // the delegate may start updates here
    }
    // Checked after changeStatus: a delegate that starts updates in its callback sets updating_,
    // and its runSource returns early because the source already runs, so this fix is still
    // delivered.
    if (!updating_) {
        haltSource();
        return;
    }
    if (auto delegate = delegate_.lock()) delegate->locationManager(*this, {*fix});
}

void QtPositioningLocationProvider::handleError(int error) {
    const auto sourceError = QGeoPositionInfoSource::Error(error);
    switch (sourceError) {
        case QGeoPositionInfoSource::AccessError:
        case QGeoPositionInfoSource::ClosedError:
        case QGeoPositionInfoSource::UnknownSourceError:
            // Already Denied: the first failure was logged and reported, so later ones are
            // dropped.
            if (status_ == LocationAuthorization::Denied) return;
            becomeUnavailable(QStringLiteral("Location service unavailable: %1 reports %2")
                                  .arg(source_->sourceName(), QString::fromLatin1(errorName(sourceError))));
            return;
        case QGeoPositionInfoSource::UpdateTimeoutError:
        case QGeoPositionInfoSource::NoError:
            return;  // fixes that do not come never set anything
    }
}

void QtPositioningLocationProvider::becomeUnavailable(const QString& line) {
    logLine(line);
    requesting_ = false;
    haltSource();
    changeStatus(LocationAuthorization::Denied);
}

}  // namespace tarnwick
