#include "SqlitePreferenceStore.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>

#include "PropertyListJson.h"

namespace tarnwick {

namespace {

constexpr auto kExternalChangeCheckInterval = std::chrono::milliseconds(200);

void logLine(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool exec(sqlite3* db, const char* sql, QString* error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        return false;
    }
    return true;
}

long long queryDataVersion(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    long long version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

}  // namespace

std::unique_ptr<SqlitePreferenceStore> SqlitePreferenceStore::open(const QString& path, QString* error) {
    std::unique_ptr<SqlitePreferenceStore> store(new SqlitePreferenceStore);
    store->path_ = path;
    QString problem;
    if (store->openDatabase(&problem) && store->loadAll(&store->cache_, &problem)) return store;

    // Never overwrite what we could not read: keep it aside and start afresh.
    store->closeDatabase();
    if (!QFile::exists(path)) {
        if (error) *error = QStringLiteral("cannot create preferences at %1: %2").arg(path, problem);
        return nullptr;
    }
    const QString aside =
        path + QStringLiteral(".corrupt-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    if (!QFile::rename(path, aside)) {
        if (error) *error = QStringLiteral("cannot move the unreadable preferences file %1 aside").arg(path);
        return nullptr;
    }
    for (const char* suffix : {"-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
    store->movedAside_ = aside;
    logLine(QStringLiteral("Preferences at %1 could not be read (%2); moved aside as %3, starting from defaults.")
                .arg(path, problem, aside));
    store->cache_.clear();
    if (!store->openDatabase(&problem) || !store->loadAll(&store->cache_, &problem)) {
        if (error) *error = QStringLiteral("cannot create preferences at %1: %2").arg(path, problem);
        return nullptr;
    }
    return store;
}

SqlitePreferenceStore::~SqlitePreferenceStore() { closeDatabase(); }

void SqlitePreferenceStore::closeDatabase() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(remove_);
    upsert_ = remove_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool SqlitePreferenceStore::openDatabase(QString* error) {
    if (sqlite3_open_v2(path_.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    // The file is known to be ours (readable, with our table's columns) before anything in it
    // changes, so that an unusable file is moved aside exactly as it was found.
    if (!exec(db_,
              "CREATE TABLE IF NOT EXISTS preferences ("
              " key TEXT PRIMARY KEY NOT NULL,"
              " value TEXT NOT NULL)",
              error))
        return false;
    if (sqlite3_prepare_v2(db_, "INSERT INTO preferences(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           -1, &upsert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "DELETE FROM preferences WHERE key = ?1", -1, &remove_, nullptr) != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    // synchronous=FULL in WAL mode syncs the log at every commit: a returned write survives
    // a crash of the process or of the machine.
    return exec(db_, "PRAGMA journal_mode=WAL", error) && exec(db_, "PRAGMA synchronous=FULL", error);
}

bool SqlitePreferenceStore::loadAll(QVariantMap* into, QString* error) const {
    // Taken before reading: a commit by another connection during the read then shows as a
    // change at the next check instead of being missed.
    const long long version = queryDataVersion(db_);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, value FROM preferences", -1, &statement, nullptr) != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    QVariantMap values;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        const QByteArray text(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                              sqlite3_column_bytes(statement, 1));
        QJsonParseError parseError;
        QJsonDocument document = QJsonDocument::fromJson("[" + text + "]", &parseError);
        auto decoded = document.isArray() && !document.array().isEmpty() ? decodePropertyList(document.array().at(0))
                                                                          : std::nullopt;
        if (decoded)
            values.insert(key, *decoded);
        else
            logLine(QStringLiteral("Preference %1 holds an unreadable value; it reads as its default.").arg(key));
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        if (error) *error = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    *into = values;
    dataVersion_ = version;
    lastVersionCheck_ = std::chrono::steady_clock::now();
    return true;
}

void SqlitePreferenceStore::refreshIfChangedLocked() const {
    auto now = std::chrono::steady_clock::now();
    if (now - lastVersionCheck_ < kExternalChangeCheckInterval) return;
    lastVersionCheck_ = now;
    // data_version changes only when another connection has committed to the file.
    if (queryDataVersion(db_) == dataVersion_) return;
    QVariantMap fresh;
    QString error;
    if (loadAll(&fresh, &error)) cache_ = fresh;
}

QVariant SqlitePreferenceStore::objectForKey(const QString& key) const {
    std::lock_guard lock(mutex_);
    refreshIfChangedLocked();
    return cache_.value(key);
}

QVariantMap SqlitePreferenceStore::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    refreshIfChangedLocked();
    return cache_;
}

void SqlitePreferenceStore::setObject(const QVariant& value, const QString& key) {
    std::lock_guard lock(mutex_);
    const QByteArray keyUtf8 = key.toUtf8();
    int rc;
    if (!value.isValid()) {
        sqlite3_bind_text(remove_, 1, keyUtf8.constData(), int(keyUtf8.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(remove_);
        sqlite3_reset(remove_);
        cache_.remove(key);
    } else {
        auto encoded = encodePropertyList(value);
        if (!encoded) {
            logLine(QStringLiteral("Preference %1 not stored: the value is not a property-list value.").arg(key));
            return;
        }
        QByteArray text = QJsonDocument(QJsonArray{*encoded}).toJson(QJsonDocument::Compact);
        text = text.mid(1, text.size() - 2);
        sqlite3_bind_text(upsert_, 1, keyUtf8.constData(), int(keyUtf8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert_, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(upsert_);
        sqlite3_reset(upsert_);
        // Cache what the file holds, so a value reads back the same before and after a reopen
        // (an int as a signed 64-bit integer, a string list as a list, a date in UTC).
        cache_.insert(key, decodePropertyList(*encoded).value_or(value));
    }
    if (rc != SQLITE_DONE)
        logLine(QStringLiteral("Preference %1 could not be written: %2").arg(key, QString::fromUtf8(sqlite3_errmsg(db_))));
    // Our own commit moves data_version only for other connections; nothing to reload.
}

}  // namespace tarnwick
