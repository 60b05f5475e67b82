#pragma once

#include <QDBusConnection>

#include "platform/api/ApplicationBadge.h"

namespace tarnwick {

// The launcher icon's count through com.canonical.Unity.LauncherEntry (KDE's task manager,
// Dash to Dock, Plank): the session-bus signal Update("application://tarnwick.desktop",
// {"count": int64, "count-visible": bool}), shown when the count is above 0. Docks that do
// not listen ignore it; without a session bus one line goes to stderr.
// Thread: the main thread.
class UnityLauncherBadge final : public ApplicationBadge {
public:
    explicit UnityLauncherBadge(QDBusConnection connection = QDBusConnection::sessionBus());
    void setBadgeCount(int64_t count) override;

    static constexpr const char* kObjectPath = "/com/canonical/unity/launcherentry/tarnwick";
    static constexpr const char* kApplicationUri = "application://tarnwick.desktop";

private:
    QDBusConnection connection_;
};

}  // namespace tarnwick
