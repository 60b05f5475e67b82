/*
 * Shows one signed-in user's backups as a table that reloadData rebuilds from what the
 * DatabaseController holds. The table has an upload row, the uploaded backups newest first, and a
 * recently deleted section while that list is non-empty. The constructor subscribes to the
 * controller's backups, loading and recently-deleted signals, and each one triggers reloadData. A
 * restore goes through a confirmation sheet, with the chosen backup waiting in
 * attemptingToRestoreBackup_, while deletes and undeletes go straight to the controller. An upload
 * keeps uploadingBackup_ set until its completion returns, guarded by a weak pointer to alive_.
 */
#include "screens/account/BackupView.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "backup/DatabaseController.h"
#include "core/Localization.h"
#include "core/TemplateFormat.h"
#include "screens/Theme.h"
#include "screens/account/BusyIndicator.h"
#include "screens/advanced/FTTimerEditors.h"
#include "screens/table/FTTableViewCell.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {

namespace {

QString text(const char* key, const char* english) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(english));
}

// The property the rows of a backup carry: its uuid.
constexpr const char* kBackupUUIDProperty = "backupUUID";

}  // namespace

// With the English template, 3 timers and 2 chains give "3 advanced timers, 2 timer chains".
QString backupSubtitle(const BackupModel& backup) {
    return formatTemplate(
        text("BackupSubtitleTemplate2", "%1$@ advanced timers, %2$@ timer chains"),
        QStringList{QString::number(backup.timerCount), QString::number(backup.chainCount)});
}

BackupView::BackupView(std::shared_ptr<DatabaseController> controller, AuthUser user,
                       std::shared_ptr<FTUserDefaults> globalUserDefaults,
                       Subject<QString> notifications, QWidget* parent)
    : FTTableViewController(Style::InsetGrouped, parent),
      controller_(std::move(controller)),
      user_(std::move(user)),
      globalUserDefaults_(std::move(globalUserDefaults)),
      notifications_(std::move(notifications)) {
    setObjectName(QStringLiteral("backup_view"));
    setWindowTitle(text("BackupManageBackupsTitle", "Manage Backups"));
    // The controller's changes arrive on this thread; each lays the lists out again.
    QPointer<BackupView> self(this);
    // One generic lambda serves all three signals whatever their value type. The value is ignored
    // and everything is laid out again, and the QPointer drops calls that arrive after
    // destruction.
    auto reload = [self](const auto&) {
        if (self) self->reloadData();
    };
    subscriptions_.add(controller_->cachedBackupsSignal().subscribe(reload));
    subscriptions_.add(controller_->isLoadingSignal().subscribe(reload));
    subscriptions_.add(controller_->recentlyDeletedSignal().subscribe(reload));
}

BackupView::~BackupView() {
    *alive_ = false;
}

void BackupView::reloadData() {
    const std::vector<BackupModel> backups = controller_->backupsNewestFirst();
    const std::vector<BackupModel> deleted = controller_->recentlyDeleted();
    // Full means the count has reached the maximum: with a limit of 5, five backups make full true
    // and four do not.
    const bool full = backups.size() > size_t(kMaximumBackupCount - 1);

    FTTableViewSection upload;
    upload.footer = text("BackupContentExplanation",
                         "A backup includes all adavanced timers and all timer chains.");
    // While an upload runs, a busy row replaces the button, so the table offers no second upload.
    // When full, the button stays but is disabled.
    if (uploadingBackup_) {
        auto* progress = new FTTableViewCell(FTTableViewCellStyle::Default);
        progress->setObjectName(QStringLiteral("upload_progress"));
        progress->setAccessoryWidget(new BusyIndicator);
        upload.cells << progress;
    } else {
        auto* button =
            new FTTableViewCell(FTTableViewCellStyle::Default, [this] { uploadNewBackup(); });
        button->setObjectName(QStringLiteral("upload_backup"));
        button->setTitle(text("BackupUploadNewBackup", "Upload New Backup"));
        button->setTint(FTCellTint::Blue);
        button->setEnabled(!full);
        upload.cells << button;
    }

    FTTableViewSection uploaded;
    uploaded.header = text("BackupUploadedBackupsTitle", "Uploaded Backups");
    uploaded.footer =
        full ? text("BackupReachedMaxCount", "You have reached the maximum number of backups.")
             : formatTemplate(text("BackupMaxCountExplanationTemplate",
                                   "You can upload a maximum of %1$@ backups."),
                              QStringList{QString::number(kMaximumBackupCount)});
    // The busy row shows only while loading with nothing cached yet; once backups exist they are
    // listed even during a reload. An empty list that is not loading gets one disabled placeholder
    // row.
    if (backups.empty() && controller_->isLoading()) {
        auto* loading = new FTTableViewCell(FTTableViewCellStyle::Default);
        loading->setObjectName(QStringLiteral("backups_loading"));
        loading->setAccessoryWidget(new BusyIndicator);
        uploaded.cells << loading;
    } else if (backups.empty()) {
        auto* none = new FTTableViewCell(FTTableViewCellStyle::Default);
        none->setObjectName(QStringLiteral("no_backups"));
        none->setTitle(text("BackupNoUploadedBackups", "No Uploaded Backups"));
        none->setEnabled(false);
        uploaded.cells << none;
    }
    for (const BackupModel& backup : backups) uploaded.cells << backupCell(backup, false);

    QList<FTTableViewSection> sections{upload, uploaded};
    // The recently deleted section is appended only when non-empty, so upload and uploaded stay
    // the first and second sections.
    if (!deleted.empty()) {
        FTTableViewSection recently;
        recently.header = text("BackupRecentlyDeletedTitle", "Recently Deleted");
        recently.footer = text("BackupTapToUndoDeletion", "Tap to undelete.");
        for (const BackupModel& backup : deleted) recently.cells << backupCell(backup, true);
        sections << recently;
    }
    setSections(sections);
    // The maximum-count footer turns red once the limit is reached.
    if (full)
        for (QLabel* footer : findChildren<QLabel*>(QStringLiteral("footer_1"))) {
            QPalette palette = footer->palette();
            palette.setColor(QPalette::WindowText, Theme::colorsFor(this).red);
            footer->setPalette(palette);
        }
}

FTTableViewCell* BackupView::backupCell(const BackupModel& backup, bool recentlyDeleted) {
    const QString uuid = backup.uuid;
    auto* cell =
        new FTTableViewCell(FTTableViewCellStyle::Subtitle, [this, backup, recentlyDeleted] {
            if (recentlyDeleted)
                controller_->undelete(backup.uuid, {});
            else
                askToRestore(backup);
        });
    cell->setObjectName((recentlyDeleted ? QStringLiteral("deleted_") : QStringLiteral("backup_")) +
                        uuid);
    // eventFilter reads this property to find which backup a key press is about.
    cell->setProperty(kBackupUUIDProperty, uuid);
    cell->setTitle(backupDateText(backup.createdDate));
    cell->setDetailText(backupSubtitle(backup));
    const QString hint = recentlyDeleted
                             ? text("BackupTapToUndoDeletion", "Tap to undelete.")
                             : text("BackupTapToRestore", "Tap to restore from this backup");
    cell->setToolTip(hint);
    cell->setProperty("accessibilityHint", hint);
    // The context menu and the key filter are attached only to live backups, so Delete or
    // Backspace on a recently deleted row reaches no filter here.
    if (!recentlyDeleted) {
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(cell, &QWidget::customContextMenuRequested, this,
                [this, backup, cell](const QPoint& at) { showContextMenu(backup, cell, at); });
        cell->installEventFilter(this);
    }
    return cell;
}

void BackupView::showContextMenu(const BackupModel& backup, FTTableViewCell* cell,
                                 const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("backup_menu"));
    // A new menu is made on each request and deleted when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* restore = menu->addAction(text("BackupRestoreButtonTitle", "Restore"));
    restore->setObjectName(QStringLiteral("backup_menu_restore"));
    connect(restore, &QAction::triggered, this, [this, backup] { askToRestore(backup); });
    QAction* remove = menu->addAction(text("DeleteButton", "Delete"));
    remove->setObjectName(QStringLiteral("backup_menu_delete"));
    // Only the uuid is captured, since deleting needs nothing else; the empty completion leaves
    // the result to the controller's signals.
    connect(remove, &QAction::triggered, this,
            [this, uuid = backup.uuid] { controller_->deleteBackup(uuid, {}); });
    // The point arrives in the cell's coordinates, so it is mapped to global coordinates for
    // popup.
    menu->popup(cell->mapToGlobal(at));
}

bool BackupView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QString uuid = watched->property(kBackupUUIDProperty).toString();
        // Delete and Backspace both delete, but only for objects carrying a non-empty uuid;
        // returning true stops the key there. Every other event goes to the base class.
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !uuid.isEmpty()) {
            controller_->deleteBackup(uuid, {});
            return true;
        }
    }
    return FTTableViewController::eventFilter(watched, event);
}

void BackupView::uploadNewBackup() {
    if (uploadingBackup_) return;
    std::optional<BackupModel> backup = BackupModel::fromUserDefaults(*globalUserDefaults_);
    // When the settings yield no backup, nothing happens: the flag stays false and no request is
    // sent.
    if (!backup) return;
    uploadingBackup_ = true;
    // The reload comes before the request so the busy row replaces the button at once.
    reloadData();
    std::weak_ptr<bool> alive = alive_;
    // The completion treats success and failure alike. It holds only a weak pointer to alive_,
    // which expires when this view and its alive_ member are destroyed, so a late completion
    // leaves a deleted view alone.
    controller_->upload(*backup, [this, alive](bool) {
        if (alive.expired()) return;
        uploadingBackup_ = false;
        reloadData();
    });
}

void BackupView::askToRestore(const BackupModel& backup) {
    attemptingToRestoreBackup_ = backup;
    if (restoreSheet_) restoreSheet_->close();
    const QString warning =
        text("BackupRestoreWarningMessage",
             "All your existing advanced timers and timer chains will be replaced with the "
             "ones from this backup.");
    QMessageBox* sheet = makeAlert(this, warning, QString());
    sheet->setObjectName(QStringLiteral("restore_sheet"));
    // The warning is the sheet's title: long, so it wraps.
    if (auto* title = sheet->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) title->setWordWrap(true);
    QAbstractButton* restore =
        sheet->addButton(text("BackupRestoreButtonTitle", "Restore"), QMessageBox::DestructiveRole);
    restore->setObjectName(QStringLiteral("restore_confirm"));
    QAbstractButton* cancel = sheet->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("restore_cancel"));
    // The confirm button restores; any other button clicked, here Cancel, clears the pending
    // backup.
    connect(sheet, &QMessageBox::buttonClicked, this, [this, restore](QAbstractButton* clicked) {
        if (clicked == restore)
            confirmRestore();
        else
            cancelRestore();
    });
    // Closing the sheet any other way (Escape) cancels too; a confirmed restore has already
    // taken the pending backup.
    connect(sheet, &QDialog::rejected, this, [this] { attemptingToRestoreBackup_.reset(); });
    restoreSheet_ = sheet;
    sheet->open();
}

void BackupView::cancelRestore() {
    attemptingToRestoreBackup_.reset();
}

void BackupView::confirmRestore() {
    if (!attemptingToRestoreBackup_) return;
    // The backup is copied and the pending slot cleared before restoring, so a second confirm or a
    // later rejected signal finds nothing to act on.
    const BackupModel backup = *attemptingToRestoreBackup_;
    attemptingToRestoreBackup_.reset();
    restoreBackupWithNotifications(backup, *globalUserDefaults_, notifications_);
}

}  // namespace tarnwick
