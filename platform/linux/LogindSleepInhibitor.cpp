/*
 * Holds a logind sleep "delay" inhibitor while wanted, and passes logind's PrepareForSleep signal
 * to the handler. acquire sends Inhibit asynchronously, and the reply's descriptor is kept only if
 * wanted_ is still set then; a release during the call therefore leaves nothing held. callOut_
 * stops a second Inhibit while one is pending. release drops the lock by replacing the descriptor.
 */
#include "platform/linux/LogindSleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/linux/DBusSupport.h"
#include "core/Log.h"

namespace tarnwick {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

void logUnavailable(const QString& why) {
    logOnce(QStringLiteral("logind"),
            QStringLiteral("Tarnwick: cannot hold off sleep while timers run: no logind (%1)").arg(why));
}

}  // namespace

LogindSleepInhibitor::LogindSleepInhibitor(QObject* parent) : LogindSleepInhibitor(logindBus(), parent) {}

LogindSleepInhibitor::LogindSleepInhibitor(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    // Without a connection, no signal is subscribed and acquire only logs.
    if (!connection_.isConnected()) return;
    connection_.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
}

LogindSleepInhibitor::~LogindSleepInhibitor() = default;

void LogindSleepInhibitor::acquire() {
    wanted_ = true;
    // wanted_ is already set, so a reply still pending will be kept.
    if (lock_.isValid() || callOut_) return;
    if (!connection_.isConnected()) {
        // Reports through logOnce under the "logind" key, the same key a failed reply uses.
        logUnavailable(connection_.lastError().message().isEmpty() ? QStringLiteral("no system bus")
                                                                   : connection_.lastError().message());
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Tarnwick") << QStringLiteral("A timer is speaking")
         << QStringLiteral("delay");
    // Set before sending so that a repeated acquire waits for this reply.
    callOut_ = true;
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // The reply message holds a copy of the descriptor too: it goes with the watcher.
        w->deleteLater();
        callOut_ = false;
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            logUnavailable(reply.error().name());
            return;
        }
        // If release came while the call was out, the descriptor is not stored and is dropped with
        // the reply.
        if (wanted_) lock_ = reply.value();
    });
}

void LogindSleepInhibitor::release() {
    wanted_ = false;
    // Assigning an empty descriptor drops the held one.
    lock_ = QDBusUnixFileDescriptor();
}

void LogindSleepInhibitor::onPrepareForSleep(bool start) {
    // With no handler set, the signal is ignored.
    if (handler_) handler_(start);
}

}  // namespace tarnwick
