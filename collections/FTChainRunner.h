#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "collections/FTChain.h"
#include "core/Signal.h"
#include "device/FTCommonDeps.h"
#include "engine/FTActiveTimersController.h"
#include "engine/FTTimerModel.h"

namespace tarnwick {

// What the runner did, for whoever draws the chains: a timer began counting down (`uuid`; by
// the user, after a gap, or resumed), a chain handed over from `uuid` to `nextUUID` (the next
// starts `gap` seconds later), or a chain's pass count changed (`uuid` a timer of it).
struct FTChainRunnerEvent {
    enum class Kind { TimerStarted, HandOver, PassesChanged };
    Kind kind = Kind::TimerStarted;
    QString uuid;
    QString nextUUID;
    double gap = 0;
};

// The chains running without their widgets: the list of chains, and the progression from
// timer to timer over the chains' registry. When a chain's timer reaches zero, the next timer
// of that chain starts after a gap (1 s when the ended timer's end announcement is the zero,
// the ringing sound or nothing, else 2 s), during which the process is held awake under
// "WaitBetweenChains"; after the last timer the chain starts over while its repeat setting
// allows. A start by the user stops the chain's other timers and resets its pass count, so
// one timer per chain runs, while several chains run side by side. Timers resumed after a
// restart (their persisted ending time) continue their chain the same way.
//
// The chains screen draws what this holds and calls these operations for its taps; the
// terminal mode goes through the same operations.
// Thread: the main thread; the gap is a task on the bundle's main loop.
class FTChainRunner : public FTTimerModelDelegate,
                      public std::enable_shared_from_this<FTChainRunner> {
  public:
    static constexpr const char* kWaitBetweenChainsReason = "WaitBetweenChains";

    // Over the bundle's global store, its chains' registry, main loop and wakeness controller.
    // Reads the chains at once.
    static std::shared_ptr<FTChainRunner> initWithCommonDeps(const FTCommonDeps& deps);

    FTChainList& chainList() { return chains_; }
    const FTChainList& chainList() const { return chains_; }

    // (chain index, timer index) of the first chain, in list order, holding `uuid`; none.
    std::optional<std::pair<int, int>> indexPathOfUUID(const QString& uuid) const;

    // A start by the user: stops every timer of the timer's chain, resets the chain's pass
    // count to 0, then starts this one (from a paused state when `resumeIfApplicable` and one is
    // held). Null, and nothing stopped, when the timer is in no chain.
    std::shared_ptr<FTTimerPair> startTimer(const QString& uuid, bool resumeIfApplicable = false);
    // A stop by the user: the timer stops and leaves the registry; its chain's pass count and
    // other timers stay as they are.
    void stopTimer(const QString& uuid);

    // Resumes every chain timer whose persisted ending time lies ahead (cause 3), each going on
    // with its chain when it ends. The resumed UUIDs, in chain order.
    QStringList resumePersistedTimers();

    // FTTimerModelDelegate: the progression, once per end of a chain timer.
    void totalRemainingTimeReachedZeroForTimer(const std::shared_ptr<FTTimerModel>& timer) override;

    // Seconds between the end of a timer and the start of the next, from the ended timer's
    // end announcement type.
    static double gapAfterTimerEndedReminderType(uint64_t type);
    // The tail cell's counter: "- / -" when the chain does not repeat, else passes so far and
    // "∞" or the number of passes in all ("1 / 2").
    static QString repeatCounterText(const FTChain& chain);

    // Every event, on the main thread, after the runner's state changed.
    Signal<FTChainRunnerEvent> eventSignal() const { return events_.signal(); }

    explicit FTChainRunner(const FTCommonDeps& deps);

  private:
    Subject<FTChainRunnerEvent> events_;
    FTCommonDeps deps_;
    FTChainList chains_;
};

}  // namespace tarnwick
