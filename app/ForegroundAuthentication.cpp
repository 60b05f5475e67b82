/*
 * Keeps the authenticated flag and the open-request flag in one State object, which the object and
 * any pending authentication reply both reach; becoming active starts at most one request, and
 * entering the background or the settings change the flag directly.
 */
#include "app/ForegroundAuthentication.h"

#include "core/Localization.h"

namespace tarnwick {

// Held through a shared_ptr so that a reply arriving after this object is destroyed finds its weak
// reference expired and writes nothing.
struct ForegroundAuthentication::State {
    bool authenticated = false;
    bool requestPending = false;
};

ForegroundAuthentication::ForegroundAuthentication(std::shared_ptr<FTUserDefaults> globalUserDefaults,
                                                   std::shared_ptr<DeviceOwnerAuthentication> authentication)
    : globalUserDefaults_(std::move(globalUserDefaults)),
      authentication_(std::move(authentication)),
      state_(std::make_shared<State>()) {}

ForegroundAuthentication::~ForegroundAuthentication() = default;

QString ForegroundAuthentication::reason() {
    return localizedString(QStringLiteral("AuthenticationRequiredToModifyTimers"),
                           QStringLiteral("Authentication required to modify the timers."));
}

void ForegroundAuthentication::applicationDidBecomeActive() {
    if (state_->authenticated || state_->requestPending || !authentication_) return;
    if (!globalUserDefaults_->requiresAuthentication() || !authentication_->canEvaluatePolicy()) return;
    state_->requestPending = true;
    // A weak reference only: the reply must not keep the state alive.
    std::weak_ptr<State> weak = state_;
    authentication_->evaluate(reason(), [weak](DeviceOwnerAuthenticationResult result) {
        auto state = weak.lock();
        if (!state) return;
        // Cleared whatever the result, so a failed or cancelled request lets the next activation
        // ask again.
        state->requestPending = false;
        if (result.succeeded()) state->authenticated = true;
    });
}

// Leaves requestPending as it is, so a reply still open can set the flag again after this.
void ForegroundAuthentication::applicationDidEnterBackground() { state_->authenticated = false; }

bool ForegroundAuthentication::authenticatedSinceEnteringForeground() const { return state_->authenticated; }

void ForegroundAuthentication::setAuthenticatedSinceEnteringForeground(bool authenticated) {
    state_->authenticated = authenticated;
}

bool ForegroundAuthentication::isRequestPending() const { return state_->requestPending; }

}  // namespace tarnwick
