#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "core/Signal.h"
#include "screens/account/BackupView.h"
#include "screens/table/FTTableViewController.h"

class QLineEdit;


namespace tarnwick {

class AccountSession;
class BackupMainController;
class FTUserDefaults;
class NavigationStack;

// What the account screens work with: the global store (backups are made from it and restored
// into it; the service's address and the providers' client identifiers are its settings), the
// sign-in, the process's one BackupMainController, and where the restore notifications go.
struct AccountScreenDependencies {
    std::shared_ptr<FTUserDefaults> globalUserDefaults;
    std::shared_ptr<AccountSession> session;
    // Made on first use: the service's address may be entered on the account screen first.
    std::function<std::shared_ptr<BackupMainController>()> backups;
    Subject<QString> restoreNotifications;
};

// The account screen, in the form the sign-in is in:
// - no service address set (or the user asked to change it): the setup form with the address
//   and the providers' client identifiers, kept in the settings on "Save";
// - signed out: "Sign-In Required" with one button per provider (a provider that cannot be
//   used says why below its name) and the service row that opens the setup form;
// - signed in: Manage Backups, the account with its name and providers (linked, or a button
//   to link), Sign Out, and Delete Account in red behind a warning sheet. When no secret store
//   keeps the session, the account's footer says the user is signed in for this run only.
// It switches whenever the named user or the session's keeping changes.
//
// Rows are named for tests: "setup_address", "setup_google", "setup_apple" (their fields
// "<row>_field"), "setup_save", "service_row", "sign_in_apple", "sign_in_google",
// "manage_backups", "account_name", "linked_apple", "linked_google", "link_apple",
// "link_google", "sign_out", "delete_account", and "signing_in" (a busy row, while the browser
// has a sign-in or link); the sheet is "delete_account_sheet" with
// "delete_account_confirm" and "delete_account_cancel".
// Thread: the GUI thread.
class InternalAccountView final : public FTTableViewController {
    Q_OBJECT
  public:
    explicit InternalAccountView(AccountScreenDependencies deps, QWidget* parent = nullptr);
    ~InternalAccountView() override;

    bool isManageBackupPushed() const { return backupView_ != nullptr; }
    bool deleteAccountWarningShown() const { return deleteAccountSheet_ != nullptr; }
    bool isShowingSetup() const;
    BackupView* backupView() const { return backupView_; }

    void reloadData() override;
    void pageDidAppear() override;

  private:
    QList<FTTableViewSection> setupSections();
    QList<FTTableViewSection> signedOutSections();
    QList<FTTableViewSection> signedInSections();
    void saveSetup();
    void openManageBackups();
    void showDeleteAccountWarning();
    // "signing_in": the busy row shown while the browser has the sign-in.
    FTTableViewCell* makeSigningInCell();

    const AccountScreenDependencies deps_;
    bool editingSetup_ = false;
    QPointer<QLineEdit> addressField_;
    QPointer<QLineEdit> googleField_;
    QPointer<QLineEdit> appleField_;
    QPointer<BackupView> backupView_;
    QPointer<QMessageBox> deleteAccountSheet_;
    SubscriptionBag subscriptions_;
};

// The "Account" tab's content: InternalAccountView in its navigation stack, titled "Account".
class AccountView {
  public:
    static NavigationStack* create(AccountScreenDependencies deps, QWidget* parent = nullptr);
};

}  // namespace tarnwick
