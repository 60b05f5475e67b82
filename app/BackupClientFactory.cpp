/*
 * Builds the backup client in three layers: a Qt network transport to the service, a synced
 * database over that transport and the cache file, then the main controller over the database,
 * main loop and restore subject.
 */
#include "app/BackupClientFactory.h"

#include "backup/DatabaseController.h"
#include "backup/QtCloudTransport.h"
#include "backup/SyncedCloudDatabase.h"

namespace tarnwick {

std::shared_ptr<BackupMainController> makeBackupMainController(
    const QUrl& serviceAddress, int timeoutMilliseconds, const QString& cacheFile,
    std::function<std::optional<QString>()> sessionToken, std::shared_ptr<RunLoop> mainLoop,
    Subject<QString> restoreNotifications) {
    // The token source is moved into the transport, so the factory keeps no copy of it.
    auto transport =
        std::make_shared<QtCloudTransport>(serviceAddress, std::move(sessionToken), timeoutMilliseconds);
    auto database = std::make_shared<SyncedCloudDatabase>(transport, cacheFile);
    return std::make_shared<BackupMainController>(database, std::move(mainLoop),
                                                  std::move(restoreNotifications));
}

}  // namespace tarnwick
