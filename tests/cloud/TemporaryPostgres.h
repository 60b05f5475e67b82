#pragma once

#include <memory>
#include <string>

namespace tarnwick::cloud::testing {

// A throwaway PostgreSQL cluster in a temporary directory, reached over a private Unix socket
// (no port to clash with). initdb refuses root, so as root the cluster runs as the "postgres"
// user (or "nobody") through runuser. Where that cannot be set up, `available()` is false and
// `unavailableReason()` says why, and the PostgreSQL cases skip with that message.
// Thread: create and use from the test thread; one cluster serves a whole test program.
class TemporaryPostgres {
public:
    // The cluster the tests share: fsync off, since they kill servers, never the cluster.
    static TemporaryPostgres& shared();
    // `durable`: fsync on, for measurements that compare with SQLite's synced commits.
    // `directory`: where the cluster lives (a temporary directory when empty).
    explicit TemporaryPostgres(bool durable, const std::string& directory = "");
    ~TemporaryPostgres();

    bool available() const { return !url_.empty(); }
    const std::string& unavailableReason() const { return reason_; }
    // A libpq URL of a new, empty database in the cluster.
    std::string freshDatabaseUrl();

private:
    std::string runAs(const std::string& command) const;

    std::string bin_;
    std::string dir_;
    std::string runner_;  // "runuser -u postgres -- " as root, else empty
    std::string url_;
    std::string reason_;
    int databases_ = 0;
};

}  // namespace tarnwick::cloud::testing
