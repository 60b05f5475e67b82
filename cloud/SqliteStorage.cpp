/*
 * Keeps the tree's leaves, the users, their linked sign-in providers, sessions and one-time codes
 * behind one SQLite connection, and each public method holds the mutex for its whole run.
 * openSqliteStorage opens the file, sets a busy timeout and calls migrate before handing the
 * object out, so every later call sees the current schema. Writes of several statements (apply,
 * addProvider, deleteUser) run inside BEGIN IMMEDIATE, which takes the file's write lock at the
 * start so other processes cannot interleave, and a failed step rolls the whole transaction back.
 * Subtree reads and deletes match a path plus every path that starts with it and a slash.
 */
#include "cloud/SqliteStorage.h"

#include <sqlite3.h>

#include <mutex>

namespace tarnwick::cloud {

namespace {

// Each step raises the schema by one version; the server runs the missing ones at start.
const char* const kMigrations[] = {
    R"(CREATE TABLE nodes (path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
       CREATE TABLE users (uid TEXT PRIMARY KEY, anonymous INTEGER NOT NULL,
                           display_name TEXT NOT NULL);
       CREATE TABLE providers (provider_id TEXT NOT NULL, subject TEXT NOT NULL,
                               uid TEXT NOT NULL, display_name TEXT NOT NULL, email TEXT NOT NULL,
                               PRIMARY KEY (provider_id, subject));
       CREATE INDEX providers_by_uid ON providers (uid);
       CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,
                              expires_at INTEGER NOT NULL);
       CREATE INDEX sessions_by_uid ON sessions (uid);
       CREATE TABLE one_time_codes (code_hash TEXT PRIMARY KEY, payload TEXT NOT NULL,
                                    expires_at INTEGER NOT NULL);)",
};

// Owns one prepared statement and finalizes it when destroyed; copying is disabled so the handle
// is finalized exactly once. When preparation fails the handle stays null, which valid() reports.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return stmt_ != nullptr; }
    Statement& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the bound string may be a
        // temporary that is gone before step() runs.
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, int64_t number) {
        sqlite3_bind_int64(stmt_, index, number);
        return *this;
    }
    int step() { return sqlite3_step(stmt_); }
    std::string text(int column) const {
        // A NULL column yields an empty string; the length comes from sqlite3_column_bytes, so the
        // text is not cut short at an embedded zero byte.
        const auto* bytes = sqlite3_column_text(stmt_, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   sqlite3_column_bytes(stmt_, column))
                     : std::string();
    }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStorage final : public CloudStorage {
  public:
    explicit SqliteStorage(sqlite3* db) : db_(db) {}
    ~SqliteStorage() override { sqlite3_close(db_); }

    Status migrate() {
        std::lock_guard lock(mutex_);
        // These run before BEGIN because SQLite does not switch the journal mode inside a
        // transaction.
        for (const char* pragma :
             {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
            if (sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) return failure();
        }
        if (!exec("BEGIN IMMEDIATE")) return failure();
        Statement version(db_, "PRAGMA user_version");
        // user_version counts the migration steps already applied; a fresh file reads 0.
        int64_t current = version.step() == SQLITE_ROW ? version.integer(0) : 0;
        const int64_t target = std::size(kMigrations);
        // Runs only the steps from the stored version onward: with version 0 and one step,
        // kMigrations[0] runs and user_version becomes 1; with version 1 no step runs.
        for (int64_t step = current; step < target; ++step) {
            if (!exec(kMigrations[step])) return rollback();
        }
        if (!exec(("PRAGMA user_version=" + std::to_string(target)).c_str())) return rollback();
        if (!exec("COMMIT")) return rollback();
        return success();
    }

    Result<std::vector<Leaf>> readSubtree(const std::string& path) override {
        std::lock_guard lock(mutex_);
        // Every string that starts with path + '/' sorts at or after path + '/' and before path +
        // '0', because '0' is the character right after '/'. For path users/a this takes users/a/x
        // but not users/ab or users/a-b.
        Statement query(db_,
                        "SELECT path, value FROM nodes WHERE path = ?1 OR "
                        "(path >= ?1 || '/' AND path < ?1 || '0') ORDER BY path");
        query.bind(1, path);
        std::vector<Leaf> leaves;
        int rc;
        while ((rc = query.step()) == SQLITE_ROW) leaves.push_back({query.text(0), query.text(1)});
        // Any step result other than a row or the end counts as a storage error, even after some
        // rows were read.
        if (rc != SQLITE_DONE) return failure();
        return leaves;
    }

    // Applies the batch atomically in the order exact deletes, subtree deletes, inserts, so leaves
    // inserted under a child are not removed by that same child's subtree delete.
    Status apply(const WriteBatch& batch) override {
        std::lock_guard lock(mutex_);
        if (!exec("BEGIN IMMEDIATE")) return failure();
        for (const auto& path : batch.exactDeletes) {
            if (!run(Statement(db_, "DELETE FROM nodes WHERE path = ?1"), path)) return rollback();
        }
        for (const auto& path : batch.subtreeDeletes) {
            if (!run(Statement(db_,
                               "DELETE FROM nodes WHERE path = ?1 OR "
                               "(path >= ?1 || '/' AND path < ?1 || '0')"),
                     path))
                return rollback();
        }
        for (const auto& leaf : batch.inserts) {
            // OR REPLACE lets an insert overwrite a leaf that the deletes left in place.
            if (!run(Statement(db_, "INSERT OR REPLACE INTO nodes (path, value) VALUES (?1, ?2)"),
                     leaf.path, leaf.json))
                return rollback();
        }
        if (!exec("COMMIT")) return rollback();
        return success();
    }

    // Adding a uid that already exists breaks the primary key and comes back as a storage error.
    Status insertUser(const UserRecord& user) override {
        std::lock_guard lock(mutex_);
        Statement insert(db_,
                         "INSERT INTO users (uid, anonymous, display_name) VALUES (?1, ?2, ?3)");
        insert.bind(1, user.uid).bind(2, int64_t(user.anonymous)).bind(3, user.displayName);
        return insert.step() == SQLITE_DONE ? success() : failure();
    }

    // Returns an empty optional when no users row exists; otherwise the record with its providers
    // sorted by provider_id.
    Result<std::optional<UserRecord>> findUser(const std::string& uid) override {
        std::lock_guard lock(mutex_);
        Statement user(db_, "SELECT anonymous, display_name FROM users WHERE uid = ?1");
        user.bind(1, uid);
        int rc = user.step();
        if (rc == SQLITE_DONE) return std::optional<UserRecord>();
        if (rc != SQLITE_ROW) return failure();
        UserRecord record{uid, user.integer(0) != 0, user.text(1), {}};
        Statement providers(db_,
                            "SELECT provider_id, subject, display_name, email FROM providers "
                            "WHERE uid = ?1 ORDER BY provider_id");
        providers.bind(1, uid);
        while ((rc = providers.step()) == SQLITE_ROW) {
            record.providers.push_back(
                {providers.text(0), providers.text(1), providers.text(2), providers.text(3)});
        }
        if (rc != SQLITE_DONE) return failure();
        return std::optional<UserRecord>(std::move(record));
    }

    Result<std::optional<std::string>> findUidByProvider(const std::string& providerId,
                                                         const std::string& subject) override {
        std::lock_guard lock(mutex_);
        Statement query(db_, "SELECT uid FROM providers WHERE provider_id = ?1 AND subject = ?2");
        query.bind(1, providerId).bind(2, subject);
        int rc = query.step();
        if (rc == SQLITE_ROW) return std::optional<std::string>(query.text(0));
        if (rc == SQLITE_DONE) return std::optional<std::string>();
        return failure();
    }

    // Links a provider sign-in to uid. The ownership check and the upsert share one immediate
    // transaction, so two processes cannot both claim the same provider_id and subject.
    Status addProvider(const std::string& uid, const ProviderEntry& entry) override {
        std::lock_guard lock(mutex_);
        if (!exec("BEGIN IMMEDIATE")) return failure();
        Statement owner(db_, "SELECT uid FROM providers WHERE provider_id = ?1 AND subject = ?2");
        owner.bind(1, entry.providerId).bind(2, entry.subject);
        int rc = owner.step();
        // A link owned by another uid is refused with 409. A link owned by the same uid falls
        // through and is replaced, which refreshes its display name and e-mail.
        if (rc == SQLITE_ROW && owner.text(0) != uid) {
            exec("ROLLBACK");
            return Error{409, "this sign-in already belongs to another account"};
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rollback();
        Statement upsert(db_,
                         "INSERT OR REPLACE INTO providers (provider_id, subject, uid, "
                         "display_name, email) VALUES (?1, ?2, ?3, ?4, ?5)");
        upsert.bind(1, entry.providerId).bind(2, entry.subject).bind(3, uid);
        upsert.bind(4, entry.displayName).bind(5, entry.email);
        if (upsert.step() != SQLITE_DONE) return rollback();
        // Linking a provider marks the user as not anonymous; if uid has no users row, nothing is
        // updated and the call still succeeds.
        if (!run(Statement(db_, "UPDATE users SET anonymous = 0 WHERE uid = ?1"), uid))
            return rollback();
        if (!exec("COMMIT")) return rollback();
        return success();
    }

    // Removes the data subtree users/<uid>, the user's sessions, provider links and users row in
    // one transaction; the || chain stops at the first failing statement and rolls all of them
    // back.
    Status deleteUser(const std::string& uid) override {
        std::lock_guard lock(mutex_);
        if (!exec("BEGIN IMMEDIATE")) return failure();
        const std::string root = "users/" + uid;
        if (!run(Statement(db_,
                           "DELETE FROM nodes WHERE path = ?1 OR "
                           "(path >= ?1 || '/' AND path < ?1 || '0')"),
                 root) ||
            !run(Statement(db_, "DELETE FROM sessions WHERE uid = ?1"), uid) ||
            !run(Statement(db_, "DELETE FROM providers WHERE uid = ?1"), uid) ||
            !run(Statement(db_, "DELETE FROM users WHERE uid = ?1"), uid))
            return rollback();
        if (!exec("COMMIT")) return rollback();
        return success();
    }

    // A duplicate token hash breaks the primary key and fails.
    Status insertSession(const std::string& tokenHash, const std::string& uid,
                         int64_t expiresAt) override {
        std::lock_guard lock(mutex_);
        Statement insert(db_,
                         "INSERT INTO sessions (token_hash, uid, expires_at) VALUES (?1, ?2, ?3)");
        insert.bind(1, tokenHash).bind(2, uid).bind(3, expiresAt);
        return insert.step() == SQLITE_DONE ? success() : failure();
    }

    // A session counts only while expires_at is strictly greater than now; an expired hash and an
    // unknown hash both give an empty optional.
    Result<std::optional<std::string>> sessionUid(const std::string& tokenHash,
                                                  int64_t now) override {
        std::lock_guard lock(mutex_);
        Statement query(db_, "SELECT uid FROM sessions WHERE token_hash = ?1 AND expires_at > ?2");
        query.bind(1, tokenHash).bind(2, now);
        int rc = query.step();
        if (rc == SQLITE_ROW) return std::optional<std::string>(query.text(0));
        if (rc == SQLITE_DONE) return std::optional<std::string>();
        return failure();
    }

    Status deleteSession(const std::string& tokenHash) override {
        std::lock_guard lock(mutex_);
        return run(Statement(db_, "DELETE FROM sessions WHERE token_hash = ?1"), tokenHash)
                   ? success()
                   : failure();
    }

    Status insertOneTimeCode(const std::string& codeHash, const std::string& payload,
                             int64_t expiresAt) override {
        std::lock_guard lock(mutex_);
        Statement insert(db_,
                         "INSERT INTO one_time_codes (code_hash, payload, expires_at) "
                         "VALUES (?1, ?2, ?3)");
        insert.bind(1, codeHash).bind(2, payload).bind(3, expiresAt);
        if (insert.step() != SQLITE_DONE) return failure();
        // Expired codes go with the next new one.
        Statement purge(db_, "DELETE FROM one_time_codes WHERE expires_at <= ?1");
        // Deletes codes whose expiry is at least 3600 before the new code's: for expiresAt 10000
        // the cut-off is 6400. The purge's outcome does not affect the status returned.
        purge.bind(1, expiresAt - 3600);
        purge.step();
        return success();
    }

    // Consumes a code: the row is deleted whether or not it has expired, and its payload comes
    // back only when expires_at is later than now, so each code can be taken at most once.
    Result<std::optional<std::string>> takeOneTimeCode(const std::string& codeHash,
                                                       int64_t now) override {
        std::lock_guard lock(mutex_);
        Statement take(db_,
                       "DELETE FROM one_time_codes WHERE code_hash = ?1 RETURNING payload, "
                       "expires_at");
        take.bind(1, codeHash);
        int rc = take.step();
        if (rc == SQLITE_DONE) return std::optional<std::string>();
        if (rc != SQLITE_ROW) return failure();
        std::optional<std::string> payload;
        if (take.integer(1) > now) payload = take.text(0);
        // code_hash is the primary key, so at most one row returns; the loop steps the statement
        // to its end before it is finalized.
        while (take.step() == SQLITE_ROW) {
        }
        return payload;
    }

  private:
    // Runs SQL text without parameters, possibly several statements as in a migration step; true
    // only on SQLITE_OK.
    bool exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Binds each argument to ?1, ?2 and so on in order, then steps once. The result is true only
    // when the statement prepared and finished with SQLITE_DONE, so a statement that returns rows
    // counts as a failure.
    template <class... Texts>
    bool run(Statement&& statement, const Texts&... texts) {
        if (!statement.valid()) return false;
        int index = 1;
        (statement.bind(index++, texts), ...);
        return statement.step() == SQLITE_DONE;
    }

    Error failure() const { return internalError(std::string("storage: ") + sqlite3_errmsg(db_)); }
    // Reads the message before ROLLBACK runs, because the ROLLBACK's own result would replace it.
    Error rollback() {
        Error error = failure();
        exec("ROLLBACK");
        return error;
    }

    // Serialises every use of the single connection across threads.
    std::mutex mutex_;
    sqlite3* db_;
};

}  // namespace

Result<std::unique_ptr<CloudStorage>> openSqliteStorage(const std::string& path) {
    sqlite3* db = nullptr;
    // On failure sqlite3_open_v2 may still hand back a handle that carries the message and must be
    // closed; a null handle means SQLite could not allocate one.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return internalError("cannot open " + path + ": " + why);
    }
    // Waits up to 5000 ms for another connection's lock before a statement reports SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    auto storage = std::make_unique<SqliteStorage>(db);
    // If migration fails, storage is destroyed here and its destructor closes the database.
    if (auto migrated = storage->migrate(); !migrated) return migrated.error();
    return std::unique_ptr<CloudStorage>(std::move(storage));
}

}  // namespace tarnwick::cloud
