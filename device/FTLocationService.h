#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "settings/FTUserDefaults.h"
#include "platform/api/LocationProvider.h"
#include "core/Signal.h"

namespace tarnwick {

// Great-circle distance in metres between two fixes: the haversine formula on a sphere of
// radius 6371007.2 m (the platform's distance between coordinates).
double greatCircleDistance(const LocationFix& from, const LocationFix& to);

// Follows the device's location while tracking is requested, records each tracking session as
// a track, and decides when the device has left the area where tracking started.
//
// The reference point of the starting area is the latest fix until one is accurate to 10 m or
// better, or until a fix comes 5 s or more after the first; then it is frozen. A fix farther
// from the reference than max(sum of both accuracies, 200 m) sets hasLeftStartingArea. Fixes
// are added to the current track when they are more than 5 m from its last point; a track keeps
// at most 1001 points (its first, the reference point, always stays), the history at most 11
// tracks. The history lives for the process only.
//
// A fix without an accuracy counts as less accurate than 10 m and adds nothing to the leaving
// distance (which is then at least 200 m).
//
// Thread: the main thread, where the provider's callbacks also arrive. hasLeftStartingArea()
// and hasLeftStartingAreaSignal() may be used from any thread.
class FTLocationService final : public LocationProviderDelegate,
                                public std::enable_shared_from_this<FTLocationService> {
public:
    using Track = std::vector<LocationFix>;
    using DistanceFunction = std::function<double(const LocationFix&, const LocationFix&)>;

    static constexpr double kReferenceAccuracy = 10.0;        // metres
    static constexpr double kReferenceSettlingTime = 5.0;     // seconds after the first fix
    static constexpr double kMinimumRecordingDistance = 5.0;  // metres
    static constexpr double kMinimumLeavingDistance = 200.0;  // metres
    static constexpr size_t kMaximumTrackLength = 1001;       // points, the reference included
    static constexpr size_t kMaximumTrackCount = 11;

    // Creates the service as the delegate of `locationManager`.
    static std::shared_ptr<FTLocationService> init(std::shared_ptr<LocationProvider> locationManager,
                                                   DistanceFunction distance = greatCircleDistance);

    // Starts tracking in a new track unless already started; asks for authorization first when
    // it is not determined yet.
    void tryToStart();
    // Stops tracking, forgets the starting area and sets hasLeftStartingArea back to false.
    void stop();

    bool hasLeftStartingArea() const { return hasLeftStartingArea_.value(); }
    // Every call is delivered to the observers, also one that repeats the current value.
    void setHasLeftStartingArea(bool value) { hasLeftStartingArea_.send(value); }
    // Sends the current value on subscription, then every set.
    Signal<bool> hasLeftStartingAreaSignal() const { return hasLeftStartingArea_.signal(); }

    // Recorded tracks, most recent last.
    const std::vector<Track>& history() const { return history_; }
    bool serviceStarted() const { return serviceStarted_; }
    const std::optional<LocationFix>& realStartingLocation() const { return realStartingLocation_; }
    const std::optional<LocationFix>& adjustedStartingLocation() const { return adjustedStartingLocation_; }
    const std::shared_ptr<LocationProvider>& locationManager() const { return locationManager_; }

    // LocationProviderDelegate
    void locationManager(LocationProvider& manager, const std::vector<LocationFix>& didUpdateLocations) override;
    void locationManagerDidChangeAuthorization(LocationProvider& manager) override;

    // The provider's authorization in the settings object's terms.
    static LocationAuthorizationStatus settingsStatus(LocationAuthorization status);
    // Reads `locationManager`'s authorization in the settings object's terms, for
    // the settings' LocationAuthorizationSource. Holds the provider weakly: a destroyed
    // provider reads as not determined.
    // Thread: any the provider's authorizationStatus() may be read on.
    static std::function<LocationAuthorizationStatus()> authorizationReader(std::weak_ptr<LocationProvider> locationManager);

private:
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Use init(), which also makes the service the provider's delegate.
    FTLocationService(Passkey, std::shared_ptr<LocationProvider> locationManager, DistanceFunction distance);

private:
    void recordAndTest(const LocationFix& reference, const LocationFix& fix);

    std::shared_ptr<LocationProvider> locationManager_;
    DistanceFunction distance_;
    bool serviceStarted_ = false;
    std::optional<LocationFix> realStartingLocation_;
    std::optional<LocationFix> adjustedStartingLocation_;
    BehaviorSubject<bool> hasLeftStartingArea_{false};
    std::vector<Track> history_;
};

}  // namespace tarnwick
