#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "settings/FTUserDefaults.h"
#include "core/Signal.h"

namespace tarnwick {

// The global settings the shell follows while it runs, read again every half second so that
// a change made anywhere (a settings screen, `tarnwick --set` in another process) takes
// effect. Each signal sends the current value on subscription, then every change.
// Thread: the main thread (the object's thread); the signals send there.
class SettingsWatcher final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 500;

    explicit SettingsWatcher(std::shared_ptr<FTUserDefaults> globalUserDefaults, QObject* parent = nullptr);

    Signal<uint64_t> theme() const { return theme_.signal(); }
    Signal<bool> showsTimerCountAsBadge() const { return showsTimerCountAsBadge_.signal(); }
    Signal<bool> keepScreenOnDuringCountdown() const { return keepScreenOn_.signal(); }
    Signal<bool> use24HourTimeFormat() const { return use24HourTimeFormat_.signal(); }

    // Reads the settings now (also done by the timer).
    void poll();

private:
    template <class T>
    static void update(BehaviorSubject<T>& subject, const T& value) {
        if (!(subject.value() == value)) subject.send(value);
    }

    const std::shared_ptr<FTUserDefaults> defaults_;
    BehaviorSubject<uint64_t> theme_;
    BehaviorSubject<bool> showsTimerCountAsBadge_;
    BehaviorSubject<bool> keepScreenOn_;
    BehaviorSubject<bool> use24HourTimeFormat_;
    QTimer timer_;
};

}  // namespace tarnwick
