#include "app/BackupClientFactory.h"

#include "backup/DatabaseController.h"
#include "backup/QtCloudTransport.h"
#include "backup/SessionTokenSource.h"
#include "backup/SyncedCloudDatabase.h"

namespace tarnwick {

namespace {

class FunctionTokenSource final : public SessionTokenSource {
  public:
    explicit FunctionTokenSource(std::function<std::optional<QString>()> read)
        : read_(std::move(read)) {}
    std::optional<QString> sessionToken() const override { return read_(); }

  private:
    const std::function<std::optional<QString>()> read_;
};

}  // namespace

std::shared_ptr<BackupMainController> makeBackupMainController(
    const QUrl& serviceAddress, int timeoutMilliseconds, const QString& cacheFile,
    std::function<std::optional<QString>()> sessionToken, std::shared_ptr<RunLoop> mainLoop) {
    auto tokens = std::make_shared<FunctionTokenSource>(std::move(sessionToken));
    auto transport =
        std::make_shared<QtCloudTransport>(serviceAddress, tokens, timeoutMilliseconds);
    auto database = std::make_shared<SyncedCloudDatabase>(transport, cacheFile);
    return std::make_shared<BackupMainController>(database, std::move(mainLoop));
}

}  // namespace tarnwick
