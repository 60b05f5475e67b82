#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <functional>

#include "platform/api/SleepInhibitor.h"

namespace tarnwick {

// Holds a systemd-logind "sleep" delay inhibitor while acquired: Inhibit("sleep", "Tarnwick",
// reason, "delay") on org.freedesktop.login1.Manager gives a file descriptor, and the lock
// lasts until it is closed (release()). logind's PrepareForSleep(true) is reported as sleep
// imminent, PrepareForSleep(false) as woken up. Calls never block; a release that comes while
// the Inhibit call is still out closes the descriptor as soon as it arrives.
//
// The bus is logindBus(): $TARNWICK_SYSTEM_BUS_ADDRESS when set, else the system bus. Without
// a bus or a logind, one line goes to stderr and nothing else happens.
// Thread: the main thread (the object's thread); the handler runs there.
class LogindSleepInhibitor final : public QObject, public SleepInhibitor {
    Q_OBJECT
public:
    explicit LogindSleepInhibitor(QObject* parent = nullptr);
    explicit LogindSleepInhibitor(QDBusConnection connection, QObject* parent = nullptr);
    ~LogindSleepInhibitor() override;

    void acquire() override;
    void release() override;
    void setSleepHandler(std::function<void(bool)> handler) override { handler_ = std::move(handler); }

    // True while logind's descriptor is held.
    bool holdsLock() const { return lock_.isValid(); }
    const QDBusConnection& connection() const { return connection_; }

private Q_SLOTS:
    void onPrepareForSleep(bool start);

private:
    QDBusConnection connection_;
    std::function<void(bool)> handler_;
    bool wanted_ = false;
    bool callOut_ = false;
    QDBusUnixFileDescriptor lock_;
};

}  // namespace tarnwick
