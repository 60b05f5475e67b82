#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tarnwick {

// A local notification request: shown `timeInterval` seconds after it was added (0 = now).
struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    // A sound name of the freedesktop sound naming scheme; empty = no sound.
    QString soundName;
    // Critical interruption level (the desktop's critical urgency).
    bool critical = false;
    double timeInterval = 0;

    bool operator==(const NotificationRequest&) const = default;
};

// The application's local notifications. Adding a request replaces a pending one with the
// same identifier. Thread: the main thread.
class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;
    virtual void addRequest(const NotificationRequest& request) = 0;
    virtual void removePendingRequests(const QStringList& identifiers) = 0;
    virtual void removeDeliveredNotifications(const QStringList& identifiers) = 0;
    virtual void removeAllDeliveredNotifications() = 0;
    virtual QList<NotificationRequest> pendingRequests() const = 0;
    virtual QList<NotificationRequest> deliveredNotifications() const = 0;
};

// Shows a due notification on the desktop (or records it). Thread: the main thread.
class NotificationPresenter {
public:
    virtual ~NotificationPresenter() = default;
    virtual void present(const NotificationRequest& request) = 0;
    virtual void withdraw(const QString& identifier) = 0;
};

}  // namespace tarnwick
