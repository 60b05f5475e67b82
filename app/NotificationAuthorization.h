#pragma once

#include <QDBusConnection>
#include <cstdint>
#include <functional>

#include "core/analytics/FTAnalytics.h"
#include "platform/api/NotificationAuthorizationStatus.h"

namespace tarnwick {

// The notification authorization of the process. A desktop asks no permission: notifications
// count as authorized when a notification daemon answers on the session bus, else as denied.
// Status values: NotificationAuthorizationStatus.
// Thread: status() any; the rest on the main thread.
class NotificationAuthorization {
public:
    static int64_t status();
    // Stores the status and logs analytics event 20 with "denied", "authorized",
    // "provisional" or "unknown" baked into the name.
    static void setGlobalUNAuthorizationStatus(int64_t status, FTAnalytics& analytics);
    // The analytics label of a status.
    static QString statusName(int64_t status);

    // Asks the daemon for its capabilities without blocking. On the answer (or at once
    // without a bus), on the main thread: logs "Notification authorization granted: %d",
    // stores authorized or denied, sets the user property "PushNotificationEnabled", then calls `done`.
    static void request(QDBusConnection connection, FTAnalytics& analytics, std::function<void(bool granted)> done = {});
};

}  // namespace tarnwick
