/*
 * Follows the device location during a tracking session and reports when it leaves its starting
 * area. tryToStart opens a new track and then either starts updates or asks for authorization. If
 * a session is running, the authorization callback starts the updates. From each delivered batch
 * only the newest fix is used: it first settles the reference point, and afterwards recordAndTest
 * extends the current track and tests the leaving distance. stop ends updates and forgets the
 * reference, so the next session settles a new one.
 */
#include "device/FTLocationService.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick {

namespace {

constexpr double kEarthRadius = 6371007.2;  // metres

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// An unknown accuracy is no accuracy at all: worse than any threshold, and it widens nothing.
double accuracyOrInfinity(const LocationFix& fix) {
    return fix.hasHorizontalAccuracy() ? fix.horizontalAccuracy : std::numeric_limits<double>::infinity();
}
double accuracyOrZero(const LocationFix& fix) { return fix.hasHorizontalAccuracy() ? fix.horizontalAccuracy : 0.0; }

}  // namespace

double greatCircleDistance(const LocationFix& from, const LocationFix& to) {
    const double lat1 = radians(from.latitude);
    const double lat2 = radians(to.latitude);
    // Sines of the half differences in latitude and longitude; their squares are the haversine
    // terms.
    const double halfDeltaLat = std::sin(radians(to.latitude - from.latitude) / 2);
    const double halfDeltaLon = std::sin(radians(to.longitude - from.longitude) / 2);
    const double y = halfDeltaLat * halfDeltaLat + std::cos(lat1) * std::cos(lat2) * halfDeltaLon * halfDeltaLon;
    // Rounding can push y just above 1, outside asin's domain; clamping keeps the result finite,
    // at most half the sphere's circumference.
    return 2 * std::asin(std::sqrt(std::min(1.0, y))) * kEarthRadius;
}

FTLocationService::FTLocationService(Passkey, std::shared_ptr<LocationProvider> locationManager, DistanceFunction distance)
    : locationManager_(std::move(locationManager)), distance_(distance ? std::move(distance) : greatCircleDistance) {}

std::shared_ptr<FTLocationService> FTLocationService::init(std::shared_ptr<LocationProvider> locationManager,
                                                           DistanceFunction distance) {
    auto service = std::make_shared<FTLocationService>(Passkey(), std::move(locationManager), std::move(distance));
    // Registered after construction because it passes the shared pointer, which does not exist yet
    // inside the constructor.
    service->locationManager_->setDelegate(service);
    return service;
}

std::function<LocationAuthorizationStatus()> FTLocationService::authorizationReader(
    std::weak_ptr<LocationProvider> locationManager) {
    return [weakManager = std::move(locationManager)] {
        auto manager = weakManager.lock();
        return manager ? settingsStatus(manager->authorizationStatus()) : LocationAuthorizationStatus::NotDetermined;
    };
}

LocationAuthorizationStatus FTLocationService::settingsStatus(LocationAuthorization status) {
    switch (status) {
        case LocationAuthorization::NotDetermined: return LocationAuthorizationStatus::NotDetermined;
        case LocationAuthorization::Restricted: return LocationAuthorizationStatus::Restricted;
        case LocationAuthorization::Denied: return LocationAuthorizationStatus::Denied;
        case LocationAuthorization::AuthorizedAlways: return LocationAuthorizationStatus::AuthorizedAlways;
        case LocationAuthorization::AuthorizedWhenInUse: return LocationAuthorizationStatus::AuthorizedWhenInUse;
    }
    // Reached only for a value outside the listed enumerators, which then reads as not determined.
    return LocationAuthorizationStatus::NotDetermined;
}

void FTLocationService::tryToStart() {
    if (serviceStarted_) return;
    serviceStarted_ = true;
    // Dropping the oldest track before adding a new one keeps the history at no more than
    // kMaximumTrackCount, 11 tracks.
    if (history_.size() >= kMaximumTrackCount) history_.erase(history_.begin());
    // The new track starts empty; recordAndTest puts the reference point into it along with the
    // first tested fix.
    history_.emplace_back();
    if (isLocationAuthorizationDetermined(locationManager_->authorizationStatus()))
        locationManager_->startUpdatingLocation();
    else
        locationManager_->requestWhenInUseAuthorization();
}

void FTLocationService::stop() {
    locationManager_->stopUpdatingLocation();
    serviceStarted_ = false;
    realStartingLocation_.reset();
    adjustedStartingLocation_.reset();
    // Cleared only when set, because every set reaches the observers, even one that repeats the
    // value.
    if (hasLeftStartingArea()) setHasLeftStartingArea(false);
}

void FTLocationService::locationManagerDidChangeAuthorization(LocationProvider& manager) {
    // A denied status also starts updates; the provider then delivers nothing.
    if (isLocationAuthorizationDetermined(manager.authorizationStatus()) && serviceStarted_)
        locationManager_->startUpdatingLocation();
}

void FTLocationService::locationManager(LocationProvider&, const std::vector<LocationFix>& didUpdateLocations) {
    if (didUpdateLocations.empty()) return;
    // Only the newest fix of a batch is used; the earlier ones are ignored.
    const LocationFix& fix = didUpdateLocations.back();

    // The first fix of a session becomes both the real start and the first reference.
    if (!realStartingLocation_) {
        realStartingLocation_ = fix;
        adjustedStartingLocation_ = fix;
        return;
    }
    // Example: a first fix at t=0 with 30 m accuracy, then one at t=3 s with 8 m replaces the
    // reference without being tested; the next fix finds 8 m ≤ 10 m and is tested. If the accuracy
    // had stayed at 30 m, any fix at t=5 s or later is tested against the last reference.
    if (accuracyOrInfinity(*adjustedStartingLocation_) > kReferenceAccuracy &&
        fix.timestamp - realStartingLocation_->timestamp < kReferenceSettlingTime) {
        adjustedStartingLocation_ = fix;
        return;
    }
    recordAndTest(*adjustedStartingLocation_, fix);
}

void FTLocationService::recordAndTest(const LocationFix& reference, const LocationFix& fix) {
    if (!history_.empty()) {
        Track& track = history_.back();
        // The reference becomes the track's first point, so each track starts at the frozen
        // reference.
        if (track.empty()) track.push_back(reference);
        if (distance_(track.back(), fix) > kMinimumRecordingDistance) {
            // At 1001 points the oldest point after the reference, at index 1, is dropped, so the
            // reference point stays first.
            if (track.size() >= kMaximumTrackLength) track.erase(track.begin() + 1);
            track.push_back(fix);
        }
    }
    if (!hasLeftStartingArea()) {
        // Example: accuracies of 120 m and 100 m give a 220 m threshold, while 20 m and 10 m give
        // the 200 m floor.
        const double threshold =
            std::max(accuracyOrZero(reference) + accuracyOrZero(fix), kMinimumLeavingDistance);
        // Once set, the flag is not tested again until stop clears it.
        if (distance_(reference, fix) > threshold) setHasLeftStartingArea(true);
    }
}

}  // namespace tarnwick
