/*
 * Polls four display settings on a coarse timer and keeps the last seen value of each. On every
 * poll it passes each fresh reading to update() together with the stored value. The stored values
 * start from the settings read at construction, so the first poll compares against those.
 */
#include "app/SettingsWatcher.h"

namespace tarnwick {

SettingsWatcher::SettingsWatcher(std::shared_ptr<FTUserDefaults> globalUserDefaults, QObject* parent)
    : QObject(parent),
      defaults_(std::move(globalUserDefaults)),
      theme_(defaults_->theme()),
      showsTimerCountAsBadge_(defaults_->showsTimerCountAsBadge()),
      keepScreenOn_(defaults_->keepScreenOnDuringCountdown()),
      use24HourTimeFormat_(defaults_->use24HourTimeFormat()) {
    timer_.setInterval(kPollIntervalMs);
    // Coarse: a setting may take effect a little later, and the process wakes less often.
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &SettingsWatcher::poll);
    timer_.start();
}

void SettingsWatcher::poll() {
    update(theme_, defaults_->theme());
    update(showsTimerCountAsBadge_, defaults_->showsTimerCountAsBadge());
    update(keepScreenOn_, defaults_->keepScreenOnDuringCountdown());
    update(use24HourTimeFormat_, defaults_->use24HourTimeFormat());
}

}  // namespace tarnwick
