#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/api/FTUserDefaultsStorage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tarnwick {

// The platform preference store: one SQLite database file, one row per key holding the value
// as tagged JSON (PropertyListJson.h), in WAL mode with full synchronisation, so a setObject()
// that reports success is durable when it returns. A write that fails is logged, reported in
// its result and leaves the cache as it was. Reads come from an in-memory cache; the cache is
// refreshed when another process (say `tarnwick --set`) has changed the file, checked at most
// every 200 ms.
//
// Opening never loses what the file holds:
// - a corrupt file (not a database, malformed) or a database of another program (tables, none
//   of them ours) is moved aside as "<name>.corrupt-<timestamp>" with its -wal and -shm files
//   beside it, with one line on stderr, and the store starts empty on a fresh file. Openings
//   take turns on a lock of the directory, so processes racing on one corrupt file move it
//   aside once and all end up on the same fresh file;
// - a busy database is waited for (`busyTimeout`), then reported as an error;
// - a file that cannot be written now (a full disk, no write permission, a read-only file
//   system) is opened read-only, with one line on stderr; every later write first tries again
//   to open it for writing, and fails with the reason when it still cannot.
// Nothing is deleted or reset on any of these.
// Thread: any; calls are serialised.
class SqlitePreferenceStore final : public FTUserDefaultsStorage {
public:
    static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

    // Opens (or creates) the database at `path`. Returns null with `error` set when the file
    // can be neither used nor safely replaced: not even a fresh database can be created there,
    // the database stays busy, or it cannot be read at all.
    static std::unique_ptr<SqlitePreferenceStore> open(const QString& path, QString* error,
                                                       std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout);
    ~SqlitePreferenceStore() override;

    QVariant objectForKey(const QString& key) const override;
    StorageWriteResult setObject(const QVariant& value, const QString& key) override;
    QVariantMap dictionaryRepresentation() const override;

    QString path() const { return path_; }
    // The file the last corrupt database was moved to, empty when none.
    QString movedAsidePath() const { return movedAside_; }
    // Why the store is open read-only (say "database or disk is full"), empty while it is
    // writable.
    QString readOnlyReason() const;

private:
    enum class Access { ReadWrite, ReadOnly, Immutable };
    struct Failure;

    SqlitePreferenceStore() = default;
    bool connect(Access access, Failure* failure);
    bool connectForReading();
    bool openReadOnly(const QString& reason);
    bool moveAsideAndStartAfresh(const Failure& failure, QString* error);
    bool reopenForWritingLocked();
    bool loadAll(QVariantMap* into, Failure* failure) const;
    void refreshIfChangedLocked() const;
    void closeDatabase();
    void abandonConnection();

    QString path_;
    QString movedAside_;
    QString readOnlyReason_;
    std::chrono::milliseconds busyTimeout_ = kDefaultBusyTimeout;
    sqlite3* db_ = nullptr;
    bool hasTable_ = false;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    mutable std::recursive_mutex mutex_;
    mutable QVariantMap cache_;
    mutable long long dataVersion_ = -1;
    mutable std::chrono::steady_clock::time_point lastVersionCheck_{};
};

}  // namespace tarnwick
