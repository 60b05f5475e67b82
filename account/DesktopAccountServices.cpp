#include "account/DesktopAccountServices.h"

#include "settings/FTUserDefaults.h"

namespace tarnwick {

DesktopAccountServices::DesktopAccountServices(RunLoop& runLoop,
                                               std::shared_ptr<FTUserDefaults> globalUserDefaults)
    : runLoop_(runLoop), globalUserDefaults_(std::move(globalUserDefaults)) {}

DesktopAccountServices::~DesktopAccountServices() = default;

AuthController& DesktopAccountServices::authController() {
    if (!controller_) {
        secretStore_ = std::make_unique<KeychainSecretStore>(runLoop_);
        controller_ = std::make_unique<AuthController>(AuthController::Dependencies{
            runLoop_, *secretStore_, browser_, random_, [settings = globalUserDefaults_] {
                return AuthConfiguration::fromSettings(*settings);
            }});
        controller_->restoreSession();
    }
    return *controller_;
}

}  // namespace tarnwick
