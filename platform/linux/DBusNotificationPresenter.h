#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

#include "platform/api/UserNotificationCenter.h"

namespace tarnwick {

// Shows due notifications through org.freedesktop.Notifications on the session bus, as the
// application "Tarnwick" (desktop entry "tarnwick"). Presenting an identifier again replaces
// its notification on the desktop (Notify with its replaces_id); withdrawing closes it
// (CloseNotification). Critical requests get the critical urgency (BYTE 2), others normal (1);
// a sound name goes as the "sound-name" hint. A click on one of ours (ActionInvoked
// "default") reaches the response handler with the request's identifier; a notification the
// desktop closed (NotificationClosed) is forgotten, so the next one is new.
//
// Calls never block: requests for one identifier are sent one at a time, in order, each with
// the id the previous one got. Without a notification server, or when it refuses, one line
// goes to stderr and the notification is dropped; nothing else changes.
// Thread: the main thread (the object's thread); the handler runs there.
class DBusNotificationPresenter final : public QObject, public NotificationPresenter {
    Q_OBJECT
public:
    explicit DBusNotificationPresenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                       QObject* parent = nullptr);
    ~DBusNotificationPresenter() override;

    void present(const NotificationRequest& request) override;
    void withdraw(const QString& identifier) override;

    // `handler(identifier, actionKey)` when the user activates one of our notifications.
    void setResponseHandler(std::function<void(const QString& identifier, const QString& actionKey)> handler) {
        responseHandler_ = std::move(handler);
    }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Entry {
        uint serverId = 0;       // the desktop's id of what is shown; 0 = nothing
        bool callOut = false;    // a Notify call is waiting for its reply
        std::optional<NotificationRequest> next;  // to show once the call is back
        bool closeWhenBack = false;
    };
    void send(const QString& identifier, const NotificationRequest& request);
    void notifyReturned(const QString& identifier, std::optional<uint> serverId);
    void close(uint serverId);
    QString identifierForServerId(uint id) const;

    QDBusConnection connection_;
    QHash<QString, Entry> entries_;
    std::function<void(const QString&, const QString&)> responseHandler_;
};

}  // namespace tarnwick
