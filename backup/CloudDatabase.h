#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace tarnwick {

// The realtime cloud database the backups live in, addressed by slash-separated paths
// ("users/<uid>/backups/<uuid>"). Every request answers exactly once, on a thread of the
// database (never the caller's); callers move their effects to the main queue. Requests
// answer in the order they were made.
// Thread: every operation may be called from any thread and returns at once.
class CloudDatabase {
public:
    // The subtree at a path (maps of strings, integers, doubles), or none when nothing is
    // there or it cannot be read.
    using ReadCompletion = std::function<void(std::optional<QVariant> value)>;
    // None on success, else the reason (for the log, never for the user).
    using WriteCompletion = std::function<void(std::optional<QString> error)>;

    virtual ~CloudDatabase() = default;

    // Whether the mirrored tree and the writes not yet sent survive the process.
    virtual bool isPersistenceEnabled() const = 0;
    // Takes effect before the first request; later it changes nothing.
    virtual void setPersistenceEnabled(bool enabled) = 0;
    // Online, requests go to the service and writes made offline are sent in order. Offline,
    // reads are answered from the local mirror and writes wait.
    virtual void goOnline() = 0;
    virtual void goOffline() = 0;

    // One-time read of the subtree at `path`.
    virtual void getValue(const QString& path, ReadCompletion completion) = 0;
    // Writes the given children of `path` (a null child removes it) and leaves the others.
    virtual void updateChildren(const QString& path, const QVariantMap& children,
                                WriteCompletion completion) = 0;
    // Removes the node at `path` with all it holds.
    virtual void removeValue(const QString& path, WriteCompletion completion) = 0;
};

}  // namespace tarnwick
