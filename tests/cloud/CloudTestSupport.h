#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "cloud/CloudServer.h"
#include "tests/cloud/TemporaryPostgres.h"

namespace tarnwick::cloud::testing {

// Which storage a parameterised case runs on.
enum class StorageKind { Sqlite, Postgres };

inline std::string storageName(const ::testing::TestParamInfo<StorageKind>& info) {
    return info.param == StorageKind::Sqlite ? "Sqlite" : "Postgres";
}

// A scratch directory removed with the object.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        char pattern[] = "/tmp/tarnwick-cloud-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// A database URL for the kind: a new SQLite file in `scratch`, or a new database in the
// shared throwaway cluster. Empty when PostgreSQL is unavailable (the case then skips).
inline std::string freshDatabaseUrl(StorageKind kind, const ScratchDirectory& scratch) {
    if (kind == StorageKind::Sqlite) return "sqlite:" + scratch.path() + "/cloud.db";
    return TemporaryPostgres::shared().freshDatabaseUrl();
}

#define SKIP_WITHOUT_POSTGRES(kind)                                           \
    if ((kind) == ::tarnwick::cloud::testing::StorageKind::Postgres &&        \
        !::tarnwick::cloud::testing::TemporaryPostgres::shared().available()) \
    GTEST_SKIP() << "PostgreSQL cases skipped: "                              \
                 << ::tarnwick::cloud::testing::TemporaryPostgres::shared().unavailableReason()

// A clock the test moves; starts at the real time so provider tokens made with it are fresh.
class ManualClock {
  public:
    ManualClock() : now_(systemClock()()) {}
    Clock clock() {
        return [this] { return now_.load(); };
    }
    int64_t now() const { return now_; }
    void advance(int64_t seconds) { now_ += seconds; }

  private:
    std::atomic<int64_t> now_;
};

// The server in this process on a free loopback port, serving from its own thread.
class InProcessServer {
  public:
    InProcessServer(CloudConfig config, std::shared_ptr<HttpFetcher> fetcher, Clock clock) {
        config.listenHost = "127.0.0.1";
        config.port = 0;
        auto storage = openStorage(config.database, config.databaseConnections);
        if (!storage) throw std::runtime_error(storage.error().message);
        server_ = std::make_unique<CloudServer>(config, std::move(storage.value()),
                                                std::move(fetcher), std::move(clock));
        if (auto bound = server_->bind(); !bound) throw std::runtime_error(bound.error().message);
        thread_ = std::thread([this] { server_->run(); });
    }
    ~InProcessServer() {
        server_->stop();
        thread_.join();
    }
    int port() const { return server_->port(); }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port());
        c.set_keep_alive(false);
        c.set_url_encode(false);  // paths go out exactly as the test spells them
        return c;
    }

  private:
    std::unique_ptr<CloudServer> server_;
    std::thread thread_;
};

inline httplib::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

inline nlohmann::json bodyOf(const httplib::Result& result) {
    return result ? nlohmann::json::parse(result->body, nullptr, false) : nlohmann::json();
}

inline int statusOf(const httplib::Result& result) {
    return result ? result->status : -1;
}

}  // namespace tarnwick::cloud::testing
