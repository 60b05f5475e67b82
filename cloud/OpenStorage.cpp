/*
 * Chooses the storage backend by the URL's prefix.
 */
#include "cloud/CloudStorage.h"
#include "cloud/PostgresStorage.h"
#include "cloud/SqliteStorage.h"

namespace tarnwick::cloud {

Result<std::unique_ptr<CloudStorage>> openStorage(const std::string& url, int connections) {
    // The seven-character "sqlite:" prefix is dropped, so the rest is the file path; PostgreSQL
    // gets the whole URL.
    if (url.rfind("sqlite:", 0) == 0) return openSqliteStorage(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return openPostgresStorage(url, connections);
    return malformed("the database URL is neither sqlite:PATH nor postgresql://…");
}

}  // namespace tarnwick::cloud
