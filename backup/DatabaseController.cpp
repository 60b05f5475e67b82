/*
 * Implements the per-user backup controller and the controller that hands it out. Every database
 * completion captures the function from onMain(), which posts the result to the main loop holding
 * only a weak reference. State in the three BehaviorSubjects therefore changes only on the main
 * loop, and an answer arriving after the controller is destroyed is dropped. Construction turns
 * persistence on and goes online, and destruction goes offline. BackupMainController releases its
 * old controller before creating a new one so those calls keep their order.
 */
#include "backup/DatabaseController.h"

#include <algorithm>

namespace tarnwick {

// The constructor is private and the object is always owned by a shared_ptr. onMain() depends on
// this, because weak_from_this only works for shared_ptr-owned objects.
std::shared_ptr<DatabaseController> DatabaseController::create(BackupUser user, std::shared_ptr<CloudDatabase> db,
                                                               std::shared_ptr<RunLoop> mainLoop) {
    return std::shared_ptr<DatabaseController>(
        new DatabaseController(std::move(user), std::move(db), std::move(mainLoop)));
}

DatabaseController::DatabaseController(BackupUser user, std::shared_ptr<CloudDatabase> db,
                                       std::shared_ptr<RunLoop> mainLoop)
    : user_(std::move(user)), db_(std::move(db)), mainLoop_(std::move(mainLoop)) {
    // This runs before this controller makes any request, since persistence only takes effect
    // before the first request.
    if (!db_->isPersistenceEnabled()) db_->setPersistenceEnabled(true);
    db_->goOnline();
}

DatabaseController::~DatabaseController() {
    db_->goOffline();
}

QString DatabaseController::backupsPath() const {
    return QStringLiteral("users/%1/backups").arg(user_.uid);
}

std::function<void(std::function<void(DatabaseController&)>)> DatabaseController::onMain() {
    // Captures no strong reference: the controller is never kept alive, or destroyed, by the
    // database's thread.
    return [weak = weak_from_this(), loop = mainLoop_](std::function<void(DatabaseController&)> effect) {
        loop->post([weak, effect = std::move(effect)] {
            if (auto self = weak.lock()) effect(*self);
        });
    };
}

std::vector<BackupModel> DatabaseController::backupsNewestFirst() const {
    std::vector<BackupModel> backups;
    for (const auto& [uuid, backup] : cachedBackups_.value()) backups.push_back(backup);
    // The map is ordered by uuid, and the stable sort keeps that order among backups with equal
    // dates.
    std::stable_sort(backups.begin(), backups.end(),
                     [](const BackupModel& a, const BackupModel& b) { return a.createdDate > b.createdDate; });
    return backups;
}

void DatabaseController::loadBackups() {
    // The flag is cleared only when the answer reaches the main loop, so overlapping reads are
    // skipped, not queued.
    if (isLoading_.value()) return;
    isLoading_.send(true);
    db_->getValue(backupsPath(), [onMain = onMain()](std::optional<QVariant> value) {
        // Read on the database's thread; only the result crosses to the main loop.
        BackupsByUUID backups;
        // A missing or non-map answer yields an empty map, which still replaces whatever was
        // cached.
        if (value && value->metaType().id() == QMetaType::QVariantMap) {
            const QVariantMap records = value->toMap();
            for (const QVariant& record : records) {
                if (record.metaType().id() != QMetaType::QVariantMap) continue;
                // Non-map and unreadable records are skipped. The cache is keyed by each record's
                // own uuid field rather than by its node key, and a later duplicate overwrites an
                // earlier one.
                if (auto backup = BackupModel::fromDatabaseRecord(record.toMap()))
                    backups.insert_or_assign(backup->uuid, *backup);
            }
        }
        onMain([backups = std::move(backups)](DatabaseController& controller) {
            controller.isLoading_.send(false);
            controller.cachedBackups_.send(backups);
        });
    });
}

void DatabaseController::upload(const BackupModel& backup, Completion completion) {
    // With kMaximumBackupCount = 10 this refuses at a size above 9. Only the cached count is
    // checked.
    if (cachedBackups_.value().size() > size_t(kMaximumBackupCount - 1)) {
        if (completion) completion(false);
        return;
    }
    // updateChildren writes only the record's six children and leaves any other children of the
    // node.
    db_->updateChildren(backupsPath() + QLatin1Char('/') + backup.uuid, backup.databaseRecord(),
                        [onMain = onMain(), backup, completion](std::optional<QString> error) {
                            onMain([backup, completion, failed = error.has_value()](DatabaseController& controller) {
                                // The cache changes only on success. insert_or_assign makes a
                                // re-upload under the same uuid replace the cached entry.
                                if (!failed) {
                                    auto backups = controller.cachedBackups_.value();
                                    backups.insert_or_assign(backup.uuid, backup);
                                    controller.cachedBackups_.send(backups);
                                }
                                if (completion) completion(!failed);
                            });
                        });
}

void DatabaseController::deleteBackup(const QString& uuid, Completion completion) {
    // The cache and recentlyDeleted change before the request is made. A failed removal only
    // reports false and does not put the backup back.
    auto backups = cachedBackups_.value();
    if (auto found = backups.find(uuid); found != backups.end()) {
        auto deleted = recentlyDeleted_.value();
        deleted.insert(deleted.begin(), found->second);
        backups.erase(found);
        recentlyDeleted_.send(deleted);
        cachedBackups_.send(backups);
    }
    db_->removeValue(backupsPath() + QLatin1Char('/') + uuid, [onMain = onMain(), completion](std::optional<QString> error) {
        onMain([completion, ok = !error](DatabaseController&) {
            if (completion) completion(ok);
        });
    });
}

void DatabaseController::removeFromRecentlyDeleted(const QString& uuid) {
    auto deleted = recentlyDeleted_.value();
    // Every entry with that uuid is removed.
    std::erase_if(deleted, [&](const BackupModel& backup) { return backup.uuid == uuid; });
    recentlyDeleted_.send(deleted);
}

void DatabaseController::undelete(const QString& uuid, Completion completion) {
    const auto deleted = recentlyDeleted_.value();
    const auto found = std::find_if(deleted.begin(), deleted.end(),
                                    [&](const BackupModel& backup) { return backup.uuid == uuid; });
    if (found == deleted.end()) {
        if (completion) completion(false);
        return;
    }
    // The weak reference keeps a pending upload from holding the controller alive. upload's
    // completion already runs on the main loop, so removeFromRecentlyDeleted runs there too. An
    // upload refused at the limit reports false and leaves the entry in place.
    std::weak_ptr<DatabaseController> weak = weak_from_this();
    upload(*found, [weak, uuid, completion](bool success) {
        if (auto self = weak.lock(); self && success) self->removeFromRecentlyDeleted(uuid);
        if (completion) completion(success);
    });
}

void DatabaseController::deleteAll(Completion completion) {
    // Neither cachedBackups nor recentlyDeleted is changed here.
    db_->removeValue(backupsPath(), [onMain = onMain(), completion](std::optional<QString> error) {
        onMain([completion, ok = !error](DatabaseController&) {
            if (completion) completion(ok);
        });
    });
}

BackupMainController::BackupMainController(std::shared_ptr<CloudDatabase> db, std::shared_ptr<RunLoop> mainLoop,
                                           Subject<QString> restoreNotifications)
    : db_(std::move(db)), mainLoop_(std::move(mainLoop)), restoreNotifications_(std::move(restoreNotifications)) {}

std::shared_ptr<DatabaseController> BackupMainController::databaseControllerForUser(const BackupUser& user) {
    // Only the uid is compared, so two users with the same uid, including an empty one, share a
    // controller.
    if (databaseController_ && databaseController_->user().uid == user.uid) return databaseController_;
    // The old controller goes first, so its "offline" comes before the new one's "online".
    databaseController_.reset();
    databaseController_ = DatabaseController::create(user, db_, mainLoop_);
    return databaseController_;
}

}  // namespace tarnwick
