#include "platform/api/ScheduledNotificationCenter.h"

namespace tarnwick {

ScheduledNotificationCenter::ScheduledNotificationCenter(RunLoop& loop,
                                                         std::shared_ptr<NotificationPresenter> presenter)
    : loop_(loop), presenter_(std::move(presenter)), alive_(std::make_shared<bool>(true)) {}

ScheduledNotificationCenter::~ScheduledNotificationCenter() { *alive_ = false; }

void ScheduledNotificationCenter::addRequest(const NotificationRequest& request) {
    const std::uint64_t generation = nextGeneration_++;
    pending_.insert(request.identifier, Pending{request, generation});
    std::weak_ptr<bool> alive = alive_;
    QString identifier = request.identifier;
    loop_.postAfter(request.timeInterval, [this, alive, identifier, generation] {
        if (auto a = alive.lock(); a && *a) deliver(identifier, generation);
    });
}

void ScheduledNotificationCenter::deliver(const QString& identifier, std::uint64_t generation) {
    auto it = pending_.find(identifier);
    // A request that was removed or replaced since this delivery was scheduled is stale.
    if (it == pending_.end() || it->generation != generation) return;
    NotificationRequest request = it->request;
    pending_.erase(it);
    delivered_.removeIf([&](const NotificationRequest& r) { return r.identifier == identifier; });
    delivered_.append(request);
    if (presenter_) presenter_->present(request);
}

void ScheduledNotificationCenter::removePendingRequests(const QStringList& identifiers) {
    for (const QString& identifier : identifiers) pending_.remove(identifier);
}

void ScheduledNotificationCenter::removeDeliveredNotifications(const QStringList& identifiers) {
    for (const QString& identifier : identifiers) {
        if (delivered_.removeIf([&](const NotificationRequest& r) { return r.identifier == identifier; }) > 0 &&
            presenter_)
            presenter_->withdraw(identifier);
    }
}

void ScheduledNotificationCenter::removeAllDeliveredNotifications() {
    QStringList identifiers;
    for (const auto& request : delivered_) identifiers << request.identifier;
    removeDeliveredNotifications(identifiers);
}

QList<NotificationRequest> ScheduledNotificationCenter::pendingRequests() const {
    QList<NotificationRequest> list;
    for (const auto& pending : pending_) list.append(pending.request);
    return list;
}

QList<NotificationRequest> ScheduledNotificationCenter::deliveredNotifications() const { return delivered_; }

}  // namespace tarnwick
