#pragma once

#include <QList>
#include <QStringList>

#include "platform/api/ScheduledNotificationCenter.h"

namespace tarnwick {

// A presenter that only records what it was asked to show, for tests.
class RecordingNotificationPresenter final : public NotificationPresenter {
public:
    void present(const NotificationRequest& request) override { presented.append(request); }
    void withdraw(const QString& identifier) override { withdrawn.append(identifier); }

    QList<NotificationRequest> presented;
    QStringList withdrawn;
};

}  // namespace tarnwick
