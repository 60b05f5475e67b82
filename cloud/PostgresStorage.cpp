/*
 * Implements CloudStorage on PostgreSQL through libpq, with a small connection pool. Every
 * operation goes through withSession, which borrows or opens a connection, wraps it in a Session
 * for running statements, and returns it to the pool only when it is healthy and outside a
 * transaction; transaction, command and single are shapes built on it. openPostgresStorage
 * connects once and then runs migrate, which brings the schema up to the length of kMigrations
 * under an advisory lock before the storage is handed out.
 */
#include "cloud/PostgresStorage.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>

namespace tarnwick::cloud {

namespace {

// Each step raises the schema by one version; paths compare bytewise (COLLATE "C") so a
// subtree is one range of the primary key.
const char* const kMigrations[] = {
    R"(CREATE TABLE nodes (path TEXT COLLATE "C" PRIMARY KEY, value TEXT NOT NULL);
       CREATE TABLE users (uid TEXT PRIMARY KEY, anonymous BOOLEAN NOT NULL,
                           display_name TEXT NOT NULL);
       CREATE TABLE providers (provider_id TEXT NOT NULL, subject TEXT NOT NULL,
                               uid TEXT NOT NULL, display_name TEXT NOT NULL, email TEXT NOT NULL,
                               PRIMARY KEY (provider_id, subject));
       CREATE INDEX providers_by_uid ON providers (uid);
       CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,
                              expires_at BIGINT NOT NULL);
       CREATE INDEX sessions_by_uid ON sessions (uid);
       CREATE TABLE one_time_codes (code_hash TEXT PRIMARY KEY, payload TEXT NOT NULL,
                                    expires_at BIGINT NOT NULL);)",
};

// Matches the node at $1 and every node under "$1/". '0' is the byte after '/', so with "C"
// ordering, $1 = "users/u1" takes "users/u1" and "users/u1/x" but neither "users/u10" nor
// "users/u1.x".
constexpr const char* kSubtree = "(path = $1 OR (path >= $1 || '/' AND path < $1 || '0'))";

// Server notices ("relation already exists, skipping") are not errors; they stay out of the log.
PGconn* connect(const std::string& url) {
    PGconn* connection = PQconnectdb(url.c_str());
    // The connection is returned even when it failed; callers inspect PQstatus.
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
    return connection;
}

struct ResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, ResultFree>;

// One connection for the length of one operation.
class Session {
  public:
    explicit Session(PGconn* connection) : connection_(connection) {}

    PgResult exec(const std::string& sql, const std::vector<std::string>& params = {}) {
        // Without parameters the text may hold several statements (the schema steps).
        if (params.empty()) return PgResult(PQexec(connection_, sql.c_str()));
        std::vector<const char*> values;
        for (const auto& param : params) values.push_back(param.c_str());
        // Parameters go as text, with types left for the server to infer, and results come back as
        // text, so booleans read as "t" or "f".
        return PgResult(PQexecParams(connection_, sql.c_str(), int(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0));
    }
    // Any other status, including the fatal status libpq reports for a null result, counts as
    // failure.
    static bool ok(const PgResult& result) {
        auto status = PQresultStatus(result.get());
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    Error failure() const {
        return internalError(std::string("storage: ") + PQerrorMessage(connection_));
    }
    Error rollback() {
        // The error text is read before ROLLBACK, which would replace the connection's last error
        // message.
        Error error = failure();
        exec("ROLLBACK");
        return error;
    }
    PGconn* connection() const { return connection_; }

  private:
    PGconn* connection_;
};

class PostgresStorage final : public CloudStorage {
  public:
    PostgresStorage(std::string url, int connections)
        : url_(std::move(url)), capacity_(connections) {}
    // Only idle connections are closed here; borrowed ones are pooled or finished when their
    // operation ends.
    ~PostgresStorage() override {
        for (PGconn* connection : idle_) PQfinish(connection);
    }

    Status migrate() {
        return withSession([&](Session& s) -> Status {
            // The transaction-scoped advisory lock serialises migrations from several processes
            // until COMMIT or ROLLBACK; the version table is created on first run.
            if (!Session::ok(s.exec("BEGIN")) ||
                !Session::ok(s.exec("SELECT pg_advisory_xact_lock(7291)")) ||
                !Session::ok(s.exec(
                    "CREATE TABLE IF NOT EXISTS tarnwick_schema (version INTEGER NOT NULL)")))
                return s.rollback();
            auto current = s.exec("SELECT version FROM tarnwick_schema");
            if (!Session::ok(current)) return s.rollback();
            // No row means a new database: the version is 0 and a row is inserted.
            int version = PQntuples(current.get()) ? std::atoi(PQgetvalue(current.get(), 0, 0)) : 0;
            if (PQntuples(current.get()) == 0 &&
                !Session::ok(s.exec("INSERT INTO tarnwick_schema (version) VALUES (0)")))
                return s.rollback();
            const int target = int(std::size(kMigrations));
            // Runs only the missing steps: at version 0 with one step, kMigrations[0] runs and the
            // version becomes 1; at version 1 nothing runs.
            for (int step = version; step < target; ++step)
                if (!Session::ok(s.exec(kMigrations[step]))) return s.rollback();
            if (!Session::ok(
                    s.exec("UPDATE tarnwick_schema SET version = $1", {std::to_string(target)})) ||
                !Session::ok(s.exec("COMMIT")))
                return s.rollback();
            return success();
        });
    }

    Result<std::vector<Leaf>> readSubtree(const std::string& path) override {
        return withSession([&](Session& s) -> Result<std::vector<Leaf>> {
            auto rows = s.exec(
                std::string("SELECT path, value FROM nodes WHERE ") + kSubtree + " ORDER BY path",
                {path});
            if (!Session::ok(rows)) return s.failure();
            std::vector<Leaf> leaves;
            for (int i = 0; i < PQntuples(rows.get()); ++i)
                leaves.push_back({PQgetvalue(rows.get(), i, 0), PQgetvalue(rows.get(), i, 1)});
            return leaves;
        });
    }

    Status apply(const WriteBatch& batch) override {
        // Exact deletes run first, then subtree deletes, then inserts, so leaves written by the
        // batch survive deletes of the same paths in it.
        return transaction([&](Session& s) {
            for (const auto& path : batch.exactDeletes)
                if (!Session::ok(s.exec("DELETE FROM nodes WHERE path = $1", {path}))) return false;
            for (const auto& path : batch.subtreeDeletes)
                if (!Session::ok(
                        s.exec(std::string("DELETE FROM nodes WHERE ") + kSubtree, {path})))
                    return false;
            // Upsert: an existing path has its value replaced.
            for (const auto& leaf : batch.inserts)
                if (!Session::ok(s.exec("INSERT INTO nodes (path, value) VALUES ($1, $2) "
                                        "ON CONFLICT (path) DO UPDATE SET value = EXCLUDED.value",
                                        {leaf.path, leaf.json})))
                    return false;
            return true;
        });
    }

    Status insertUser(const UserRecord& user) override {
        return command("INSERT INTO users (uid, anonymous, display_name) VALUES ($1, $2, $3)",
                       {user.uid, user.anonymous ? "true" : "false", user.displayName});
    }

    Result<std::optional<UserRecord>> findUser(const std::string& uid) override {
        return withSession([&](Session& s) -> Result<std::optional<UserRecord>> {
            auto user = s.exec("SELECT anonymous, display_name FROM users WHERE uid = $1", {uid});
            if (!Session::ok(user)) return s.failure();
            // An unknown uid gives an empty optional rather than an error.
            if (PQntuples(user.get()) == 0) return std::optional<UserRecord>();
            UserRecord record{
                uid, PQgetvalue(user.get(), 0, 0)[0] == 't', PQgetvalue(user.get(), 0, 1), {}};
            // Provider entries come from a second query on the same connection, ordered by
            // provider_id; a user without any gets an empty list.
            auto providers = s.exec(
                "SELECT provider_id, subject, display_name, email FROM providers WHERE uid = $1 "
                "ORDER BY provider_id",
                {uid});
            if (!Session::ok(providers)) return s.failure();
            for (int i = 0; i < PQntuples(providers.get()); ++i) {
                record.providers.push_back(
                    {PQgetvalue(providers.get(), i, 0), PQgetvalue(providers.get(), i, 1),
                     PQgetvalue(providers.get(), i, 2), PQgetvalue(providers.get(), i, 3)});
            }
            return std::optional<UserRecord>(std::move(record));
        });
    }

    Result<std::optional<std::string>> findUidByProvider(const std::string& providerId,
                                                         const std::string& subject) override {
        return single("SELECT uid FROM providers WHERE provider_id = $1 AND subject = $2",
                      {providerId, subject});
    }

    Status addProvider(const std::string& uid, const ProviderEntry& entry) override {
        return withSession([&](Session& s) -> Status {
            if (!Session::ok(s.exec("BEGIN"))) return s.failure();
            // On a clash, the update runs only if the row already belongs to this uid, refreshing
            // its name and email; a row owned by another uid is left alone and RETURNING yields no
            // row.
            auto inserted = s.exec(
                "INSERT INTO providers (provider_id, subject, uid, display_name, email) "
                "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (provider_id, subject) DO UPDATE SET "
                "display_name = EXCLUDED.display_name, email = EXCLUDED.email "
                "WHERE providers.uid = EXCLUDED.uid RETURNING uid",
                {entry.providerId, entry.subject, uid, entry.displayName, entry.email});
            if (!Session::ok(inserted)) return s.rollback();
            // Zero rows therefore means another account holds this provider and subject.
            if (PQntuples(inserted.get()) == 0) {
                s.exec("ROLLBACK");
                return Error{409, "this sign-in already belongs to another account"};
            }
            // Linking any provider clears the anonymous flag, in the same transaction as the
            // entry.
            if (!Session::ok(s.exec("UPDATE users SET anonymous = false WHERE uid = $1", {uid})) ||
                !Session::ok(s.exec("COMMIT")))
                return s.rollback();
            return success();
        });
    }

    Status deleteUser(const std::string& uid) override {
        return transaction([&](Session& s) {
            // Data under "users/<uid>", sessions, provider entries and the user row go in one
            // transaction; a failure at any step rolls back all of them.
            return Session::ok(s.exec(std::string("DELETE FROM nodes WHERE ") + kSubtree,
                                      {"users/" + uid})) &&
                   Session::ok(s.exec("DELETE FROM sessions WHERE uid = $1", {uid})) &&
                   Session::ok(s.exec("DELETE FROM providers WHERE uid = $1", {uid})) &&
                   Session::ok(s.exec("DELETE FROM users WHERE uid = $1", {uid}));
        });
    }

    Status insertSession(const std::string& tokenHash, const std::string& uid,
                         int64_t expiresAt) override {
        return command("INSERT INTO sessions (token_hash, uid, expires_at) VALUES ($1, $2, $3)",
                       {tokenHash, uid, std::to_string(expiresAt)});
    }

    Result<std::optional<std::string>> sessionUid(const std::string& tokenHash,
                                                  int64_t now) override {
        // The test is strictly greater, so a session whose expires_at equals now is already
        // expired.
        return single("SELECT uid FROM sessions WHERE token_hash = $1 AND expires_at > $2",
                      {tokenHash, std::to_string(now)});
    }

    Status deleteSession(const std::string& tokenHash) override {
        return command("DELETE FROM sessions WHERE token_hash = $1", {tokenHash});
    }

    Status insertOneTimeCode(const std::string& codeHash, const std::string& payload,
                             int64_t expiresAt) override {
        // Insert and cleanup are separate statements; a duplicate code hash fails the insert, and
        // its error is returned.
        if (auto inserted = command("INSERT INTO one_time_codes (code_hash, payload, expires_at) "
                                    "VALUES ($1, $2, $3)",
                                    {codeHash, payload, std::to_string(expiresAt)});
            !inserted)
            return inserted;
        // Expired codes go with the next new one.
        return command("DELETE FROM one_time_codes WHERE expires_at <= $1",
                       {std::to_string(expiresAt - 3600)});
    }

    Result<std::optional<std::string>> takeOneTimeCode(const std::string& codeHash,
                                                       int64_t now) override {
        // Delete and read happen in one statement. An unknown hash gives no row; an expired one is
        // still removed, but its CASE yields NULL, and single turns both into nothing.
        return single(
            "DELETE FROM one_time_codes WHERE code_hash = $1 RETURNING "
            "CASE WHEN expires_at > $2 THEN payload END",
            {codeHash, std::to_string(now)});
    }

    // Opened eagerly so a bad URL or an unreachable server fails at startup; it becomes the first
    // idle connection and counts toward capacity.
    Status connectFirst() {
        PGconn* connection = connect(url_);
        if (PQstatus(connection) != CONNECTION_OK) {
            Error error = internalError(std::string("cannot connect to PostgreSQL: ") +
                                        PQerrorMessage(connection));
            PQfinish(connection);
            return error;
        }
        idle_.push_back(connection);
        open_ = 1;
        return success();
    }

  private:
    // Borrows a connection (opening one while fewer than `capacity_` exist, else waiting),
    // runs `work` and gives the connection back; a broken connection is replaced next time.
    template <class Work>
    auto withSession(Work work) -> decltype(work(std::declval<Session&>())) {
        PGconn* connection = nullptr;
        {
            std::unique_lock lock(mutex_);
            // open_ counts idle and borrowed connections; a caller waits only when none is idle
            // and the capacity is used up.
            available_.wait(lock, [&] { return !idle_.empty() || open_ < capacity_; });
            if (!idle_.empty()) {
                connection = idle_.back();
                idle_.pop_back();
            } else {
                // The slot is reserved under the lock and the connection is opened after releasing
                // it, so a slow connect blocks no other caller.
                ++open_;
            }
        }
        if (!connection) connection = connect(url_);
        // A connection that broke while idle, or a new one that failed, gets one PQreset; if it is
        // still down, work is skipped and its result is the connection's error.
        if (PQstatus(connection) != CONNECTION_OK) PQreset(connection);
        Session session(connection);
        auto result = PQstatus(connection) == CONNECTION_OK
                          ? work(session)
                          : decltype(work(session))(session.failure());
        {
            std::lock_guard lock(mutex_);
            // A connection left inside a transaction, such as after a failed ROLLBACK, is closed
            // instead of pooled, freeing its slot so the next caller opens a new one.
            if (PQstatus(connection) == CONNECTION_OK &&
                PQtransactionStatus(connection) == PQTRANS_IDLE) {
                idle_.push_back(connection);
            } else {
                PQfinish(connection);
                --open_;
            }
        }
        // Wakes one waiter, since one connection or slot came free.
        available_.notify_one();
        return result;
    }

    template <class Work>
    Status transaction(Work work) {
        return withSession([&](Session& s) -> Status {
            if (!Session::ok(s.exec("BEGIN"))) return s.failure();
            // work returns false on the first failed statement, so the captured error carries that
            // statement's message.
            if (!work(s)) return s.rollback();
            if (!Session::ok(s.exec("COMMIT"))) return s.rollback();
            return success();
        });
    }

    Status command(const char* sql, const std::vector<std::string>& params) {
        return withSession([&](Session& s) -> Status {
            return Session::ok(s.exec(sql, params)) ? success() : Status(s.failure());
        });
    }

    Result<std::optional<std::string>> single(const char* sql,
                                              const std::vector<std::string>& params) {
        return withSession([&](Session& s) -> Result<std::optional<std::string>> {
            auto rows = s.exec(sql, params);
            if (!Session::ok(rows)) return s.failure();
            // A NULL first column counts as no result, which takeOneTimeCode relies on.
            if (PQntuples(rows.get()) == 0 || PQgetisnull(rows.get(), 0, 0))
                return std::optional<std::string>();
            return std::optional<std::string>(PQgetvalue(rows.get(), 0, 0));
        });
    }

    std::string url_;
    int capacity_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<PGconn*> idle_;
    int open_ = 0;
};

}  // namespace

Result<std::unique_ptr<CloudStorage>> openPostgresStorage(const std::string& url, int connections) {
    // A connections value of zero or below becomes 1.
    auto storage = std::make_unique<PostgresStorage>(url, std::max(1, connections));
    // Migration runs only after the first connection succeeds; either failure returns its error
    // and drops the storage.
    if (auto connected = storage->connectFirst(); !connected) return connected.error();
    if (auto migrated = storage->migrate(); !migrated) return migrated.error();
    return std::unique_ptr<CloudStorage>(std::move(storage));
}

}  // namespace tarnwick::cloud
