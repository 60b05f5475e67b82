#pragma once

#include <QUrl>
#include <memory>
#include <optional>

#include "account/AuthController.h"
#include "account/BrowserOpener.h"
#include "account/KeychainSecretStore.h"
#include "account/SecureRandom.h"

namespace tarnwick {

class FTUserDefaults;
class RunLoop;

// What stands in for the providers in a test of the whole application: the browser their pages
// open in and the addresses of their endpoints. Left empty (the default), the desktop's browser
// and the providers' public endpoints are used; only code that builds the services sets these.
struct ProviderStandIns {
    std::shared_ptr<BrowserOpener> browser;
    std::optional<QUrl> googleAuthorizationEndpoint;
    std::optional<QUrl> googleTokenEndpoint;
    std::optional<QUrl> appleAuthorizationEndpoint;
};

// The account's desktop services: the secret store (Qt Keychain), the default browser, the
// kernel's random source, and the process's one AuthController over them, configured from the
// global settings. The controller is made on first use (so a run that never opens the account
// never asks the secret store) and takes over the kept session then.
// Thread: the main thread.
class DesktopAccountServices {
  public:
    DesktopAccountServices(RunLoop& runLoop, std::shared_ptr<FTUserDefaults> globalUserDefaults,
                           ProviderStandIns standIns = {});
    ~DesktopAccountServices();

    AuthController& authController();

  private:
    RunLoop& runLoop_;
    std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    std::unique_ptr<KeychainSecretStore> secretStore_;
    ProviderStandIns standIns_;
    DesktopBrowserOpener desktopBrowser_;
    SystemSecureRandom random_;
    std::unique_ptr<AuthController> controller_;
};

}  // namespace tarnwick
