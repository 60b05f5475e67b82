/*
 * Builds the account services on demand: until authController is first called, only the fields are
 * set up. That first call makes the secret store and picks the browser. It then builds the
 * controller with a function that reads the configuration, and has the controller restore its kept
 * session.
 */
#include "account/DesktopAccountServices.h"

#include "settings/FTUserDefaults.h"

namespace tarnwick {

DesktopAccountServices::DesktopAccountServices(RunLoop& runLoop,
                                               std::shared_ptr<FTUserDefaults> globalUserDefaults,
                                               ProviderStandIns standIns)
    : runLoop_(runLoop),
      globalUserDefaults_(std::move(globalUserDefaults)),
      standIns_(std::move(standIns)) {}

// Members are destroyed in reverse order of declaration, so controller_ goes before the secret
// store, browser and random source it refers to.
DesktopAccountServices::~DesktopAccountServices() = default;

AuthController& DesktopAccountServices::authController() {
    if (!controller_) {
        secretStore_ = std::make_unique<KeychainSecretStore>(runLoop_);
        // A browser in standIns_ wins; otherwise the desktop's default browser, owned by this
        // object, is used.
        BrowserOpener& browser =
            standIns_.browser ? *standIns_.browser : static_cast<BrowserOpener&>(desktopBrowser_);
        controller_ = std::make_unique<AuthController>(AuthController::Dependencies{
            runLoop_, *secretStore_, browser, random_,
            [settings = globalUserDefaults_, standIns = standIns_] {
                AuthConfiguration configuration = AuthConfiguration::fromSettings(*settings);
                if (standIns.googleAuthorizationEndpoint)
                    configuration.googleAuthorizationEndpoint = *standIns.googleAuthorizationEndpoint;
                if (standIns.googleTokenEndpoint)
                    configuration.googleTokenEndpoint = *standIns.googleTokenEndpoint;
                if (standIns.appleAuthorizationEndpoint)
                    configuration.appleAuthorizationEndpoint = *standIns.appleAuthorizationEndpoint;
                return configuration;
            }});
        controller_->restoreSession();
    }
    return *controller_;
}

}  // namespace tarnwick
