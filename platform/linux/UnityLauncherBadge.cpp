#include "platform/linux/UnityLauncherBadge.h"

#include <QDBusMessage>

#include "platform/linux/DBusSupport.h"
#include "core/Log.h"

namespace tarnwick {

UnityLauncherBadge::UnityLauncherBadge(QDBusConnection connection) : connection_(std::move(connection)) {}

void UnityLauncherBadge::setBadgeCount(int64_t count) {
    QDBusMessage update = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    update << QString::fromLatin1(kApplicationUri) << properties;
    if (!connection_.isConnected() || !connection_.send(update))
        logOnce(QStringLiteral("badge"), QStringLiteral("Tarnwick: cannot show the icon badge: no session bus"));
}

}  // namespace tarnwick
