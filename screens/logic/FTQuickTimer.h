#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "device/FTCommonDeps.h"
#include "engine/FTRemainingTimeInterpreter.h"
#include "engine/FTTimerModel.h"
#include "engine/FTTimerSnapshot.h"
#include "settings/FTTimerState.h"
#include "settings/FTUserDefaults.h"
#include "voice/FTVoiceModel.h"
#include "core/Signal.h"

namespace tarnwick {

// Everything the quick timer's labels and controls are computed from, published as one value
// so that a change of several parts (a stop that leaves a paused state) arrives at once.
struct FTQuickTimerState {
    FTTimerSnapshot snapshot;
    // The paused timer kept by a stop; only ever present while snapshot.timeRemaining is 0.
    std::optional<FTTimerState> pausedState;
    // The keypad entry: the digits typed read as a decimal number HHMMSS; 0 when empty.
    int32_t keypadValue = 0;
    // The timer counts down, overtime included.
    bool countingDown = false;

    bool operator==(const FTQuickTimerState&) const = default;
};

// A text with what a screen reader says for it (empty: nothing of its own).
struct FTLabelText {
    QString text;
    QString accessibilityLabel;

    bool operator==(const FTLabelText&) const = default;
};

// The quick timer without its widgets: one timer model and one voice model over the global
// store, driven by plain calls. The quick timer screen and the headless terminal mode both
// run on it.
//
// Its input is a value stream as the dial produces it (send): a positive value starts a
// timer of that many seconds, or adds them to the running one; 0 stops, keeping a paused
// state when more than one second remained; -1 resumes the paused state. The paused state
// and the keypad entry live in the global store's in-memory properties
// (inMemoryRestorableState, temporaryDecimalTimerFaceValue) and are published with the
// snapshot in state().
//
// Thread: the main thread (the run loop of the deps); every signal sends on it.
class FTQuickTimer : public std::enable_shared_from_this<FTQuickTimer> {
public:
    // Builds the interpreter over the global store, the timer model (inputs: send(); keep-awake
    // reason "_simple_timer_"; no UUID, no chain), the voice model and the counting-down
    // wiring. `isApplicationActive` tells the voice model whether the window is in front
    // (none: never). Does not resume a persisted timer: call resumePersistedTimerIfApplicable().
    static std::shared_ptr<FTQuickTimer> initWithCommonDeps(const FTCommonDeps& deps,
                                                            std::function<bool()> isApplicationActive = {});
    ~FTQuickTimer();

    // The keep-awake reason of the quick timer.
    static const QString kKeepAwakeReason;

    // ---- Commands ------------------------------------------------------------------------
    // One value into the timer model's input (meanings above).
    void send(int64_t seconds);
    // Stops, then starts a timer of `seconds`.
    void resetAndStartTimerByDurationSeconds(int32_t seconds);
    // Stops, then starts a timer that ends at the next occurrence of the given local time of
    // day (the two held seconds of the initial delay taken off); returns the seconds sent.
    int32_t resetAndStartTimerByEndingTime(int hour, int minute, int second);
    // Resumes the quick timer whose ending time was persisted and lies in the future (or is
    // now); true when one was resumed.
    bool resumePersistedTimerIfApplicable();
    // Stops the timer (a paused state is kept as for any stop).
    void stopAllActiveTimers();
    // Stops a counting-down timer, else resumes a paused one.
    void pauseOrResume();
    // Converts the keypad entry into a duration and starts it; the entry is emptied. Nothing
    // when the entry is empty.
    void startTimerWithKeypadEntry();
    // Stops the timer, forgets a paused one and empties the keypad entry.
    void clear();
    // Forgets a paused timer and empties the keypad entry (after a stop sent by the dial).
    void clearTransientState();
    // Replaces the keypad entry (no check: the dial applies the editing rules).
    void setKeypadValue(int32_t value);

    // ---- State ---------------------------------------------------------------------------
    FTQuickTimerState state() const { return state_.value(); }
    int32_t keypadValue() const { return state().keypadValue; }
    // The current state on subscription, then every change.
    Signal<FTQuickTimerState> stateSignal() const { return state_.signal(); }
    // 1 while the timer counts down (overtime included), else 0; current value first.
    Signal<int64_t> activeTimerCountSignal() const { return activeTimerCount_.signal(); }
    int64_t activeTimerCount() const { return activeTimerCount_.value(); }
    // The remaining label and the repeat label, only on change.
    Signal<FTLabelText> remainingLabelSignal() const;
    Signal<FTLabelText> repeatLabelSignal() const;
    // Whether time remains (> 0), only on change.
    Signal<bool> timerOnSignal() const;

    const std::shared_ptr<FTTimerModel>& timerModel() const { return timerModel_; }
    const std::shared_ptr<FTVoiceModel>& voiceModel() const { return voiceModel_; }
    const std::shared_ptr<FTRemainingTimeInterpreter>& interpreter() const { return interpreter_; }
    const std::shared_ptr<FTUserDefaults>& userDefaults() const { return userDefaults_; }
    const FTCommonDeps& commonDeps() const { return deps_; }

    // ---- Rules (pure) --------------------------------------------------------------------
    // Seconds of the keypad entry HHMMSS: minutes clamped to 59 when there are hours, seconds
    // clamped to 59 when there are hours or minutes (90 → 90 s, 190 → 119 s).
    static int32_t durationForKeypadValue(int32_t value);
    // The keypad entry as typed: "MM:SS", or "H:MM:SS" with hours; unclamped.
    static QString keypadEntryText(int32_t value);
    // Seconds from the time of day `now` to the next occurrence of `target` (both seconds after
    // midnight): 0 when equal. With the initial delay, the two held seconds are taken off
    // (a result below 2 wraps to the day after).
    static int32_t secondsUntilTimeOfDay(int32_t target, int32_t now, bool initialDelay);
    // The remaining label for total remaining time `t`, the paused state and the keypad entry:
    // the keypad entry while nothing is displayed, else the clock text of the displayed time
    // (0 between cycles; the paused time while stopped with a paused state).
    static FTLabelText remainingLabelFor(const FTRemainingTimeInterpreter& interpreter, int32_t t,
                                         const std::optional<FTTimerState>& pausedState, int32_t keypadValue);
    // The repeat label of a snapshot: empty during the delay and without further cycles,
    // "cycle ✕ count" while a cycle runs, "gap • cycle ✕ count" between cycles. Its
    // accessibility text counts the remaining repeats.
    static FTLabelText repeatLabelFor(const FTRemainingTimeInterpreter& interpreter, const FTTimerSnapshot& snapshot);

private:
    explicit FTQuickTimer(const FTCommonDeps& deps);
    void build(std::function<bool()> isApplicationActive);
    void updateState(const std::function<void(FTQuickTimerState&)>& change);
    // Reads the store's paused state into the published state.
    void syncPausedState();

    const FTCommonDeps deps_;
    const std::shared_ptr<FTUserDefaults> userDefaults_;
    std::shared_ptr<FTRemainingTimeInterpreter> interpreter_;
    Subject<int64_t> inputs_;
    std::shared_ptr<FTTimerModel> timerModel_;
    std::shared_ptr<FTVoiceModel> voiceModel_;
    BehaviorSubject<FTQuickTimerState> state_{FTQuickTimerState{}};
    BehaviorSubject<int64_t> activeTimerCount_{0};
    SubscriptionBag subscriptions_;
};

}  // namespace tarnwick
