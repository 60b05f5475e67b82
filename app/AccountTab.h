#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "core/Signal.h"
#include "screens/NavigationStack.h"

namespace tarnwick {

class BackupMainController;
class ShellServices;

// The "Account" tab of the window with what it runs on: the process's AuthController (its
// session also signs the backup client's requests), and the one BackupMainController over
// tarnwick-cloud with its local cache in the data directory, made when backups are first
// opened so that an address entered on the setup form applies. Restores, whether the screens
// or the BackupMainController make them, are announced on the one `restoreNotifications()`.
// Thread: the GUI thread.
class AccountTab {
  public:
    explicit AccountTab(ShellServices& services);
    ~AccountTab();

    // The tab's page (a LazyTabPage), owned by whoever takes it (the tab bar). It makes the
    // account screen the first time the tab is selected, so that a run that never opens the tab
    // never asks the secret store.
    QWidget* makePage(QWidget* parent = nullptr);
    NavigationStack* accountStack() const { return stack_; }
    Signal<QString> restoreNotifications() const { return restoreNotifications_.signal(); }

  private:
    std::shared_ptr<BackupMainController> backups();

    class TokenBridge;
    ShellServices& services_;
    Subject<QString> restoreNotifications_;
    std::shared_ptr<TokenBridge> tokens_;
    std::shared_ptr<BackupMainController> backups_;
    QPointer<NavigationStack> stack_;
};

}  // namespace tarnwick
