#include "platform/linux/SqlitePreferenceStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "core/Log.h"
#include "platform/api/PropertyListJson.h"

namespace tarnwick {

namespace {

constexpr auto kExternalChangeCheckInterval = std::chrono::milliseconds(200);
const char* const kCompanionSuffixes[] = {"-wal", "-shm"};

bool isCorruption(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isBusy(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// SQLite's message for the last error, with the system's when there is one ("disk I/O error:
// No space left on device").
QString describeError(sqlite3* db) {
    QString message = QString::fromUtf8(sqlite3_errmsg(db));
    const int primary = sqlite3_errcode(db);
    const int systemError = sqlite3_system_errno(db);
    // SQLite keeps the system's error of the last failed call to the file system only.
    if (systemError != 0 &&
        (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL))
        message += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(systemError));
    return message;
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

// Why a file that SQLite could not open for writing cannot be written, in the user's terms
// where the system can tell: a read-only or full file system, missing permission. SQLite's own
// message says "disk I/O error" or "unable to open database file" for most of these.
QString whyNotWritable(const QString& path, const QString& sqliteMessage) {
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    const QByteArray file = QFile::encodeName(path);
    QString cause;
    if (::access(directory.constData(), W_OK) != 0)
        cause = QStringLiteral("the data directory cannot be written: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
    else if (::access(file.constData(), W_OK) != 0 && errno != ENOENT)
        cause = QStringLiteral("the file cannot be written: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
    else if (struct statvfs disk;
             ::statvfs(directory.constData(), &disk) == 0 && disk.f_bavail == 0)
        cause = QStringLiteral("the disk is full");
    return cause.isEmpty() ? sqliteMessage : cause;
}

// An exclusive lock on a directory, held for the lifetime of the object; no lock when the
// directory cannot be opened (nothing can be moved in it then either).
class DirectoryLock {
  public:
    explicit DirectoryLock(const QString& directory)
        : fd_(::open(QFile::encodeName(directory).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~DirectoryLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    const int fd_;
};

}  // namespace

// Why a connection could not be used: SQLite's result code and message; `foreign` when the
// file is a database of another program.
struct SqlitePreferenceStore::Failure {
    int code = SQLITE_OK;
    QString message;
    bool foreign = false;

    bool corrupt() const { return foreign || isCorruption(code); }
};

std::unique_ptr<SqlitePreferenceStore> SqlitePreferenceStore::open(
    const QString& path, QString* error, std::chrono::milliseconds busyTimeout) {
    std::unique_ptr<SqlitePreferenceStore> store(new SqlitePreferenceStore);
    store->path_ = path;
    store->busyTimeout_ = busyTimeout;
    auto fail = [&](const QString& message) -> std::unique_ptr<SqlitePreferenceStore> {
        if (error) *error = message;
        return nullptr;
    };

    // One opening at a time in the directory: a file is judged and, when corrupt, moved aside
    // and replaced before the next process looks at it.
    DirectoryLock lock(QFileInfo(path).absolutePath());
    Failure failure;
    if (store->connect(Access::ReadWrite, &failure)) return store;
    if (failure.corrupt()) {
        QString problem;
        if (!store->moveAsideAndStartAfresh(failure, &problem)) return fail(problem);
        return store;
    }
    if (isBusy(failure.code))
        return fail(QStringLiteral(
                        "the preferences at %1 are in use by another program (%2); try again later")
                        .arg(path, failure.message));
    if (!QFile::exists(path))
        return fail(
            QStringLiteral("cannot create preferences at %1: %2").arg(path, failure.message));
    if (!store->openReadOnly(whyNotWritable(path, failure.message)))
        return fail(
            QStringLiteral("cannot open the preferences at %1: %2").arg(path, failure.message));
    return store;
}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    closeDatabase();
}

void SqlitePreferenceStore::closeDatabase() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(remove_);
    upsert_ = remove_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    hasTable_ = false;
}

void SqlitePreferenceStore::abandonConnection() {
    // The last connection to close normally checkpoints the write-ahead log into the file and
    // deletes the log and its index: not into a file that is corrupt, of another program or
    // cannot be written, whose log may hold the only copy of committed writes.
    if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    closeDatabase();
}

bool SqlitePreferenceStore::connect(Access access, Failure* failure) {
    closeDatabase();
    auto fail = [&](int code, const QString& message) {
        failure->code = code;
        failure->message = message;
        abandonConnection();
        return false;
    };
    auto failWithDatabaseError = [&] {
        return fail(sqlite3_extended_errcode(db_), describeError(db_));
    };

    QByteArray name = path_.toUtf8();
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (access) {
        case Access::ReadWrite:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
        case Access::ReadOnly:
            flags |= SQLITE_OPEN_READONLY;
            break;
        case Access::Immutable:
            // Reads the file as it lies, without the -shm file or any lock: only for a file
            // whose write-ahead log holds nothing (see openReadOnly()).
            name = QUrl::fromLocalFile(QFileInfo(path_).absoluteFilePath()).toEncoded() +
                   "?immutable=1";
            flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            break;
    }
    const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (!db_) return fail(rc, QStringLiteral("out of memory"));
        return failWithDatabaseError();
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, int(busyTimeout_.count()));

    // Whether the file is ours is known before anything in it changes, so that a file of
    // another program is moved aside exactly as it was found.
    QStringList tables;
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_,
                               "SELECT name FROM sqlite_master WHERE type = 'table'"
                               " AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name",
                               -1, &statement, nullptr) != SQLITE_OK)
            return failWithDatabaseError();
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            tables << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE) return failWithDatabaseError();
    }
    if (tables.contains(QStringLiteral("preferences"))) {
        QStringList columns;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_,
                               "SELECT name FROM pragma_table_info('preferences') ORDER BY cid", -1,
                               &statement, nullptr) != SQLITE_OK)
            return failWithDatabaseError();
        while (sqlite3_step(statement) == SQLITE_ROW)
            columns << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        if (columns != QStringList{QStringLiteral("key"), QStringLiteral("value")}) {
            failure->foreign = true;
            return fail(
                SQLITE_OK,
                QStringLiteral("its preferences table has the columns of another program (%1)")
                    .arg(columns.join(QStringLiteral(", "))));
        }
        hasTable_ = true;
    } else if (!tables.isEmpty()) {
        failure->foreign = true;
        return fail(SQLITE_OK, QStringLiteral("it is a database of another program (tables %1)")
                                   .arg(tables.join(QStringLiteral(", "))));
    }

    if (access == Access::ReadWrite) {
        // SQLite opens a file it may not write read-only without saying so.
        if (sqlite3_db_readonly(db_, "main") == 1)
            return fail(SQLITE_READONLY, QStringLiteral("the file is read-only"));
        auto exec = [&](const char* sql) {
            return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        };
        if (!hasTable_ && !exec("CREATE TABLE IF NOT EXISTS preferences ("
                                " key TEXT PRIMARY KEY NOT NULL,"
                                " value TEXT NOT NULL)"))
            return failWithDatabaseError();
        hasTable_ = true;
        // synchronous=FULL in WAL mode syncs the log at every commit: a returned write survives
        // a crash of the process or of the machine.
        if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL"))
            return failWithDatabaseError();
        if (sqlite3_prepare_v2(db_,
                               "INSERT INTO preferences(key, value) VALUES(?1, ?2)"
                               " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                               -1, &upsert_, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, "DELETE FROM preferences WHERE key = ?1", -1, &remove_,
                               nullptr) != SQLITE_OK)
            return failWithDatabaseError();
    }

    QVariantMap values;
    if (!loadAll(&values, failure)) {
        abandonConnection();
        return false;
    }
    cache_ = values;
    return true;
}

bool SqlitePreferenceStore::connectForReading() {
    Failure failure;
    if (connect(Access::ReadOnly, &failure)) return true;
    // Without -wal and -shm files that can be created or grown (a full disk, a read-only
    // directory) SQLite cannot open the file read-only either; it can read it as immutable
    // then, which is right only when no committed write waits in a non-empty log.
    const bool logHoldsWrites = QFileInfo(path_ + QStringLiteral("-wal")).size() > 0;
    return !logHoldsWrites && connect(Access::Immutable, &failure);
}

bool SqlitePreferenceStore::openReadOnly(const QString& reason) {
    if (!connectForReading()) return false;
    readOnlyReason_ = reason;
    logLine(
        QStringLiteral(
            "Preferences at %1 cannot be written (%2); they are read as they are, and a change is "
            "saved once the file can be written again.")
            .arg(path_, reason));
    return true;
}

bool SqlitePreferenceStore::moveAsideAndStartAfresh(const Failure& failure, QString* error) {
    closeDatabase();
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    QString aside = path_ + QStringLiteral(".corrupt-") + stamp;
    auto taken = [](const QString& candidate) {
        if (QFileInfo::exists(candidate)) return true;
        for (const char* suffix : kCompanionSuffixes)
            if (QFileInfo::exists(candidate + QLatin1String(suffix))) return true;
        return false;
    };
    for (int n = 2; taken(aside); ++n)
        aside = path_ + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);

    auto move = [](const QString& from, const QString& to, QString* problem) {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            return true;
        *problem = QStringLiteral("cannot move %1 to %2: %3")
                       .arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    QString problem;
    if (!move(path_, aside, &problem)) {
        if (error)
            *error = QStringLiteral(
                         "the preferences at %1 cannot be read (%2) and cannot be moved aside: %3")
                         .arg(path_, failure.message, problem);
        return false;
    }
    // The log and the index belong to the file: a -wal left here would be replayed into the
    // fresh file, and the log may hold the last committed writes of the old one.
    for (const char* suffix : kCompanionSuffixes) {
        const QString companion = path_ + QLatin1String(suffix);
        if (QFileInfo::exists(companion) &&
            !move(companion, aside + QLatin1String(suffix), &problem)) {
            QString ignored;
            move(aside, path_, &ignored);
            if (error)
                *error =
                    QStringLiteral(
                        "the preferences at %1 cannot be read (%2) and cannot be moved aside: %3")
                        .arg(path_, failure.message, problem);
            return false;
        }
    }
    movedAside_ = aside;
    logLine(
        QStringLiteral(
            "Preferences at %1 could not be read (%2); moved aside as %3, starting from defaults.")
            .arg(path_, failure.message, aside));
    Failure fresh;
    if (!connect(Access::ReadWrite, &fresh)) {
        if (error)
            *error =
                QStringLiteral("cannot create preferences at %1: %2").arg(path_, fresh.message);
        return false;
    }
    return true;
}

bool SqlitePreferenceStore::reopenForWritingLocked() {
    DirectoryLock lock(QFileInfo(path_).absolutePath());
    Failure failure;
    if (connect(Access::ReadWrite, &failure)) {
        readOnlyReason_.clear();
        logLine(QStringLiteral("Preferences at %1 can be written again.").arg(path_));
        return true;
    }
    readOnlyReason_ = whyNotWritable(path_, failure.message);
    // Back to reading; the cache keeps what was read when even that fails now.
    connectForReading();
    return false;
}

QString SqlitePreferenceStore::readOnlyReason() const {
    std::lock_guard lock(mutex_);
    return readOnlyReason_;
}

bool SqlitePreferenceStore::loadAll(QVariantMap* into, Failure* failure) const {
    // Taken before reading: a commit by another connection during the read then shows as a
    // change at the next check instead of being missed.
    const long long version = queryDataVersion(db_);
    QVariantMap values;
    if (hasTable_) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT key, value FROM preferences", -1, &statement,
                               nullptr) != SQLITE_OK) {
            failure->code = sqlite3_extended_errcode(db_);
            failure->message = describeError(db_);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const QString key =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            const QByteArray text(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                                  sqlite3_column_bytes(statement, 1));
            QJsonParseError parseError;
            QJsonDocument document = QJsonDocument::fromJson("[" + text + "]", &parseError);
            auto decoded = document.isArray() && !document.array().isEmpty()
                               ? decodePropertyList(document.array().at(0))
                               : std::nullopt;
            if (decoded)
                values.insert(key, *decoded);
            else
                logLine(QStringLiteral(
                            "Preference %1 holds an unreadable value; it reads as its default.")
                            .arg(key));
        }
        if (rc != SQLITE_DONE) {
            failure->code = sqlite3_extended_errcode(db_);
            failure->message = describeError(db_);
            sqlite3_finalize(statement);
            return false;
        }
        sqlite3_finalize(statement);
    }
    *into = values;
    dataVersion_ = version;
    lastVersionCheck_ = std::chrono::steady_clock::now();
    return true;
}

void SqlitePreferenceStore::refreshIfChangedLocked() const {
    if (!db_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - lastVersionCheck_ < kExternalChangeCheckInterval) return;
    lastVersionCheck_ = now;
    // data_version changes only when another connection has committed to the file.
    if (queryDataVersion(db_) == dataVersion_) return;
    QVariantMap fresh;
    Failure failure;
    if (loadAll(&fresh, &failure)) cache_ = fresh;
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

StorageWriteResult SqlitePreferenceStore::setObject(const QVariant& value, const QString& key) {
    std::lock_guard lock(mutex_);
    auto refuse = [&](const QString& why) {
        logLine(QStringLiteral("Preference %1 could not be written: %2").arg(key, why));
        return StorageWriteResult::failure(why);
    };
    // What the cache holds once the write is in the file: what the file holds, so that a value
    // reads back the same before and after a reopen (an int as a signed 64-bit integer, a
    // string list as a list, a date in UTC). None: the key is removed.
    std::optional<QVariant> cached;
    QByteArray text;
    if (value.isValid()) {
        auto encoded = encodePropertyList(value);
        if (!encoded) return refuse(QStringLiteral("the value is not a property-list value"));
        text = QJsonDocument(QJsonArray{*encoded}).toJson(QJsonDocument::Compact);
        text = text.mid(1, text.size() - 2);
        cached = decodePropertyList(*encoded).value_or(value);
    }
    if (!readOnlyReason_.isEmpty() && !reopenForWritingLocked())
        return refuse(
            QStringLiteral("the preferences file cannot be written (%1)").arg(readOnlyReason_));

    const QByteArray keyUtf8 = key.toUtf8();
    sqlite3_stmt* statement = cached ? upsert_ : remove_;
    sqlite3_bind_text(statement, 1, keyUtf8.constData(), int(keyUtf8.size()), SQLITE_TRANSIENT);
    if (cached)
        sqlite3_bind_text(statement, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(statement);
    const QString message = describeError(db_);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE) return refuse(message);
    // Only now: a write that did not reach the file must not look saved.
    if (cached)
        cache_.insert(key, *cached);
    else
        cache_.remove(key);
    // Our own commit moves data_version only for other connections; nothing to reload.
    return {};
}

}  // namespace tarnwick
