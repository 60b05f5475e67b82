#include "engine/FTTimerModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "settings/ReminderTypes.h"
#include "settings/FTUserDefaults.h"
#include "core/Localization.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

namespace {

const QString kQuickTimerNotificationIdentifier = QStringLiteral("QuickTimer");

QString resetLabelFor(int32_t old) {
    if (old < 0) return QStringLiteral("< 0");
    if (old == 0) return QStringLiteral("0");
    if (old < 30) return QStringLiteral("(0, 0.5) min");
    if (old < 60) return QStringLiteral("[0.5, 1) min");
    if (old < 600) return QStringLiteral("[1, 10) min");
    if (old < 3600) return QStringLiteral("[10, 60) min");
    return QStringLiteral(">= 1 hour");
}

}  // namespace

FTTimerModel::FTTimerModel(std::shared_ptr<FTRemainingTimeInterpreter> interpreter, const QString& keepAwakeReason,
                           std::shared_ptr<FTWakenessController> wakenessController, const QString& uuid,
                           const QString& chainID, std::shared_ptr<FTUserDefaults> userDefaults,
                           FTTimerEnvironment environment)
    : interpreter_(std::move(interpreter)),
      keepAwakeReason_(keepAwakeReason),
      wakenessController_(std::move(wakenessController)),
      uuid_(uuid),
      chainID_(chainID),
      userDefaults_(std::move(userDefaults)),
      environment_(std::move(environment)) {}

FTTimerModel::~FTTimerModel() {
    subscriptions_.clear();
    if (countdown_.timer) countdown_.timer->invalidate();
    if (overtime_.timer) overtime_.timer->invalidate();
}

std::shared_ptr<FTTimerModel> FTTimerModel::initWithInputs(Signal<int64_t> inputs,
                                                           std::shared_ptr<FTRemainingTimeInterpreter> interpreter,
                                                           const QString& keepAwakeReason,
                                                           std::shared_ptr<FTWakenessController> wakenessController,
                                                           const QString& uuid, const QString& chainID,
                                                           std::shared_ptr<FTUserDefaults> userDefaults,
                                                           FTTimerEnvironment environment) {
    std::shared_ptr<FTTimerModel> model(new FTTimerModel(std::move(interpreter), keepAwakeReason,
                                                         std::move(wakenessController), uuid, chainID,
                                                         std::move(userDefaults), std::move(environment)));
    model->wire(std::move(inputs));
    return model;
}

void FTTimerModel::wire(Signal<int64_t> inputs) {
    std::weak_ptr<FTTimerModel> weak = weak_from_this();
    subscriptions_.add(inputs.subscribe([weak](const int64_t& value) {
        if (auto self = weak.lock()) self->updateTimeManuallyTo(int32_t(value));
    }));
    subscriptions_.add(timerOnSignal().subscribe([weak](const bool& on) {
        auto self = weak.lock();
        if (!self) return;
        self->setEnableTimer(on);
        // The screen is released when the countdown reaches zero, also when overtime follows.
        if (self->wakenessController_) self->wakenessController_->setScreenAwake(on, self->keepAwakeReason_);
    }));
    subscriptions_.add(timeRemainingSignal()
                           .map([](const int32_t& t) { return t < 0; })
                           .distinctUntilChanged()
                           .subscribe([weak](const bool& inOvertime) {
                               if (auto self = weak.lock()) self->setEnableOvertimeTimer(inOvertime);
                           }));
}

FTTimerSnapshot FTTimerModel::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

bool FTTimerModel::isCountingDown() const {
    std::lock_guard lock(mutex_);
    return countdown_.timer || overtime_.timer;
}

Signal<FTTimerSnapshot> FTTimerModel::snapshotSignal() const {
    std::weak_ptr<const FTTimerModel> weak = weak_from_this();
    auto subject = snapshotSubject_;
    return Signal<FTTimerSnapshot>([weak, subject](Signal<FTTimerSnapshot>::Observer observer) {
        auto subscription = subject.signal().subscribe(observer);
        if (auto self = weak.lock()) observer(self->snapshot());
        return subscription;
    });
}

Signal<int32_t> FTTimerModel::timeRemainingSignal() const {
    return snapshotSignal().map([](const FTTimerSnapshot& s) { return s.timeRemaining; });
}

Signal<bool> FTTimerModel::timerOnSignal() const {
    return timeRemainingSignal().map([](const int32_t& t) { return t > 0; }).distinctUntilChanged();
}

Signal<bool> FTTimerModel::countingDownSignal() const {
    return combineLatest(overtimeTickExists_.signal(), timerOnSignal())
        .map([](const std::pair<bool, bool>& p) { return p.first || p.second; })
        .distinctUntilChanged();
}

// Ticks --------------------------------------------------------------------------------------

void FTTimerModel::setEnableTick(Tick& tick, bool enable, void (FTTimerModel::*body)()) {
    if (enable) {
        if (tick.timer) return;
        std::weak_ptr<FTTimerModel> weak = weak_from_this();
        auto timer = environment_.mainLoop->scheduleRepeating(1.0, [weak, body] {
            if (auto self = weak.lock()) ((*self).*body)();
        });
        std::lock_guard lock(mutex_);
        tick.timer = std::move(timer);
        tick.startTime = environment_.clock->now();
        tick.totalSecondsSubtracted = 0;
    } else {
        std::shared_ptr<RepeatingTimer> timer;
        {
            std::lock_guard lock(mutex_);
            timer = std::exchange(tick.timer, nullptr);
            tick.startTime = 0;
            tick.totalSecondsSubtracted = 0;
        }
        if (timer) timer->invalidate();
    }
}

void FTTimerModel::setEnableTimer(bool enable) { setEnableTick(countdown_, enable, &FTTimerModel::oneSecondElapsed); }

void FTTimerModel::setEnableOvertimeTimer(bool enable) {
    bool existed = overtime_.timer != nullptr;
    setEnableTick(overtime_, enable, &FTTimerModel::oneSecondElapsedOvertime);
    if (existed != enable) overtimeTickExists_.send(enable);
}

int32_t FTTimerModel::takeStep(Tick& tick) {
    // Whole wall-clock seconds not yet accounted for, rounded half away from zero: one firing
    // may take several seconds off (late or coalesced firings) or none (an early one).
    const double unaccounted = environment_.clock->now() - tick.startTime - tick.totalSecondsSubtracted;
    const int32_t step = int32_t(std::round(unaccounted));
    tick.totalSecondsSubtracted += step;
    return step;
}

void FTTimerModel::oneSecondElapsed() {
    const FTTimerSnapshot s = snapshot();
    if (s.timeRemaining < 1) return;
    int32_t step = takeStep(countdown_);
    // A firing that came early after a late one (which took its second already) changes
    // nothing; delivering the same snapshot again would have its second spoken twice.
    if (step == 0) return;
    const int32_t d = s.timeRemaining;
    const int64_t overtimeInterval = userDefaults_->overtimeReminderInterval();
    // Without overtime the countdown stops exactly at zero.
    if (step > d && overtimeInterval < 1) step = d;
    const bool reached = d > 0 && step >= d;
    if (reached && overtimeInterval >= 1) setEnableOvertimeTimer(true);
    if (currentTrace_) currentTrace_->incrementMetric(QStringLiteral("elapsed_seconds"), step);
    // Delay states 3 and 2 hold the remaining time; a step ends the delay without taking off.
    const int32_t timeRemaining = s.delayState < FTTimerDelayStateHeld ? d - step : d;
    const int32_t delayState = s.delayState > 0 ? std::max(s.delayState - step, 0) : 0;
    publishCycleEndsCrossed(d, timeRemaining, delayState);
    setSnapshot({timeRemaining, delayState, FTTimerSnapshotCauseTick});
    if (reached) {
        std::weak_ptr<FTTimerModel> weak = weak_from_this();
        environment_.mainLoop->post([weak] {
            auto self = weak.lock();
            if (!self) return;
            if (auto delegate = self->delegate()) delegate->totalRemainingTimeReachedZeroForTimer(self);
        });
    }
}

void FTTimerModel::publishCycleEndsCrossed(int32_t from, int32_t to, int32_t delayState) {
    // A step of several seconds (a late or coalesced firing) must not jump over the end of a
    // cycle or over zero: what happens there (the end announcement, the ringing sound, the
    // vibration) is keyed to that exact remaining time. Cycle ends lie at the multiples of the
    // cycle length; each one strictly between `from` and `to` is published on the way down.
    const int64_t cycleLength = std::max<int64_t>(interpreter_->cycleLength(), 1);
    if (from <= 0 || int64_t(to) >= int64_t(from) - 1) return;
    for (int64_t end = (int64_t(from) - 1) / cycleLength * cycleLength; end > to && end >= 0; end -= cycleLength)
        setSnapshot({int32_t(end), delayState, FTTimerSnapshotCauseTick});
}

void FTTimerModel::oneSecondElapsedOvertime() {
    const FTTimerSnapshot s = snapshot();
    const int32_t step = takeStep(overtime_);
    if (step == 0) return;  // as in oneSecondElapsed()
    if (currentTrace_) currentTrace_->incrementMetric(QStringLiteral("elapsed_seconds_ot"), step);
    setSnapshot({s.timeRemaining - step, 0, FTTimerSnapshotCauseTick});
}

// Manual updates ----------------------------------------------------------------------------

int64_t FTTimerModel::secondsUntilCountdownEnds(int32_t timeRemaining, int32_t delayState) {
    // Delay states 3 and 2 each hold the remaining time for one more second.
    return int64_t(timeRemaining) + std::max(delayState, 1) - 1;
}

int32_t FTTimerModel::restoredTimeRemaining(double expectedEndingTime, double now) {
    const double left = expectedEndingTime - now;
    if (!(left >= 0)) return 0;
    const double clamped = std::min(left, double(std::numeric_limits<int32_t>::max()));
    return std::max<int32_t>(int32_t(std::llround(clamped)), 1);
}

void FTTimerModel::updateTimeManuallyTo(int32_t seconds) {
    updateTimeManuallyTo(seconds, std::nullopt, FTTimerSnapshotCauseManual);
}

void FTTimerModel::updateTimeManuallyTo(int32_t a, std::optional<int32_t> total, int32_t cause) {
    const FTTimerSnapshot s = snapshot();
    if (a < 0) {
        // Resume: only an idle timer with a paused state.
        auto paused = userDefaults_->inMemoryRestorableState;
        if (!paused || s.timeRemaining != 0) return;
        interpreter_->resetWithSecondsPerCycle(paused->secondsPerCycle, paused->secondsBetweenCycles);
        setManualSnapshot({paused->timeRemaining, 0, cause});
        logEvent(AnalyticsEvent::TimerRestore);
    } else if (a == 0) {
        if (s.timeRemaining >= 2 && userDefaults_->timingMode() == FTTimingModeByDuration)
            userDefaults_->inMemoryRestorableState = interpreter_->timerStateWithTimeRemaining(s.timeRemaining);
        setManualSnapshot({0, 0, cause});
    } else if (s.timeRemaining < 1) {
        int32_t gap = 0, cycles = 1;
        if (userDefaults_->enableAutoRepeat()) {
            gap = int32_t(userDefaults_->secondsBetweenAutoRepeats());
            cycles = std::max<int32_t>(int32_t(userDefaults_->autoRepeatTotalCycles()), 1);
        }
        interpreter_->resetWithSecondsPerCycle(a, gap);
        const int32_t full = interpreter_->calculateTotalRemainingTimeForNumberOfCycles(cycles);
        if (total) {
            // Restored within its initial delay, a timer has one or two seconds more left than
            // its whole countdown: they are held again as the delay, so that it shows and ends
            // as the uninterrupted timer would, instead of starting as a cycle end.
            const int64_t held = int64_t(*total) - full;
            if (held >= 1 && held <= 2)
                setManualSnapshot({full, int32_t(held) + 1, cause});
            else
                setManualSnapshot({*total, 0, cause});
        } else {
            setManualSnapshot({full, userDefaults_->enableInitialDelay() ? FTTimerDelayStateStart : FTTimerDelayStateNone, cause});
        }
    } else {
        const int32_t added = interpreter_->increaseSecondsPerCycleBy(a, a, s.timeRemaining);
        setManualSnapshot({added, s.delayState, cause});
    }

    const FTTimerSnapshot n = snapshot();
    if (cause != FTTimerSnapshotCauseRestored) {
        if (n.timeRemaining < 1) {
            userDefaults_->setExpectedEndingTime(std::nullopt, std::nullopt);
        } else {
            // When the countdown will reach zero, what is left of the initial delay included.
            const QDateTime ending = Clock::dateFromReferenceSeconds(
                environment_.clock->now() + double(secondsUntilCountdownEnds(n.timeRemaining, n.delayState)));
            std::optional<int64_t> faceValue;
            if (uuid_.isEmpty()) faceValue = interpreter_->displayedSecondsPerCycle();
            userDefaults_->setExpectedEndingTime(ending, faceValue);
        }
    }
    updateUserNotification(n.timeRemaining, n.delayState);
}

void FTTimerModel::setManualSnapshot(const FTTimerSnapshot& snapshot) {
    // The overtime tick is started by the tick that reaches zero, and switched by the sign of
    // the remaining time after that; in the first second of overtime the time is still 0, so
    // that switch never fires. A manual update to a time >= 0 ends overtime itself: at 0 before
    // the snapshot is set (so that a stop also ends the trace), above 0 after it (so that a
    // restart from overtime never reads as not counting down).
    if (snapshot.timeRemaining == 0) setEnableOvertimeTimer(false);
    setSnapshot(snapshot);
    if (snapshot.timeRemaining > 0) setEnableOvertimeTimer(false);
}

void FTTimerModel::setSnapshot(const FTTimerSnapshot& snapshot) {
    bool changed = false;
    int32_t old = 0;
    FTTimerSnapshot current;
    {
        std::lock_guard lock(mutex_);
        if (!(snapshot_ == snapshot)) {
            old = snapshot_.timeRemaining;
            snapshot_ = snapshot;
            changed = true;
        }
        current = snapshot_;
    }
    snapshotSubject_.send(current);
    if (!changed) return;
    if (current.timeRemaining != 0) {
        userDefaults_->inMemoryRestorableState.reset();
        if (!currentTrace_ && environment_.analytics)
            currentTrace_ = environment_.analytics->startTrace(QStringLiteral("timer"));
    } else {
        if (old == 1)
            logEvent(AnalyticsEvent::EffectiveTimerDone);
        else
            logEvent(AnalyticsEvent::TimerReset, resetLabelFor(old), false);
        if (currentTrace_ && !overtime_.timer) {
            currentTrace_->stop();
            currentTrace_.reset();
        }
    }
}

void FTTimerModel::updateUserNotification(int32_t t, int32_t delayState) {
    auto center = environment_.notificationCenter;
    if (!center) return;
    const QString identifier = isForChains() ? chainID_ : (!uuid_.isEmpty() ? uuid_ : kQuickTimerNotificationIdentifier);
    center->removePendingRequests({identifier});
    if (t < 1) return;
    const int64_t e = secondsUntilCountdownEnds(t, delayState);
    const QString endClock =
        Clock::dateFromReferenceSeconds(environment_.clock->now() + double(e)).toLocalTime().toString(QStringLiteral("HH:mm"));
    const QString name = userDefaults_->timerName();
    NotificationRequest request;
    request.identifier = identifier;
    request.title = localizedString(QStringLiteral("TimerEndedReminderTimeIsUp"), QStringLiteral("Time is up."));
    request.body = !name.isEmpty()
                       ? formatTemplate(localizedString(QStringLiteral("NamedTimerTimeUpNotificationBodyTemplate2"),
                                                        QStringLiteral("The timer named \"%1$@\" ended at %2$@.")),
                                        QStringList{name, endClock})
                       : formatTemplate(localizedString(QStringLiteral("TimeUpNotificationBodyTemplate"),
                                                        QStringLiteral("The quick timer ended at %@.")),
                                        QStringList{endClock});
    request.soundName = QStringLiteral("alarm-clock-elapsed");
    request.critical = true;
    request.timeInterval = double(e + 2);
    center->addRequest(request);
    logEvent(AnalyticsEvent::NotifTimerDone);
}

void FTTimerModel::logEvent(int32_t eventID, const QString& label, bool baked) {
    if (!environment_.analytics) return;
    if (label.isEmpty())
        environment_.analytics->logEventWithID(eventID);
    else
        environment_.analytics->logEventWithID(eventID, label, baked);
}

}  // namespace tarnwick
