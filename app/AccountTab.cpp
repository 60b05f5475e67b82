#include "app/AccountTab.h"

#include <mutex>

#include "account/AuthConfiguration.h"
#include "account/AuthController.h"
#include "app/BackupClientFactory.h"
#include "app/LazyTabPage.h"
#include "app/ShellServices.h"
#include "backup/DatabaseController.h"
#include "platform/linux/DataDirectory.h"
#include "screens/account/AccountSession.h"
#include "screens/account/AccountView.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {

// The sign-in's session token as the backup client reads it: the client asks from its own
// thread, the sign-in changes the token on the main thread, so the bridge keeps a copy under
// a lock, updated from the sign-in's token signal.
class AccountTab::TokenBridge {
  public:
    explicit TokenBridge(AuthController& auth) {
        store(auth.currentToken());
        subscription_ = auth.tokenChanges().subscribe(
            [this](const std::optional<QString>& token) { store(token); });
    }
    std::optional<QString> token() const {
        std::lock_guard lock(mutex_);
        return token_;
    }

  private:
    void store(const std::optional<QString>& token) {
        std::lock_guard lock(mutex_);
        token_ = token;
    }
    mutable std::mutex mutex_;
    std::optional<QString> token_;
    Subscription subscription_;
};

AccountTab::AccountTab(ShellServices& services) : services_(services) {}

AccountTab::~AccountTab() {
    // The controllers answer on the main loop only while they live; the page goes with the
    // window.
    backups_.reset();
}

QWidget* AccountTab::makePage(QWidget* parent) {
    auto* page = new LazyTabPage(
        [this](QWidget* pageParent) -> QWidget* {
            AccountScreenDependencies deps{services_.globalUserDefaults(),
                                           std::make_shared<AuthControllerSession>(
                                               services_.authController()),
                                           [this] { return backups(); }, restoreNotifications_};
            stack_ = AccountView::create(std::move(deps), pageParent);
            return stack_;
        },
        parent);
    page->setObjectName(QStringLiteral("account_tab_page"));
    return page;
}

std::shared_ptr<BackupMainController> AccountTab::backups() {
    if (backups_) return backups_;
    AuthController& auth = services_.authController();
    if (!tokens_) tokens_ = std::make_shared<TokenBridge>(auth);
    const AuthConfiguration configuration =
        AuthConfiguration::fromSettings(*services_.globalUserDefaults());
    backups_ = makeBackupMainController(
        configuration.serviceAddress, configuration.requestTimeoutMilliseconds,
        dataDirectory() + QStringLiteral("/backups-cache.sqlite"),
        [tokens = tokens_] { return tokens->token(); }, services_.mainLoop(), restoreNotifications_);
    return backups_;
}

}  // namespace tarnwick
