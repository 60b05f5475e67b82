#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include "core/Clock.h"
#include "core/analytics/FTAnalytics.h"
#include "engine/FTRemainingTimeInterpreter.h"
#include "engine/FTTimerSnapshot.h"
#include "platform/api/FTWakenessController.h"
#include "core/RunLoop.h"
#include "core/Signal.h"
#include "platform/api/UserNotificationCenter.h"

namespace tarnwick {

class FTTimerModel;
class FTUserDefaults;

class FTTimerModelDelegate {
public:
    virtual ~FTTimerModelDelegate() = default;
    virtual void totalRemainingTimeReachedZeroForTimer(const std::shared_ptr<FTTimerModel>& timer) = 0;
};

// What a timer model needs from its surroundings: the main run loop it ticks on, the clock
// it measures elapsed time with, and where notifications and analytics go.
struct FTTimerEnvironment {
    RunLoop* mainLoop = nullptr;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<UserNotificationCenter> notificationCenter;  // may be null
    FTAnalytics* analytics = nullptr;                             // may be null
};

// One running timer: the one-second tick and the overtime tick, start / add time / stop /
// resume / restore, the persisted ending time, the time-up notification, the screen-awake
// request and the published snapshots. It does not speak.
// Thread: the main thread (inputs, ticks, signals and the delegate call); the snapshot's
// compare-and-store and isCountingDown() lock the model.
class FTTimerModel : public std::enable_shared_from_this<FTTimerModel> {
public:
    static std::shared_ptr<FTTimerModel> initWithInputs(Signal<int64_t> inputs,
                                                        std::shared_ptr<FTRemainingTimeInterpreter> interpreter,
                                                        const QString& keepAwakeReason,
                                                        std::shared_ptr<FTWakenessController> wakenessController,
                                                        const QString& uuid, const QString& chainID,
                                                        std::shared_ptr<FTUserDefaults> userDefaults,
                                                        FTTimerEnvironment environment);
    ~FTTimerModel();

    // a > 0 starts a timer of a seconds per cycle or adds a seconds to a running one; a = 0
    // stops; a < 0 resumes a paused timer. `totalRemainingTime` with cause 3 restores a timer
    // from its persisted ending time (a is then the cycle length).
    void updateTimeManuallyTo(int32_t seconds);
    void updateTimeManuallyTo(int32_t seconds, std::optional<int32_t> totalRemainingTime, int32_t reason);

    // Seconds from now until the countdown of a timer at (timeRemaining, delayState) reaches
    // zero: the held seconds of the initial delay included. The persisted ending time and the
    // time-up notification are both this far ahead.
    static int64_t secondsUntilCountdownEnds(int32_t timeRemaining, int32_t delayState);
    // The total remaining time a timer restored at `now` starts from, given its persisted
    // ending time (both in seconds since the reference date): the seconds left, rounded to the
    // nearest whole second; at least 1 while the ending time has not passed, so that a timer
    // restored in its last half second still ends; 0 once it has passed.
    static int32_t restoredTimeRemaining(double expectedEndingTime, double now);

    bool isForChains() const { return !chainID_.isEmpty(); }
    bool isCountingDown() const;
    FTTimerSnapshot snapshot() const;
    QString UUID() const { return uuid_; }
    QString chainID() const { return chainID_; }
    const std::shared_ptr<FTRemainingTimeInterpreter>& interpreter() const { return interpreter_; }
    const std::shared_ptr<FTUserDefaults>& userDefaults() const { return userDefaults_; }
    std::shared_ptr<FTTimerModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<FTTimerModelDelegate>& delegate) { delegate_ = delegate; }

    // The current snapshot on subscription, then every snapshot set (equal ones again too).
    Signal<FTTimerSnapshot> snapshotSignal() const;
    Signal<int32_t> timeRemainingSignal() const;
    // Whether timeRemaining > 0, only on change.
    Signal<bool> timerOnSignal() const;
    // True while the overtime tick runs or the timer is on; only on change.
    Signal<bool> countingDownSignal() const;

    // The tick bodies, public so that tests can drive them directly.
    void oneSecondElapsed();
    void oneSecondElapsedOvertime();

private:
    struct Tick {
        std::shared_ptr<RepeatingTimer> timer;
        double startTime = 0;
        int32_t totalSecondsSubtracted = 0;
    };

    FTTimerModel(std::shared_ptr<FTRemainingTimeInterpreter> interpreter, const QString& keepAwakeReason,
                 std::shared_ptr<FTWakenessController> wakenessController, const QString& uuid,
                 const QString& chainID, std::shared_ptr<FTUserDefaults> userDefaults, FTTimerEnvironment environment);
    void wire(Signal<int64_t> inputs);
    void setEnableTick(Tick& tick, bool enable, void (FTTimerModel::*body)());
    void setEnableTimer(bool enable);
    void setEnableOvertimeTimer(bool enable);
    int32_t takeStep(Tick& tick);
    void setSnapshot(const FTTimerSnapshot& snapshot);
    void setManualSnapshot(const FTTimerSnapshot& snapshot);
    void publishCycleEndsCrossed(int32_t from, int32_t to, int32_t delayState);
    void updateUserNotification(int32_t timeRemaining, int32_t delayState);
    void logEvent(int32_t eventID, const QString& label = {}, bool baked = false);

    const std::shared_ptr<FTRemainingTimeInterpreter> interpreter_;
    const QString keepAwakeReason_;
    const std::shared_ptr<FTWakenessController> wakenessController_;
    const QString uuid_;
    const QString chainID_;
    const std::shared_ptr<FTUserDefaults> userDefaults_;
    const FTTimerEnvironment environment_;
    std::weak_ptr<FTTimerModelDelegate> delegate_;

    mutable std::mutex mutex_;
    FTTimerSnapshot snapshot_;
    Tick countdown_;
    Tick overtime_;
    std::shared_ptr<PerformanceTrace> currentTrace_;

    Subject<FTTimerSnapshot> snapshotSubject_;
    BehaviorSubject<bool> overtimeTickExists_{false};
    SubscriptionBag subscriptions_;
};

}  // namespace tarnwick
