/*
 * Holds the process-wide notification authorization status in an atomic and settles it with one
 * session-bus call. request() asks the notification daemon for its capabilities, with a 3-second
 * limit. Any reply that is not an error counts as granted. Both the no-bus path and the reply path
 * end in answered(): it logs, stores the status through setGlobalUNAuthorizationStatus, sets the
 * analytics user property, then calls the caller's callback.
 */
#include "app/NotificationAuthorization.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>
#include <atomic>

#include "core/Log.h"

namespace tarnwick {

namespace {

// Starts as not determined until a request or an explicit set stores another value; atomic so that
// status() can be read from any thread.
std::atomic<int64_t> gStatus{NotificationAuthorizationNotDetermined};

void answered(bool granted, FTAnalytics* analytics, const std::function<void(bool)>& done) {
    logLine(QStringLiteral("Notification authorization granted: %1").arg(granted ? 1 : 0));
    NotificationAuthorization::setGlobalUNAuthorizationStatus(
        granted ? NotificationAuthorizationAuthorized : NotificationAuthorizationDenied, *analytics);
    analytics->setUserPropertyPushNotificationEnabled(granted);
    if (done) done(granted);
}

}  // namespace

int64_t NotificationAuthorization::status() { return gStatus.load(); }

QString NotificationAuthorization::statusName(int64_t status) {
    switch (status) {
        case NotificationAuthorizationDenied: return QStringLiteral("denied");
        case NotificationAuthorizationAuthorized: return QStringLiteral("authorized");
        case NotificationAuthorizationProvisional: return QStringLiteral("provisional");
        default: return QStringLiteral("unknown");
    }
}

void NotificationAuthorization::setGlobalUNAuthorizationStatus(int64_t status, FTAnalytics& analytics) {
    gStatus.store(status);
    analytics.logEventWithID(AnalyticsEvent::NotifAuthStatus, statusName(status), true);
}

void NotificationAuthorization::request(QDBusConnection connection, FTAnalytics& analytics,
                                        std::function<void(bool)> done) {
    // Kept as a raw pointer in the lambdas, so the analytics object must still exist when the
    // deferred or asynchronous answer runs.
    FTAnalytics* target = &analytics;
    if (!connection.isConnected()) {
        // A zero-delay timer, so even without a bus the callback runs from the event loop rather
        // than inside request().
        QTimer::singleShot(0, [target, done] { answered(false, target, done); });
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    // Bounded: a daemon that does not answer in time counts as absent.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [target, done](QDBusPendingCallWatcher* w) {
        // Only an error reply, including the timeout, means denied; the returned capability list
        // itself is not inspected.
        const bool granted = !w->isError();
        // Deferred deletion, because the watcher is the object emitting this signal.
        w->deleteLater();
        answered(granted, target, done);
    });
}

}  // namespace tarnwick
