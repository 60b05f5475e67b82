#pragma once

#include <memory>
#include <string>

#include "cloud/CloudStorage.h"

namespace tarnwick::cloud {

// Storage in PostgreSQL, for several stateless server processes over one database. Holds up
// to `connections` libpq connections (one per concurrent request); commits are synchronous,
// so an answered write is on the primary's disk. The schema is created or migrated at open,
// under an advisory lock so processes starting together do not race.
Result<std::unique_ptr<CloudStorage>> openPostgresStorage(const std::string& url, int connections);

}  // namespace tarnwick::cloud
