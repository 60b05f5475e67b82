#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "account/AuthUser.h"
#include "backup/BackupModel.h"
#include "core/Signal.h"
#include "screens/table/FTTableViewController.h"



namespace tarnwick {

class DatabaseController;
class FTTableViewCell;
class FTUserDefaults;

// "%1$@ advanced timers, %2$@ timer chains" filled with the backup's counts.
QString backupSubtitle(const BackupModel& backup);

// The "Manage Backups" screen of the signed-in user: the upload button (a busy indicator while
// an upload runs), the uploaded backups newest first, and the recently deleted ones while
// there are any. A tap on a backup asks to restore it; its context menu restores or deletes;
// the Delete key deletes the focused one; a tap on a recently deleted backup uploads it again.
// A restore posts the two restore notifications on `notifications` around it. No outcome of
// the service is reported: the lists show what the controller holds.
//
// Rows are named for tests: "upload_backup", "upload_progress", "backups_loading",
// "no_backups", "backup_<uuid>", "deleted_<uuid>"; the restore sheet is "restore_sheet" with
// the buttons "restore_confirm" and "restore_cancel"; the context menu "backup_menu" with the
// actions "backup_menu_restore" and "backup_menu_delete".
// Thread: the GUI thread.
class BackupView final : public FTTableViewController {
    Q_OBJECT
  public:
    BackupView(std::shared_ptr<DatabaseController> controller, AuthUser user,
               std::shared_ptr<FTUserDefaults> globalUserDefaults, Subject<QString> notifications,
               QWidget* parent = nullptr);
    ~BackupView() override;

    bool isUploadingBackup() const { return uploadingBackup_; }
    const std::optional<BackupModel>& attemptingToRestoreBackup() const {
        return attemptingToRestoreBackup_;
    }
    QMessageBox* restoreSheet() const { return restoreSheet_; }

    // The actions of the rows and the sheet.
    void uploadNewBackup();
    void askToRestore(const BackupModel& backup);
    void cancelRestore();
    void confirmRestore();

    void reloadData() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FTTableViewCell* backupCell(const BackupModel& backup, bool recentlyDeleted);
    void showContextMenu(const BackupModel& backup, FTTableViewCell* cell, const QPoint& at);

    const std::shared_ptr<DatabaseController> controller_;
    const AuthUser user_;
    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    const Subject<QString> notifications_;
    bool uploadingBackup_ = false;
    std::optional<BackupModel> attemptingToRestoreBackup_;
    QPointer<QMessageBox> restoreSheet_;
    SubscriptionBag subscriptions_;
    // Tells the completions of requests still running that this screen is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnwick
