#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <mutex>

#include "FTUserDefaultsStorage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tarnwick {

// The platform preference store: one SQLite database file, one row per key holding the value
// as tagged JSON (PropertyListJson.h), in WAL mode with full synchronisation, so every
// setObject() is durable when it returns. Reads come from an in-memory cache; the cache is
// refreshed when another process (say `tarnwick --set`) has changed the file, checked at most
// every 200 ms. A file that cannot be opened or read is moved aside as
// "<name>.corrupt-<timestamp>" with one line on stderr, and the store starts empty.
// Thread: any; calls are serialised.
class SqlitePreferenceStore final : public FTUserDefaultsStorage {
public:
    // Opens (or creates) the database at `path`. Returns null with `error` set only when not
    // even a fresh database can be created there.
    static std::unique_ptr<SqlitePreferenceStore> open(const QString& path, QString* error);
    ~SqlitePreferenceStore() override;

    QVariant objectForKey(const QString& key) const override;
    void setObject(const QVariant& value, const QString& key) override;
    QVariantMap dictionaryRepresentation() const override;

    QString path() const { return path_; }
    // The file the last corrupt database was moved to, empty when none.
    QString movedAsidePath() const { return movedAside_; }

private:
    SqlitePreferenceStore() = default;
    bool openDatabase(QString* error);
    bool loadAll(QVariantMap* into, QString* error) const;
    void refreshIfChangedLocked() const;
    void closeDatabase();

    QString path_;
    QString movedAside_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    mutable std::recursive_mutex mutex_;
    mutable QVariantMap cache_;
    mutable long long dataVersion_ = -1;
    mutable std::chrono::steady_clock::time_point lastVersionCheck_{};
};

}  // namespace tarnwick
