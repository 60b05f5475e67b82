#pragma once

#include <memory>
#include <string>

#include "cloud/CloudStorage.h"

namespace tarnwick::cloud {

// The embedded storage: one SQLite file in WAL mode with synchronous=FULL, so a committed
// write survives a crash of the process or the machine. One connection behind a mutex; other
// processes may open the same file (they wait up to 5 s for its write lock).
Result<std::unique_ptr<CloudStorage>> openSqliteStorage(const std::string& path);

}  // namespace tarnwick::cloud
