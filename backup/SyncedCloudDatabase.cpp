/*
 * Carries out the database client's work on its serial queue: each public call posts a task, and
 * the tasks share the mirror tree, the ordered queue of pending writes and the completions keyed
 * by each write's sequence. A task first opens the cache, then changes the mirror, stores the
 * change and sends waiting writes one by one through the transport, oldest first. When the service
 * cannot be reached, sending stops at the oldest write and a single retry is scheduled. The flag
 * reportedUnreachable_ keeps an outage to one log line until the service answers again.
 */
#include "backup/SyncedCloudDatabase.h"

#include <sqlite3.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "backup/CloudTree.h"
#include "core/Log.h"

namespace tarnwick {

namespace {

// QJsonDocument takes only an array or object at the top, so the value goes in a one-element list
// and the brackets are cut off again; QVariant(5) gives "[5]" and then "5".
QByteArray jsonText(const QVariant& value) {
    if (!value.isValid()) return QByteArrayLiteral("null");
    return QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// The brackets let a leaf stand alone; a JSON null, like text that does not parse, comes back as
// an invalid QVariant.
QVariant fromJsonText(const QByteArray& text) {
    const QVariant value = QJsonDocument::fromJson("[" + text + "]").toVariant().toList().value(0);
    return value.isNull() ? QVariant() : value;
}

// Finalizes its statement when it leaves scope, so each statement in persist is released before
// COMMIT runs.
struct Statement {
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement, nullptr); }
    ~Statement() { sqlite3_finalize(statement); }
    void bind(int index, const QByteArray& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as jsonText(...) may
        // end right after the call.
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, int64_t number) { sqlite3_bind_int64(statement, index, number); }
    QByteArray text(int column) const {
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                          sqlite3_column_bytes(statement, column));
    }
    sqlite3_stmt* statement = nullptr;
};

}  // namespace

SyncedCloudDatabase::SyncedCloudDatabase(std::shared_ptr<CloudTransport> transport, QString cacheFile,
                                         double retrySeconds)
    : transport_(std::move(transport)), cacheFile_(std::move(cacheFile)), retrySeconds_(retrySeconds) {}

// The queue stops before the cache closes, so no task can reach cache_ after sqlite3_close.
SyncedCloudDatabase::~SyncedCloudDatabase() {
    queue_.shutDown();
    if (cache_) sqlite3_close(cache_);
}

void SyncedCloudDatabase::setPersistenceEnabled(bool enabled) {
    persistence_ = enabled;
}

void SyncedCloudDatabase::goOnline() {
    online_ = true;
    // Posting sendPending sends waiting writes now, without waiting for the next call or the retry
    // timer.
    queue_.post([this] { sendPending(); });
}

void SyncedCloudDatabase::goOffline() {
    // sendPending checks this flag between writes, so a request already in progress still
    // finishes.
    online_ = false;
}

void SyncedCloudDatabase::getValue(const QString& path, ReadCompletion completion) {
    queue_.post([this, path, completion = std::move(completion)] {
        openIfNeeded();
        const auto keys = cloudtree::splitPath(path);
        if (!keys) return completion(std::nullopt);
        // Waiting writes go first, and the service is read only once none is left; otherwise the
        // service's tree would lack them and replacing the mirror would lose them locally.
        sendPending();
        if (online_ && pending_.empty()) {
            CloudReply reply = transport_->read(path);
            if (reply.outcome == CloudReply::Outcome::answered) {
                reportedUnreachable_ = false;
                // The answer replaces the whole subtree at the path, and an invalid value removes
                // it.
                cloudtree::replace(mirror_, *keys, reply.value);
                persist(nullptr, nullptr);
                return completion(reply.value.isValid() ? std::optional(reply.value) : std::nullopt);
            }
            if (reply.outcome == CloudReply::Outcome::refused) {
                logLine(QStringLiteral("The backup service refused a read: %1").arg(reply.error));
                // A refused read answers nothing; the mirror is not consulted.
                return completion(std::nullopt);
            }
            if (!reportedUnreachable_)
                logLine(QStringLiteral("The backup service cannot be reached (%1); reading the local copy").arg(reply.error));
            reportedUnreachable_ = true;
        }
        const QVariant local = cloudtree::valueAt(mirror_, *keys);
        completion(local.isValid() ? std::optional(local) : std::nullopt);
    });
}

void SyncedCloudDatabase::updateChildren(const QString& path, const QVariantMap& children,
                                         WriteCompletion completion) {
    queue_.post([this, path, children, completion = std::move(completion)]() mutable {
        // Running on the queue puts the write after every call made before it.
        enqueueWrite({0, false, path, children}, std::move(completion));
    });
}

void SyncedCloudDatabase::removeValue(const QString& path, WriteCompletion completion) {
    queue_.post([this, path, completion = std::move(completion)]() mutable {
        enqueueWrite({0, true, path, {}}, std::move(completion));
    });
}

void SyncedCloudDatabase::enqueueWrite(PendingWrite write, WriteCompletion completion) {
    openIfNeeded();
    const auto keys = cloudtree::splitPath(write.path);
    // A bad path is reported through the completion; nothing changes and nothing is queued.
    if (!keys) {
        if (completion) completion(QStringLiteral("the path \"%1\" is not a database path").arg(write.path.left(80)));
        return;
    }
    if (write.removal)
        cloudtree::replace(mirror_, *keys, QVariant());
    else
        cloudtree::updateChildren(mirror_, *keys, write.children);
    // Sequences only grow; they order the queue and key the completions map.
    write.sequence = nextSequence_++;
    // The mirror and the new pending row are stored in one transaction before the write is sent.
    persist(&write, nullptr);
    if (completion) completions_.emplace(write.sequence, std::move(completion));
    pending_.push_back(std::move(write));
    sendPending();
}

void SyncedCloudDatabase::sendPending() {
    while (online_ && !pending_.empty()) {
        const PendingWrite& write = pending_.front();
        const CloudReply reply =
            write.removal ? transport_->remove(write.path) : transport_->update(write.path, write.children);
        // Stopping at the first unreachable write keeps later writes from overtaking it.
        if (reply.outcome == CloudReply::Outcome::unreachable) {
            if (!reportedUnreachable_)
                logLine(QStringLiteral("The backup service cannot be reached (%1); writes wait until it answers").arg(reply.error));
            reportedUnreachable_ = true;
            scheduleRetry();
            return;
        }
        // A refused write is dropped like a taken one; only its completion gets the error, and the
        // mirror keeps the local change.
        reportedUnreachable_ = false;
        std::optional<QString> error;
        if (reply.outcome == CloudReply::Outcome::refused) {
            error = reply.error;
            logLine(QStringLiteral("The backup service refused a write: %1").arg(reply.error));
        }
        // The sequence is copied because write refers to pending_.front(), which pop_front
        // destroys.
        const int64_t sequence = write.sequence;
        // The row is deleted before the completion runs, so a restart never sends a write that was
        // already answered.
        persist(nullptr, &sequence);
        pending_.pop_front();
        if (auto found = completions_.find(sequence); found != completions_.end()) {
            // The completion is taken out of the map before it is called, so the map is already
            // consistent while it runs.
            WriteCompletion completion = std::move(found->second);
            completions_.erase(found);
            completion(error);
        }
    }
}

void SyncedCloudDatabase::scheduleRetry() {
    // One timer at a time: several unreachable failures within retrySeconds (15 by default) lead
    // to a single retry.
    if (retryScheduled_) return;
    retryScheduled_ = true;
    queue_.postAfter(retrySeconds_, [this] {
        retryScheduled_ = false;
        sendPending();
    });
}

bool SyncedCloudDatabase::execute(const char* sql) {
    char* message = nullptr;
    // sqlite3_exec runs every statement in the text in turn, and the message it allocates is freed
    // after logging.
    if (sqlite3_exec(cache_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    logLine(QStringLiteral("Backup cache: %1").arg(QString::fromUtf8(message ? message : "unknown error")));
    sqlite3_free(message);
    return false;
}

void SyncedCloudDatabase::openIfNeeded() {
    if (opened_) return;
    // Set before the checks: a cache that fails to open is not tried again, and the client then
    // works from memory only.
    opened_ = true;
    // Persistence is read once, when the first task runs; changing it later has no effect here.
    if (!persistence_) return;
    if (sqlite3_open_v2(cacheFile_.toUtf8().constData(), &cache_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        logLine(QStringLiteral("Backup cache: cannot open %1: %2")
                    .arg(cacheFile_, QString::fromUtf8(sqlite3_errmsg(cache_))));
        sqlite3_close(cache_);
        cache_ = nullptr;
        return;
    }
    sqlite3_busy_timeout(cache_, 2000);
    // WAL with synchronous FULL makes each commit durable; the CHECK keeps the mirror table to its
    // single row.
    if (!execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE IF NOT EXISTS mirror (id INTEGER PRIMARY KEY CHECK (id = 1), tree TEXT NOT NULL);"
                 "CREATE TABLE IF NOT EXISTS pending (sequence INTEGER PRIMARY KEY, removal INTEGER NOT NULL,"
                 " path TEXT NOT NULL, children TEXT NOT NULL);")) {
        sqlite3_close(cache_);
        cache_ = nullptr;
        return;
    }
    {
        Statement read(cache_, "SELECT tree FROM mirror WHERE id = 1");
        if (sqlite3_step(read.statement) == SQLITE_ROW) mirror_ = fromJsonText(read.text(0));
    }
    Statement writes(cache_, "SELECT sequence, removal, path, children FROM pending ORDER BY sequence");
    while (sqlite3_step(writes.statement) == SQLITE_ROW) {
        PendingWrite write;
        write.sequence = sqlite3_column_int64(writes.statement, 0);
        write.removal = sqlite3_column_int(writes.statement, 1) != 0;
        write.path = QString::fromUtf8(writes.text(2));
        write.children = fromJsonText(writes.text(3)).toMap();
        // Restored rows arrive in sequence order, so rows 3 and 7 leave nextSequence_ at 8 and new
        // writes sort after them.
        nextSequence_ = write.sequence + 1;
        pending_.push_back(std::move(write));
    }
}

// Removes an answered write's row, or else stores the whole mirror, and inserts an added write,
// all in one transaction; it does nothing without an open cache.
void SyncedCloudDatabase::persist(const PendingWrite* added, const int64_t* removedSequence) {
    if (!cache_) return;
    // IMMEDIATE takes the write lock at the start, waiting up to the 2000 ms busy timeout.
    execute("BEGIN IMMEDIATE");
    if (removedSequence) {
        Statement remove(cache_, "DELETE FROM pending WHERE sequence = ?");
        remove.bind(1, *removedSequence);
        sqlite3_step(remove.statement);
    } else {
        Statement store(cache_, "INSERT OR REPLACE INTO mirror (id, tree) VALUES (1, ?)");
        store.bind(1, jsonText(mirror_));
        sqlite3_step(store.statement);
    }
    if (added) {
        Statement insert(cache_, "INSERT INTO pending (sequence, removal, path, children) VALUES (?, ?, ?, ?)");
        insert.bind(1, added->sequence);
        insert.bind(2, int64_t(added->removal));
        insert.bind(3, added->path.toUtf8());
        insert.bind(4, jsonText(added->children));
        sqlite3_step(insert.statement);
    }
    execute("COMMIT");
}

}  // namespace tarnwick
