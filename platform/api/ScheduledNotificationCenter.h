#pragma once

#include <QHash>
#include <cstdint>
#include <memory>

#include "core/RunLoop.h"
#include "platform/api/UserNotificationCenter.h"

namespace tarnwick {

// Schedules time-interval requests on a run loop and hands each to the presenter when due;
// keeps the lists of pending and delivered notifications. Thread: the run loop's.
class ScheduledNotificationCenter final : public UserNotificationCenter {
public:
    ScheduledNotificationCenter(RunLoop& loop, std::shared_ptr<NotificationPresenter> presenter);
    ~ScheduledNotificationCenter() override;

    void addRequest(const NotificationRequest& request) override;
    void removePendingRequests(const QStringList& identifiers) override;
    void removeDeliveredNotifications(const QStringList& identifiers) override;
    void removeAllDeliveredNotifications() override;
    QList<NotificationRequest> pendingRequests() const override;
    QList<NotificationRequest> deliveredNotifications() const override;

private:
    struct Pending {
        NotificationRequest request;
        std::uint64_t generation;
    };
    void deliver(const QString& identifier, std::uint64_t generation);

    RunLoop& loop_;
    std::shared_ptr<NotificationPresenter> presenter_;
    std::shared_ptr<bool> alive_;
    std::uint64_t nextGeneration_ = 0;
    QHash<QString, Pending> pending_;
    QList<NotificationRequest> delivered_;
};

}  // namespace tarnwick
