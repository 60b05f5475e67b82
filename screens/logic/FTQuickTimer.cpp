/*
 * Owns the quick timer's models and folds their output into one FTQuickTimerState, which the
 * screen reads through stateSignal and the derived label signals. Commands become integers sent
 * into the timer model's input stream: 0 stops, -1 resumes a paused timer, and a positive number
 * starts that many seconds. build wires the timer model's snapshot and counting-down signals back
 * into the state and into the voice model, so initWithCommonDeps is the way to create one. The
 * static rules turn keypad entries, clock times and remaining time into durations and label text.
 */
#include "screens/logic/FTQuickTimer.h"

#include "core/Localization.h"
#include "core/TemplateFormat.h"
#include "core/TimeText.h"

namespace tarnwick {

const QString FTQuickTimer::kKeepAwakeReason = QStringLiteral("_simple_timer_");

namespace {

constexpr int32_t kSecondsPerDay = 86400;
// The seconds the initial delay holds the start (delay states 3 and 2).
constexpr int32_t kHeldDelaySeconds = 2;

}  // namespace

// The remaining-time interpreter and both models are handed this same defaults object, so they
// share its stored paused state and face values.
FTQuickTimer::FTQuickTimer(const FTCommonDeps& deps) : deps_(deps), userDefaults_(deps.globalUserDefaults) {}

FTQuickTimer::~FTQuickTimer() { subscriptions_.clear(); }

std::shared_ptr<FTQuickTimer> FTQuickTimer::initWithCommonDeps(const FTCommonDeps& deps,
                                                              std::function<bool()> isApplicationActive) {
    // build needs weak_from_this, which yields an empty pointer unless the object is already owned
    // by a shared_ptr, so wiring happens only after this line.
    std::shared_ptr<FTQuickTimer> quickTimer(new FTQuickTimer(deps));
    quickTimer->build(std::move(isApplicationActive));
    return quickTimer;
}

void FTQuickTimer::build(std::function<bool()> isApplicationActive) {
    // One interpreter is shared by the timer model, the voice model and the label signals, so all
    // of them read remaining time the same way.
    interpreter_ = std::make_shared<FTRemainingTimeInterpreter>(userDefaults_);
    timerModel_ = FTTimerModel::initWithInputs(
        inputs_.signal(), interpreter_, kKeepAwakeReason, deps_.wakenessController, QString(), QString(), userDefaults_,
        FTTimerEnvironment{deps_.mainLoop, deps_.clock, deps_.notificationCenter, deps_.analytics});
    voiceModel_ = FTVoiceModel::initWithSnapshotSignal(
        timerModel_->snapshotSignal(), kKeepAwakeReason, interpreter_, deps_.speechSynthesizer,
        deps_.wakenessController, userDefaults_, QString(), userDefaults_,
        FTVoiceEnvironment{deps_.mainQueue, deps_.backgroundQueue, deps_.analytics, deps_.deviceEffects,
                           std::move(isApplicationActive)});

    // Seeds the state from the model's current values and the stored keypad face value before any
    // signal fires.
    state_.send(FTQuickTimerState{timerModel_->snapshot(), userDefaults_->inMemoryRestorableState,
                                  userDefaults_->temporaryDecimalTimerFaceValue, timerModel_->isCountingDown()});

    // The callbacks hold only a weak pointer, so the subscriptions do not keep the quick timer
    // alive, and they do nothing once it is gone.
    std::weak_ptr<FTQuickTimer> weak = weak_from_this();
    subscriptions_.add(timerModel_->snapshotSignal().subscribe([weak](const FTTimerSnapshot& snapshot) {
        auto self = weak.lock();
        if (!self) return;
        // A stop stores the paused state before it publishes the zero snapshot; a start or a
        // resume drops it only after publishing, so a running timer is taken to have none.
        std::optional<FTTimerState> paused;
        if (snapshot.timeRemaining == 0) paused = self->userDefaults_->inMemoryRestorableState;
        self->updateState([&](FTQuickTimerState& s) {
            s.snapshot = snapshot;
            s.pausedState = paused;
        });
    }));
    subscriptions_.add(timerModel_->countingDownSignal().subscribe([weak](const bool& countingDown) {
        auto self = weak.lock();
        if (!self) return;
        // This screen runs a single timer, so the count is only ever 1 or 0.
        self->activeTimerCount_.send(countingDown ? 1 : 0);
        self->updateState([&](FTQuickTimerState& s) { s.countingDown = countingDown; });
        // Speech plays only while the timer counts down.
        self->voiceModel_->setPlaybackOn(countingDown, self->userDefaults_);
    }));
}

void FTQuickTimer::updateState(const std::function<void(FTQuickTimerState&)>& change) {
    // Applies the change to a copy and publishes only when the result differs, so subscribers
    // never see the same state twice in a row.
    FTQuickTimerState next = state_.value();
    change(next);
    if (!(next == state_.value())) state_.send(next);
}

void FTQuickTimer::syncPausedState() {
    // The same rule as the snapshot callback: a paused state exists only while the timer shows
    // zero.
    const auto paused = timerModel_->snapshot().timeRemaining == 0 ? userDefaults_->inMemoryRestorableState
                                                                   : std::optional<FTTimerState>();
    updateState([&](FTQuickTimerState& s) { s.pausedState = paused; });
}

// Commands -----------------------------------------------------------------------------------

void FTQuickTimer::send(int64_t seconds) {
    inputs_.send(seconds);
    // Run after every command because a start or resume drops the stored paused state only after
    // publishing, by which point the snapshot callback has already read it.
    syncPausedState();
}

void FTQuickTimer::resetAndStartTimerByDurationSeconds(int32_t seconds) {
    // Stopping first lets a start begin cleanly from any state, running or paused.
    send(0);
    send(seconds);
}

int32_t FTQuickTimer::resetAndStartTimerByEndingTime(int hour, int minute, int second) {
    send(0);
    const QTime now = deps_.clock->localNow().time();
    // Both times are seconds since midnight; the initial-delay setting decides whether the held
    // seconds are taken off.
    const int32_t seconds = secondsUntilTimeOfDay(hour * 3600 + minute * 60 + second,
                                                  now.hour() * 3600 + now.minute() * 60 + now.second(),
                                                  userDefaults_->enableInitialDelay());
    send(seconds);
    return seconds;
}

bool FTQuickTimer::resumePersistedTimerIfApplicable() {
    if (!userDefaults_->hasPersistedUnexpiredTimer()) return false;
    const int64_t faceValue = userDefaults_->timerFaceValue();
    // A persisted timer needs a face value of at least one second to be restored.
    if (faceValue < 1) return false;
    const double ending = Clock::referenceSecondsFromDate(*userDefaults_->expectedEndingTime());
    // The remaining time is rebuilt from the persisted ending time and the current clock; true is
    // returned only when the restored snapshot still has time left.
    const int32_t total = FTTimerModel::restoredTimeRemaining(ending, deps_.clock->now());
    timerModel_->updateTimeManuallyTo(int32_t(faceValue), total, FTTimerSnapshotCauseRestored);
    syncPausedState();
    return timerModel_->snapshot().timeRemaining > 0;
}

void FTQuickTimer::stopAllActiveTimers() { send(0); }

// Sends 0 to pause a running timer, otherwise -1 to resume.
void FTQuickTimer::pauseOrResume() { send(timerModel_->isCountingDown() ? 0 : -1); }

void FTQuickTimer::startTimerWithKeypadEntry() {
    const int32_t value = keypadValue();
    if (value <= 0) return;
    // The entry is cleared before starting, so the remaining label stops falling back to the
    // keypad text.
    setKeypadValue(0);
    send(durationForKeypadValue(value));
}

void FTQuickTimer::clear() {
    send(0);
    clearTransientState();
}

void FTQuickTimer::clearTransientState() {
    // The stored copies are cleared too, so a later resume or a rebuilt state finds nothing.
    userDefaults_->inMemoryRestorableState.reset();
    userDefaults_->temporaryDecimalTimerFaceValue = 0;
    updateState([](FTQuickTimerState& s) {
        s.pausedState.reset();
        s.keypadValue = 0;
    });
}

void FTQuickTimer::setKeypadValue(int32_t value) {
    // Kept in the defaults as well as in the state, so build can seed the keypad value from it.
    userDefaults_->temporaryDecimalTimerFaceValue = value;
    updateState([value](FTQuickTimerState& s) { s.keypadValue = value; });
}

// Derived signals ----------------------------------------------------------------------------

Signal<FTLabelText> FTQuickTimer::remainingLabelSignal() const {
    // Copies the shared pointer so the mapping keeps the interpreter alive on its own.
    auto interpreter = interpreter_;
    return stateSignal()
        .map([interpreter](const FTQuickTimerState& s) {
            return remainingLabelFor(*interpreter, s.snapshot.timeRemaining, s.pausedState, s.keypadValue);
        })
        .distinctUntilChanged();
}

Signal<FTLabelText> FTQuickTimer::repeatLabelSignal() const {
    auto interpreter = interpreter_;
    return stateSignal()
        .map([interpreter](const FTQuickTimerState& s) { return repeatLabelFor(*interpreter, s.snapshot); })
        .distinctUntilChanged();
}

Signal<bool> FTQuickTimer::timerOnSignal() const {
    return stateSignal().map([](const FTQuickTimerState& s) { return s.snapshot.timeRemaining > 0; }).distinctUntilChanged();
}

// Rules --------------------------------------------------------------------------------------

int32_t FTQuickTimer::durationForKeypadValue(int32_t value) {
    const int32_t hours = value / 10000;
    // The entry reads as the digits hhmmss.
    int32_t minutes = (value / 100) % 100;
    int32_t seconds = value % 100;
    if (hours > 0 && minutes > 59) minutes = 59;
    // Overflowing parts are clamped to 59 only when a larger unit is present. So 99 stays 99 s,
    // 9999 becomes 99 min 59 s = 5999 s, and 19999 becomes 1 h 59 min 59 s = 7199 s.
    if ((hours > 0 || minutes > 0) && seconds > 59) seconds = 59;
    return hours * 3600 + minutes * 60 + seconds;
}

QString FTQuickTimer::keypadEntryText(int32_t value) {
    const int32_t hours = value / 10000;
    const int32_t minutes = (value / 100) % 100;
    const int32_t seconds = value % 100;
    // Under an hour both parts get two digits, so 130 shows "01:30"; 10130 shows "1:01:30".
    if (hours <= 0) return formatTemplate(QStringLiteral("%02d:%02d"), {FormatArgument(qint64(minutes)), FormatArgument(qint64(seconds))});
    return formatTemplate(QStringLiteral("%d:%02d:%02d"),
                          {FormatArgument(qint64(hours)), FormatArgument(qint64(minutes)), FormatArgument(qint64(seconds))});
}

int32_t FTQuickTimer::secondsUntilTimeOfDay(int32_t target, int32_t now, bool initialDelay) {
    int32_t x = target - now;
    // An earlier or equal time of day means tomorrow, except that an equal time gives 0 without
    // the delay.
    if (x < 0) x += kSecondsPerDay;
    // The two held seconds are taken off, or a full day is added when fewer remain. Target 8:00:00
    // at 8:00:01 gives -1 + 86400 - 2 = 86397; an equal time gives 86398.
    if (initialDelay) x = x >= kHeldDelaySeconds ? x - kHeldDelaySeconds : x + kSecondsPerDay - kHeldDelaySeconds;
    return x;
}

FTLabelText FTQuickTimer::remainingLabelFor(const FTRemainingTimeInterpreter& interpreter, int32_t t,
                                            const std::optional<FTTimerState>& pausedState, int32_t keypadValue) {
    // Between cycles the count shows 0; at zero remaining, a paused state's remaining time is
    // shown instead.
    int32_t displayed = interpreter.isBetweenCyclesForRemainingTime(t) ? 0 : interpreter.timeToDisplayForRemainingTime(t);
    if (t == 0 && pausedState) displayed = interpreter.timeToDisplayForRemainingTime(pausedState->timeRemaining);
    // The keypad entry takes over only when nothing positive is shown, and it serves as both the
    // visible and the spoken text.
    if (displayed <= 0 && keypadValue != 0) {
        const QString entry = keypadEntryText(keypadValue);
        return {entry, entry};
    }
    return {clockText(displayed), spokenRemainingTimeText(displayed)};
}

FTLabelText FTQuickTimer::repeatLabelFor(const FTRemainingTimeInterpreter& interpreter, const FTTimerSnapshot& snapshot) {
    const int32_t t = snapshot.timeRemaining;
    const int32_t cycles = interpreter.fullCyclesForRemainingTime(t);
    const int32_t perCycle = interpreter.displayedSecondsPerCycle();
    FTLabelText label;
    // The spoken text names the repeats to come whenever there is at least one, even during the
    // initial delay.
    if (cycles > 0) {
        label.accessibilityLabel = formatTemplate(
            localizedString(QStringLiteral("A11yAutoRepeatLabelTemplate"),
                            QStringLiteral("%1$@ repeats remaining, each repeat is %2$@.")),
            {FormatArgument(qint64(cycles)), FormatArgument(spokenDuration(perCycle))});
    }
    // During the initial delay the visible text stays empty.
    if (snapshot.delayState != 0) return label;
    const QString cycleText = clockText(perCycle);
    // Between cycles the text shows the displayed number, the cycle length and cycles + 1;
    // otherwise it shows cycle length × cycles once any repeat remains.
    if (interpreter.isBetweenCyclesForRemainingTime(t)) {
        label.text = formatTemplate(QStringLiteral("%@ • %@ ✕ %@"),
                                    {FormatArgument(qint64(interpreter.timeToDisplayForRemainingTime(t))),
                                     FormatArgument(cycleText), FormatArgument(qint64(cycles + 1))});
    } else if (cycles >= 1) {
        label.text = formatTemplate(QStringLiteral("%@ ✕ %@"), {FormatArgument(cycleText), FormatArgument(qint64(cycles))});
    }
    return label;
}

}  // namespace tarnwick
