#pragma once

#include <memory>
#include <string>

namespace tarnwick::cloud::testing {

// A throwaway PostgreSQL cluster in a directory of its own, reached over a private Unix socket
// (no port to clash with). initdb refuses root, so as root the cluster runs as the "postgres"
// user (or "nobody") through runuser. Where that cannot be set up, `available()` is false and
// `unavailableReason()` says why, and the PostgreSQL cases skip with that message.
// Thread: create and use from one thread.
class TemporaryPostgres {
  public:
    // The cluster of this test program: the one the test command started for all test
    // processes when it runs, else one of its own (fsync off: tests kill servers, never it).
    static TemporaryPostgres& shared();
    // Starts a cluster in `directory` (made afresh), or in a new directory under /tmp when
    // empty. `durable`: fsync on, for measurements that compare with SQLite's synced commits.
    explicit TemporaryPostgres(bool durable, const std::string& directory = "");
    // The cluster already running in `directory`, or nothing.
    static std::unique_ptr<TemporaryPostgres> attach(const std::string& directory);
    // Stops the cluster and removes its directory unless `keepRunning()` was called.
    ~TemporaryPostgres();

    bool available() const { return !url_.empty(); }
    const std::string& unavailableReason() const { return reason_; }
    // A libpq URL of a new, empty database in the cluster (names unique across processes).
    std::string freshDatabaseUrl();
    // Leaves the cluster running after this object (for a cluster shared by processes).
    void keepRunning() { owned_ = false; }
    void stop();

  private:
    TemporaryPostgres() = default;
    void findRunner();
    std::string runAs(const std::string& command) const { return runner_ + command; }

    std::string bin_;
    std::string dir_;
    std::string runner_;  // "runuser -u postgres -- " as root, else empty
    std::string url_;
    std::string reason_;
    bool owned_ = true;
    int databases_ = 0;
};

}  // namespace tarnwick::cloud::testing
