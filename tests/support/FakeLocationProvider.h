#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/api/LocationProvider.h"

namespace tarnwick {

// A location provider for tests that records the calls made to it, in order, and delivers the
// fixes and authorization changes a test hands it, keeping the provider contract: deliver()
// drops fixes while updates are off or the status is Denied or Restricted.
// Thread: the test's thread (authorizationStatus() any).
class FakeLocationProvider final : public LocationProvider {
public:
    explicit FakeLocationProvider(LocationAuthorization status = LocationAuthorization::AuthorizedWhenInUse)
        : status_(status) {}

    LocationAuthorization authorizationStatus() const override { return status_.load(); }
    void requestWhenInUseAuthorization() override { calls_.push_back("requestWhenInUseAuthorization"); }
    void startUpdatingLocation() override {
        calls_.push_back("startUpdatingLocation");
        updating_ = true;
    }
    void stopUpdatingLocation() override {
        calls_.push_back("stopUpdatingLocation");
        updating_ = false;
    }
    void setDelegate(std::weak_ptr<LocationProviderDelegate> delegate) override { delegate_ = std::move(delegate); }

    // Changes the status and tells the delegate, as the platform does after a request.
    void changeAuthorization(LocationAuthorization status) {
        status_ = status;
        if (auto delegate = delegate_.lock()) delegate->locationManagerDidChangeAuthorization(*this);
    }
    // Hands `fixes` to the delegate; false when the contract says they would not be delivered.
    bool deliver(const std::vector<LocationFix>& fixes) {
        const auto status = status_.load();
        if (!updating_ || status == LocationAuthorization::Denied || status == LocationAuthorization::Restricted)
            return false;
        auto delegate = delegate_.lock();
        if (!delegate) return false;
        delegate->locationManager(*this, fixes);
        return true;
    }

    bool isUpdating() const { return updating_; }
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

private:
    std::atomic<LocationAuthorization> status_;
    bool updating_ = false;
    std::weak_ptr<LocationProviderDelegate> delegate_;
    std::vector<std::string> calls_;
};

}  // namespace tarnwick
