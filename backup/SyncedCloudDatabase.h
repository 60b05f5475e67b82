#pragma once

#include <QVariant>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "backup/CloudDatabase.h"
#include "backup/CloudTransport.h"
#include "core/ThreadDispatchQueue.h"

struct sqlite3;

namespace tarnwick {

// The database client: a local mirror of the tree it has read and written, in front of the
// service. Reads go to the service while online and nothing waits to be sent; otherwise
// (offline, the service unreachable, writes still waiting) they are answered from the
// mirror. Writes change the mirror at once and join a queue that is sent in order while
// online; a write answers when the service has taken or refused it. A write the service
// cannot be reached for waits and is tried again every `retrySeconds`. A refused write is
// dropped (logged); the next read puts the service's tree back into the mirror.
//
// With persistence on, the mirror and the queue live in the SQLite file `cacheFile`, every
// change durable before it answers, so a backup list shows and an upload made offline
// arrives after a restart too; with it off they live in memory.
//
// Thread: any; the work runs on the serial queue "me.ovrin.Talvano.CloudDatabase", where
// the completions are called. Destruction waits for the request in progress (at most the
// transport's timeout) and drops the completions of the others.
class SyncedCloudDatabase final : public CloudDatabase {
public:
    SyncedCloudDatabase(std::shared_ptr<CloudTransport> transport, QString cacheFile,
                        double retrySeconds = 15.0);
    ~SyncedCloudDatabase() override;

    bool isPersistenceEnabled() const override { return persistence_; }
    void setPersistenceEnabled(bool enabled) override;
    void goOnline() override;
    void goOffline() override;
    void getValue(const QString& path, ReadCompletion completion) override;
    void updateChildren(const QString& path, const QVariantMap& children,
                        WriteCompletion completion) override;
    void removeValue(const QString& path, WriteCompletion completion) override;

    // Blocks until the requests made before this call have been handled (those waiting for
    // the service stay queued). For tests and the benchmark.
    void drain() { queue_.drain(); }

private:
    struct PendingWrite {
        int64_t sequence = 0;
        bool removal = false;
        QString path;
        QVariantMap children;
    };

    // On the queue.
    void openIfNeeded();
    void enqueueWrite(PendingWrite write, WriteCompletion completion);
    void sendPending();
    void scheduleRetry();
    void persist(const PendingWrite* added, const int64_t* removedSequence);
    bool execute(const char* sql);

    const std::shared_ptr<CloudTransport> transport_;
    const QString cacheFile_;
    const double retrySeconds_;
    std::atomic<bool> persistence_{false};
    std::atomic<bool> online_{false};

    // Owned by the queue's thread.
    bool opened_ = false;
    sqlite3* cache_ = nullptr;
    QVariant mirror_;
    std::deque<PendingWrite> pending_;
    std::map<int64_t, WriteCompletion> completions_;
    int64_t nextSequence_ = 1;
    bool retryScheduled_ = false;
    bool reportedUnreachable_ = false;

    // Last, so that it is the first to go: no task runs on a half-destroyed object.
    ThreadDispatchQueue queue_{QStringLiteral("me.ovrin.Talvano.CloudDatabase")};
};

}  // namespace tarnwick
