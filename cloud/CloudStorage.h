#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/Result.h"
#include "cloud/Tree.h"

namespace tarnwick::cloud {

// One sign-in method of a user: the provider's identifier ("apple.com"), the user's subject
// at that provider, and what the provider told about the user.
struct ProviderEntry {
    std::string providerId;
    std::string subject;
    std::string displayName;
    std::string email;
};

struct UserRecord {
    std::string uid;
    bool anonymous = false;
    std::string displayName;
    std::vector<ProviderEntry> providers;
};

// The durable state of the service: the data tree and the accounts. Every call that returns
// success has reached stable storage (a committed, synced transaction) before it returns.
// Tokens and codes arrive here only as SHA-256 hashes. Times are seconds since 1970 UTC.
// Thread: implementations are safe for concurrent use from the server's worker threads.
class CloudStorage {
  public:
    virtual ~CloudStorage() = default;

    // The leaves at `path` and below it, in path order.
    virtual Result<std::vector<Leaf>> readSubtree(const std::string& path) = 0;
    // Applies the batch in one transaction.
    virtual Status apply(const WriteBatch& batch) = 0;

    virtual Status insertUser(const UserRecord& user) = 0;
    virtual Result<std::optional<UserRecord>> findUser(const std::string& uid) = 0;
    virtual Result<std::optional<std::string>> findUidByProvider(const std::string& providerId,
                                                                 const std::string& subject) = 0;
    // Adds the entry and makes the user non-anonymous; 409 when the entry belongs to someone.
    virtual Status addProvider(const std::string& uid, const ProviderEntry& entry) = 0;
    // Removes the user, its provider entries, its sessions and all under users/<uid>.
    virtual Status deleteUser(const std::string& uid) = 0;

    virtual Status insertSession(const std::string& tokenHash, const std::string& uid,
                                 int64_t expiresAt) = 0;
    // The uid of an unexpired session, or nothing.
    virtual Result<std::optional<std::string>> sessionUid(const std::string& tokenHash,
                                                          int64_t now) = 0;
    virtual Status deleteSession(const std::string& tokenHash) = 0;

    virtual Status insertOneTimeCode(const std::string& codeHash, const std::string& payload,
                                     int64_t expiresAt) = 0;
    // The payload of an unexpired code, removed in the same step so it works only once.
    virtual Result<std::optional<std::string>> takeOneTimeCode(const std::string& codeHash,
                                                               int64_t now) = 0;
};

// Opens the storage named by a database URL: "sqlite:PATH" or "postgresql://…" (any libpq
// connection URI). Creates or migrates the schema before returning. `connections` bounds the
// PostgreSQL connections one process holds.
Result<std::unique_ptr<CloudStorage>> openStorage(const std::string& url, int connections);

}  // namespace tarnwick::cloud
