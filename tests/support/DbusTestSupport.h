#pragma once

// Test doubles of the desktop's D-Bus services, hosted in the test process on a connection of
// their own, so that the code under test reaches them through the bus daemon like the real
// services. Everything runs on the test's main thread: waits process events with a deadline.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <ostream>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/QStringPrinting.h"

namespace tarnwick::testing {

// The address of a bus for this test process, or empty with `why` set. The first call makes
// sure there is a QCoreApplication and starts a private dbus-daemon (so that test cases run in
// parallel never see each other's services), pointing DBUS_SESSION_BUS_ADDRESS and
// TARNWICK_SYSTEM_BUS_ADDRESS at it before anything connects; without dbus-daemon it falls
// back to the session bus the environment names.
QString testBusAddress(QString* why);

// Calls `method` of `interface` at `service` `path` through `connection` and waits for the
// answer. Messages on one connection arrive in order, so once it is back, everything sent
// before it on that connection has been handled by the service.
bool roundTrip(const QDBusConnection& connection, const QString& service, const QString& path,
               const QString& interface, const QString& method);

// Lets what the code under test still has on its way (answers being handled, calls sent
// from destructors) reach the bus daemon, so that none of it lands at the next test's doubles.
// Call after the code under test is gone and before the doubles go.
void drainBus();

// A connection for doubles: its own name on the bus; registers and unregisters objects and
// services, and disconnects when destroyed.
class DoublesConnection {
public:
    explicit DoublesConnection(const QString& address);
    ~DoublesConnection();
    bool host(QObject* object, const QString& path, const QString& service);
    QDBusConnection& connection() { return connection_; }

private:
    QString name_;
    QDBusConnection connection_;
    QStringList paths_;
    QStringList services_;
};

// org.freedesktop.Notifications: every Notify is recorded and answered with a new id (or the
// id it replaces); `refuse` answers with an error instead.
class NotificationsDouble final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notification {
        QString app;
        uint replacesId;
        QString icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
        uint id;
    };
    explicit NotificationsDouble(QDBusConnection connection) : connection_(std::move(connection)) {}

    QList<Notification> notifications;
    QList<uint> closed;
    bool refuse = false;

    // The desktop's side: the user clicked, or the notification went away.
    void sendActionInvoked(uint id, const QString& key);
    void sendNotificationClosed(uint id, uint reason);

public Q_SLOTS:
    uint Notify(const QString& app, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();

private:
    QDBusConnection connection_;
    uint nextId_ = 41;
};

// org.freedesktop.ScreenSaver: records "Inhibit <cookie>" and "UnInhibit <cookie>".
class ScreenSaverDouble final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    QList<uint> activeCookies;
    QString lastApplication, lastReason;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);
    bool GetActive();

private:
    uint nextCookie_ = 7;
};

// org.freedesktop.login1.Manager: Inhibit hands out the write end of a pipe and keeps the
// read end, so the test sees when every copy of the descriptor is closed (the lock released).
class LogindDouble final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit LogindDouble(QDBusConnection connection) : connection_(std::move(connection)) {}
    ~LogindDouble() override;

    struct Lock {
        QString what, who, why, mode;
        int readEnd;
    };
    std::vector<Lock> locks;

    // True while lock `i` is still held by someone.
    bool isHeld(size_t i) const;
    int heldCount() const;
    void sendPrepareForSleep(bool start);

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);
    QString CanSuspend();

private:
    QDBusConnection connection_;
};

// Listens for com.canonical.Unity.LauncherEntry.Update from anyone.
class LauncherEntryListener final : public QObject {
    Q_OBJECT
public:
    explicit LauncherEntryListener(QDBusConnection connection);
    struct Update {
        QString uri;
        QVariantMap properties;
    };
    QList<Update> updates;

private Q_SLOTS:
    void onUpdate(const QString& uri, const QVariantMap& properties);
};

}  // namespace tarnwick::testing
