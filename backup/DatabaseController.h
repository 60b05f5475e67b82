#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "backup/BackupModel.h"
#include "backup/CloudDatabase.h"
#include "core/RunLoop.h"
#include "core/Signal.h"

namespace tarnwick {

// The signed-in user as the backups see it: the authentication service's identifier, the
// <uid> of users/<uid>/backups (empty when the service gave none).
struct BackupUser {
    QString uid;
};

// The most backups a user keeps.
inline constexpr int kMaximumBackupCount = 10;

// One user's backups: mirrors users/<uid>/backups of the cloud database and uploads, deletes
// (with undo) and deletes all. Database answers arrive on the database's thread and are
// moved to `mainLoop`; every change of the three observable values and every completion
// happens there. Creating the controller switches the database's local persistence on (when
// off) and tells it to go online; destroying it tells it to go offline. Errors of the
// database are logged by the database and only reach the caller as a false completion.
// Thread: main (the thread of `mainLoop`) for every call.
class DatabaseController : public std::enable_shared_from_this<DatabaseController> {
public:
    using Completion = std::function<void(bool success)>;
    using BackupsByUUID = std::map<QString, BackupModel>;

    static std::shared_ptr<DatabaseController> create(BackupUser user, std::shared_ptr<CloudDatabase> db,
                                                      std::shared_ptr<RunLoop> mainLoop);
    ~DatabaseController();

    const BackupUser& user() const { return user_; }
    const std::shared_ptr<CloudDatabase>& db() const { return db_; }
    // "users/<uid>/backups".
    QString backupsPath() const;

    // Observable state; each signal sends its current value to a new subscriber.
    BackupsByUUID cachedBackups() const { return cachedBackups_.value(); }
    Signal<BackupsByUUID> cachedBackupsSignal() const { return cachedBackups_.signal(); }
    bool isLoading() const { return isLoading_.value(); }
    Signal<bool> isLoadingSignal() const { return isLoading_.signal(); }
    // Most recently deleted first; in memory only, for undo.
    std::vector<BackupModel> recentlyDeleted() const { return recentlyDeleted_.value(); }
    Signal<std::vector<BackupModel>> recentlyDeletedSignal() const { return recentlyDeleted_.signal(); }
    // The cached backups, newest createdDate first (the order of the backup list).
    std::vector<BackupModel> backupsNewestFirst() const;

    // Reads users/<uid>/backups once and replaces cachedBackups with the readable records;
    // nothing happens while a load runs.
    void loadBackups();
    // Writes the backup's record; refused at once, writing nothing, while 10 or more backups
    // are cached. On success the backup joins cachedBackups.
    void upload(const BackupModel& backup, Completion completion);
    // Moves the backup (when cached) to the front of recentlyDeleted at once, then removes its
    // node; the completion tells whether the database removed it.
    void deleteBackup(const QString& uuid, Completion completion);
    void removeFromRecentlyDeleted(const QString& uuid);
    // Undo of a delete: uploads the recently deleted backup again under its uuid and, when
    // that succeeds, takes it out of recentlyDeleted. False at once when it is not there.
    void undelete(const QString& uuid, Completion completion);
    // Removes users/<uid>/backups with everything in it (the account deletion does this).
    void deleteAll(Completion completion);

private:
    DatabaseController(BackupUser user, std::shared_ptr<CloudDatabase> db, std::shared_ptr<RunLoop> mainLoop);
    // A function, callable from any thread, that runs an effect on the main loop if this
    // controller still lives then.
    std::function<void(std::function<void(DatabaseController&)>)> onMain();

    const BackupUser user_;
    const std::shared_ptr<CloudDatabase> db_;
    const std::shared_ptr<RunLoop> mainLoop_;
    BehaviorSubject<BackupsByUUID> cachedBackups_{{}};
    BehaviorSubject<bool> isLoading_{false};
    BehaviorSubject<std::vector<BackupModel>> recentlyDeleted_{{}};
};

// Hands out the database controller of the signed-in user: the same one while the user's
// uid stays the same, a new one (replacing the old) for another user. The composition root
// makes one per process.
// Thread: main.
class BackupMainController {
public:
    // `restoreNotifications`: where restores are announced; the application passes the subject
    // its restore hook listens to, so that one subject serves the screens and this controller.
    BackupMainController(std::shared_ptr<CloudDatabase> db, std::shared_ptr<RunLoop> mainLoop,
                         Subject<QString> restoreNotifications = {});

    std::shared_ptr<DatabaseController> databaseControllerForUser(const BackupUser& user);
    // The held controller, or null before the first user.
    const std::shared_ptr<DatabaseController>& databaseController() const { return databaseController_; }

    // Where the application hears of restores: kWillRestoreBackupNotification before,
    // kDidRestoreBackupNotification after, on the main thread.
    Signal<QString> restoreNotifications() const { return restoreNotifications_.signal(); }
    // Restores `backup` into `store` between the two notifications (see
    // restoreBackupWithNotifications()).
    bool restoreBackup(const BackupModel& backup, FTUserDefaults& store) const {
        return restoreBackupWithNotifications(backup, store, restoreNotifications_);
    }

private:
    const std::shared_ptr<CloudDatabase> db_;
    const std::shared_ptr<RunLoop> mainLoop_;
    std::shared_ptr<DatabaseController> databaseController_;
    const Subject<QString> restoreNotifications_;
};

}  // namespace tarnwick
