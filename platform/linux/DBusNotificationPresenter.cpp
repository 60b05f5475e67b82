#include "platform/linux/DBusNotificationPresenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/linux/DBusSupport.h"
#include "core/Log.h"

namespace tarnwick {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
constexpr uchar kUrgencyNormal = 1;
constexpr uchar kUrgencyCritical = 2;
// The server's default display time.
constexpr int kDefaultTimeout = -1;

void logUnavailable(const QString& why) {
    logOnce(QStringLiteral("notifications"),
            QStringLiteral("Tarnwick: cannot show notifications: no notification server (%1)").arg(why));
}

}  // namespace

DBusNotificationPresenter::DBusNotificationPresenter(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    if (!connection_.isConnected()) return;
    // Broadcast signals: any sender on the well-known path, filtered by our ids below.
    connection_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
    connection_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
}

DBusNotificationPresenter::~DBusNotificationPresenter() = default;

void DBusNotificationPresenter::present(const NotificationRequest& request) {
    Entry& entry = entries_[request.identifier];
    if (entry.callOut) {
        entry.next = request;
        entry.closeWhenBack = false;
        return;
    }
    send(request.identifier, request);
}

void DBusNotificationPresenter::send(const QString& identifier, const NotificationRequest& request) {
    if (!connection_.isConnected()) {
        logUnavailable(QStringLiteral("no session bus"));
        entries_.remove(identifier);
        return;
    }
    Entry& entry = entries_[identifier];
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(request.critical ? kUrgencyCritical : kUrgencyNormal));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tarnwick"));
    if (!request.soundName.isEmpty()) hints.insert(QStringLiteral("sound-name"), request.soundName);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Tarnwick") << entry.serverId << QStringLiteral("tarnwick") << request.title << request.body
         << QStringList{kDefaultAction, request.title} << hints << kDefaultTimeout;
    entry.callOut = true;
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            logUnavailable(reply.error().name());
            notifyReturned(identifier, std::nullopt);
        } else {
            notifyReturned(identifier, reply.value());
        }
    });
}

void DBusNotificationPresenter::notifyReturned(const QString& identifier, std::optional<uint> serverId) {
    auto it = entries_.find(identifier);
    if (it == entries_.end()) return;
    Entry& entry = *it;
    entry.callOut = false;
    entry.serverId = serverId.value_or(0);
    if (entry.closeWhenBack) {
        close(entry.serverId);
        entries_.erase(it);
    } else if (entry.next) {
        NotificationRequest next = *std::exchange(entry.next, std::nullopt);
        send(identifier, next);
    } else if (entry.serverId == 0) {
        entries_.erase(it);
    }
}

void DBusNotificationPresenter::withdraw(const QString& identifier) {
    auto it = entries_.find(identifier);
    if (it == entries_.end()) return;
    if (it->callOut) {
        it->next.reset();
        it->closeWhenBack = true;
        return;
    }
    close(it->serverId);
    entries_.erase(it);
}

void DBusNotificationPresenter::close(uint serverId) {
    if (serverId == 0 || !connection_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << serverId;
    connection_.call(call, QDBus::NoBlock);
}

QString DBusNotificationPresenter::identifierForServerId(uint id) const {
    if (id == 0) return {};
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        if (it->serverId == id) return it.key();
    return {};
}

void DBusNotificationPresenter::onActionInvoked(uint id, const QString& actionKey) {
    const QString identifier = identifierForServerId(id);
    if (identifier.isEmpty() || !responseHandler_) return;
    responseHandler_(identifier, actionKey);
}

void DBusNotificationPresenter::onNotificationClosed(uint id, uint) {
    const QString identifier = identifierForServerId(id);
    if (identifier.isEmpty()) return;
    Entry& entry = entries_[identifier];
    entry.serverId = 0;
    if (!entry.callOut) entries_.remove(identifier);
}

}  // namespace tarnwick
