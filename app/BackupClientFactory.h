#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "core/Signal.h"

namespace tarnwick {

class BackupMainController;
class RunLoop;

// Builds the process's backup client: tarnwick-cloud at `serviceAddress` through the local
// cache file `cacheFile`, signing requests with what `sessionToken` returns. `sessionToken` is
// called from the database's own thread and must be safe for that. Restores are announced on
// `restoreNotifications`.
std::shared_ptr<BackupMainController> makeBackupMainController(
    const QUrl& serviceAddress, int timeoutMilliseconds, const QString& cacheFile,
    std::function<std::optional<QString>()> sessionToken, std::shared_ptr<RunLoop> mainLoop,
    Subject<QString> restoreNotifications);

}  // namespace tarnwick
