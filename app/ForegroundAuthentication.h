#pragma once

#include <QString>

#include <memory>

#include "platform/api/DeviceOwnerAuthentication.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {

// Authentication on becoming active, and the process flag "authenticated since entering the
// foreground". When the application becomes active, the flag is clear, `requiresAuthentication`
// is on and the policy can be evaluated, the device owner is asked once with the reason
// "Authentication required to modify the timers."; success sets the flag, anything else leaves
// it clear so that the next becoming active asks again. While a request is open, becoming
// active again does not ask a second time. Entering the background clears the flag; the app
// settings set it when the owner authenticates there. A policy that cannot be evaluated skips
// the step silently.
// Thread: the main thread (the authentication replies there too).
class ForegroundAuthentication {
public:
    // `authentication` may be null: the step never asks.
    ForegroundAuthentication(std::shared_ptr<FTUserDefaults> globalUserDefaults,
                             std::shared_ptr<DeviceOwnerAuthentication> authentication);
    ~ForegroundAuthentication();

    void applicationDidBecomeActive();
    void applicationDidEnterBackground();

    bool authenticatedSinceEnteringForeground() const;
    void setAuthenticatedSinceEnteringForeground(bool authenticated);
    // Whether a request is open (the application's `authenticationContext`).
    bool isRequestPending() const;

    // "Authentication required to modify the timers." in the interface language.
    static QString reason();

private:
    struct State;
    std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    std::shared_ptr<DeviceOwnerAuthentication> authentication_;
    std::shared_ptr<State> state_;  // shared with the reply of an open request
};

}  // namespace tarnwick
