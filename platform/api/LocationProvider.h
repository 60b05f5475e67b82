#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace tarnwick {

// One position fix as the platform reports it.
struct LocationFix {
    double latitude = 0;   // degrees, WGS 84
    double longitude = 0;  // degrees, WGS 84
    // Radius of uncertainty in metres; NaN when the source gives none.
    double horizontalAccuracy = std::numeric_limits<double>::quiet_NaN();
    // When the fix was taken, in seconds since 2001-01-01 00:00:00 UTC.
    double timestamp = 0;

    bool hasHorizontalAccuracy() const { return std::isfinite(horizontalAccuracy) && horizontalAccuracy >= 0; }
};

// Whether the user lets the application follow the location, as the platform reports it.
// A machine with no positioning source at all reports Denied.
enum class LocationAuthorization { NotDetermined, Restricted, Denied, AuthorizedAlways, AuthorizedWhenInUse };

class LocationProvider;

// Receives what a LocationProvider reports. Thread: the provider's thread (the main thread).
class LocationProviderDelegate {
public:
    virtual ~LocationProviderDelegate() = default;
    // New fixes, oldest first (never empty from a real source, but a receiver must cope).
    virtual void locationManager(LocationProvider& manager, const std::vector<LocationFix>& didUpdateLocations) = 0;
    // The authorization status changed; read it from `manager`.
    virtual void locationManagerDidChangeAuthorization(LocationProvider& manager) = 0;
};

// The platform's source of position fixes, abstract so it can be mocked out for tests.
// Contract: fixes reach the delegate only between startUpdatingLocation() and
// stopUpdatingLocation(), and never while the status is Denied or Restricted; a denied
// provider accepts startUpdatingLocation() and delivers nothing. Starting twice, or stopping
// while stopped, is harmless.
// Thread: every call and callback on the main thread, except authorizationStatus(), which may
// be read from any thread.
class LocationProvider {
public:
    virtual ~LocationProvider() = default;

    virtual LocationAuthorization authorizationStatus() const = 0;
    // Asks the platform to decide the authorization (it may ask the user); the outcome comes
    // through locationManagerDidChangeAuthorization. Nothing happens once it is determined.
    virtual void requestWhenInUseAuthorization() = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
    // Held weakly.
    virtual void setDelegate(std::weak_ptr<LocationProviderDelegate> delegate) = 0;
};

inline bool isLocationAuthorizationDetermined(LocationAuthorization status) {
    return status != LocationAuthorization::NotDetermined;
}

}  // namespace tarnwick
