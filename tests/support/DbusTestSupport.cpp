/*
 * Starts at most one private dbus-daemon per process and points both bus variables at it before
 * any connection is made. It then implements doubles that record what the code under test calls
 * and emit the desktop's signals through the connection they were given. Each double is hosted on
 * a DoublesConnection with a name of its own, which unregisters everything it registered when it
 * goes. roundTrip and drainBus wait by sending a GetId call and waiting for the reply, relying on
 * messages on one connection being handled in order.
 */
#include "tests/support/DbusTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <cstdlib>

namespace tarnwick::testing {

namespace {

// Stays null when dbus-daemon is not found; once started, it is killed by the exit handler
// registered in startPrivateDaemon.
QProcess* gDaemon = nullptr;

// argc and argv are static because QCoreApplication keeps referring to them after construction;
// the application object is not deleted here.
void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tarnwick-tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// On failure, returns an empty string and puts the reason in `why`.
QString startPrivateDaemon(QString* why) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        *why = QStringLiteral("dbus-daemon is not installed");
        return {};
    }
    gDaemon = new QProcess;
    // --nofork keeps the daemon as the child process so kill reaches it, and --print-address=1
    // writes the address to standard output.
    gDaemon->start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--print-address=1")});
    QByteArray address;
    const QDeadlineTimer deadline(10000);
    // Reads in slices of up to 100 ms until a whole line arrives, 10 seconds pass, or the daemon
    // exits.
    while (!address.contains('\n') && !deadline.hasExpired() && gDaemon->state() != QProcess::NotRunning) {
        gDaemon->waitForReadyRead(100);
        address += gDaemon->readAllStandardOutput();
    }
    // A partial line without its newline is not trusted as an address.
    if (!address.contains('\n')) {
        *why = QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(gDaemon->readAllStandardError());
        return {};
    }
    // Registered only after a successful start.
    std::atexit([] {
        gDaemon->kill();
        gDaemon->waitForFinished(2000);
    });
    // Keeps the text before the first newline, trimmed.
    return QString::fromLocal8Bit(address.left(address.indexOf('\n')).trimmed());
}

}  // namespace

// The static state makes the setup run once; later calls return the cached address and failure
// text.
QString testBusAddress(QString* why) {
    static QString address;
    static QString failure;
    static bool started = false;
    if (!started) {
        started = true;
        ensureApplication();
        address = startPrivateDaemon(&failure);
        if (address.isEmpty()) address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (address.isEmpty()) {
            failure = QStringLiteral("no D-Bus bus: ") + failure + QStringLiteral(" and DBUS_SESSION_BUS_ADDRESS is unset");
        } else {
            // Both variables are set before the first sessionBus() call, so Qt's session
            // connection goes to this daemon.
            qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
            qputenv("TARNWICK_SYSTEM_BUS_ADDRESS", address.toLocal8Bit());
            // Clearing the address means callers see the failure as an empty result.
            if (!QDBusConnection::sessionBus().isConnected()) {
                failure = QStringLiteral("cannot connect to the bus at ") + address;
                address.clear();
            }
        }
    }
    if (why) *why = failure;
    return address;
}

bool roundTrip(const QDBusConnection& connection, const QString& service, const QString& path,
               const QString& interface, const QString& method) {
    QDBusPendingCall call = connection.asyncCall(QDBusMessage::createMethodCall(service, path, interface, method));
    // eventually processes events, so the asynchronous reply can arrive. The result is false on
    // its 5-second timeout or on an error reply.
    return eventually([&] { return call.isFinished(); }) && !call.isError();
}

void drainBus() {
    // The condition never holds, so this only processes events for 100 ms.
    eventually([] { return false; }, std::chrono::milliseconds(100));
    const QString daemon = QStringLiteral("org.freedesktop.DBus");
    const QString path = QStringLiteral("/org/freedesktop/DBus");
    roundTrip(QDBusConnection::sessionBus(), daemon, path, daemon, QStringLiteral("GetId"));
    // The connection named "tarnwick-logind-bus" is drained only if the code under test has opened
    // it.
    const QDBusConnection logind(QStringLiteral("tarnwick-logind-bus"));
    if (logind.isConnected()) roundTrip(logind, daemon, path, daemon, QStringLiteral("GetId"));
}

// ---- DoublesConnection -------------------------------------------------------------------------

DoublesConnection::DoublesConnection(const QString& address)
    : name_(QStringLiteral("doubles-%1").arg([] {
          // The name must be unique, because connectToBus with a name already in use returns that
          // existing connection.
          static std::atomic<int> counter{0};
          return ++counter;
      }())),
      connection_(QDBusConnection::connectToBus(address, name_)) {}

DoublesConnection::~DoublesConnection() {
    for (const QString& service : services_) connection_.unregisterService(service);
    for (const QString& path : paths_) connection_.unregisterObject(path);
    QDBusConnection::disconnectFromBus(name_);
}

// The path is recorded before the service is registered, so the destructor still unregisters the
// object if the service registration fails.
bool DoublesConnection::host(QObject* object, const QString& path, const QString& service) {
    if (!connection_.registerObject(path, object, QDBusConnection::ExportAllSlots)) return false;
    paths_ << path;
    if (!connection_.registerService(service)) return false;
    services_ << service;
    return true;
}

// ---- NotificationsDouble -----------------------------------------------------------------------

uint NotificationsDouble::Notify(const QString& app, uint replacesId, const QString& icon, const QString& summary,
                                 const QString& body, const QStringList& actions, const QVariantMap& hints,
                                 int timeout) {
    // sendErrorReply comes from QDBusContext; the caller receives the error, not the 0.
    if (refuse) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("refused"));
        return 0;
    }
    // Fresh ids count up from 41. A replacing call reuses the given id and is still appended as a
    // new record.
    const uint id = replacesId != 0 ? replacesId : nextId_++;
    notifications.append({app, replacesId, icon, summary, body, actions, hints, timeout, id});
    return id;
}

void NotificationsDouble::CloseNotification(uint id) { closed.append(id); }

QStringList NotificationsDouble::GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }

void NotificationsDouble::sendActionInvoked(uint id, const QString& key) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << key;
    connection_.send(signal);
}

void NotificationsDouble::sendNotificationClosed(uint id, uint reason) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("NotificationClosed"));
    signal << id << reason;
    connection_.send(signal);
}

// ---- ScreenSaverDouble -------------------------------------------------------------------------

uint ScreenSaverDouble::Inhibit(const QString& application, const QString& reason) {
    // Cookies count up from 7. Each call is recorded in `calls` so tests can check the order.
    const uint cookie = nextCookie_++;
    lastApplication = application;
    lastReason = reason;
    activeCookies.append(cookie);
    calls << QStringLiteral("Inhibit %1").arg(cookie);
    return cookie;
}

void ScreenSaverDouble::UnInhibit(uint cookie) {
    // A cookie that is not active is still recorded as an UnInhibit call.
    activeCookies.removeAll(cookie);
    calls << QStringLiteral("UnInhibit %1").arg(cookie);
}

bool ScreenSaverDouble::GetActive() { return false; }

// ---- LogindDouble ------------------------------------------------------------------------------

LogindDouble::~LogindDouble() {
    // Only read ends are stored; each write end was closed in Inhibit once the descriptor had its
    // copy.
    for (const Lock& lock : locks) close(lock.readEnd);
}

QDBusUnixFileDescriptor LogindDouble::Inhibit(const QString& what, const QString& who, const QString& why,
                                              const QString& mode) {
    int ends[2];
    // If the pipe cannot be made, an invalid descriptor is returned and no lock is recorded.
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    locks.push_back({what, who, why, mode, ends[0]});
    // The descriptor object holds its own copy; ours goes, so only the caller's copies remain.
    QDBusUnixFileDescriptor descriptor(ends[1]);
    close(ends[1]);
    return descriptor;
}

QString LogindDouble::CanSuspend() { return QStringLiteral("yes"); }

bool LogindDouble::isHeld(size_t i) const {
    // A zero timeout makes the check immediate. at() throws for an index past the recorded locks.
    pollfd p{locks.at(i).readEnd, POLLIN, 0};
    // The read end reports a hang-up once every write end is closed.
    return poll(&p, 1, 0) == 0;
}

int LogindDouble::heldCount() const {
    int held = 0;
    for (size_t i = 0; i < locks.size(); ++i) held += isHeld(i) ? 1 : 0;
    return held;
}

void LogindDouble::sendPrepareForSleep(bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << start;
    connection_.send(signal);
}

// ---- LauncherEntryListener ---------------------------------------------------------------------

LauncherEntryListener::LauncherEntryListener(QDBusConnection connection) {
    // Empty service and path match the Update signal from any sender and any object.
    connection.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                       QStringLiteral("Update"), this, SLOT(onUpdate(QString, QVariantMap)));
}

void LauncherEntryListener::onUpdate(const QString& uri, const QVariantMap& properties) {
    updates.append({uri, properties});
}

}  // namespace tarnwick::testing
