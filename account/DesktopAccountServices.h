#pragma once

#include <memory>

#include "account/AuthController.h"
#include "account/BrowserOpener.h"
#include "account/KeychainSecretStore.h"
#include "account/SecureRandom.h"

namespace tarnwick {

class FTUserDefaults;
class RunLoop;

// The account's desktop services: the secret store (Qt Keychain), the default browser, the
// kernel's random source, and the process's one AuthController over them, configured from the
// global settings. The controller is made on first use (so a run that never opens the account
// never asks the secret store) and takes over the kept session then.
// Thread: the main thread.
class DesktopAccountServices {
  public:
    DesktopAccountServices(RunLoop& runLoop, std::shared_ptr<FTUserDefaults> globalUserDefaults);
    ~DesktopAccountServices();

    AuthController& authController();

  private:
    RunLoop& runLoop_;
    std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    std::unique_ptr<KeychainSecretStore> secretStore_;
    DesktopBrowserOpener browser_;
    SystemSecureRandom random_;
    std::unique_ptr<AuthController> controller_;
};

}  // namespace tarnwick
