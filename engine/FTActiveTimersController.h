#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/Signal.h"
#include "engine/FTTimerModel.h"
#include "engine/FTTimerOwner.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {

// One registered timer: its timer model and whatever speaks for it (the voice layer's
// FTTalvanoModel; tests may register bare timer models). Kept by the registry until removed.
// Thread: the main thread.
class FTTimerPair {
  public:
    virtual ~FTTimerPair() = default;
    virtual const QString& timerUUID() const = 0;
    virtual const std::shared_ptr<FTTimerModel>& timerModel() const = 0;
};

// Makes the pair of one timer over its profile; the chain ID is the registry's (empty for
// advanced timers). Null when the services a pair needs are gone (the process is ending):
// the registry then has nothing to return. Called on the main thread, under the registry's
// lock.
using FTTimerPairFactory = std::function<std::shared_ptr<FTTimerPair>(
    const QString& uuid, std::shared_ptr<FTUserDefaults> profile, const QString& chainID)>;

// The registry of the running timers of one collection: the advanced timers (no chain ID) or
// the timer chains (chain ID "TheOnlyChain"). Each timer gets a pair on first need, kept until
// removeTalvanoModelForUUID(); the registry starts timers by UUID or by name, stops them,
// resumes those that were running when the process ended (cause 3) and counts those that
// count down (overtime included).
//
// The collection's timers are read from the global store on every call: "AllTimerUUIDs" for
// advanced timers, every UUID of every chain of "TimerChains" for chains, in that order.
// Times are whole seconds; a clock time is seconds after local midnight.
//
// Thread: every operation on the main thread. The pairs, the active set and the count are
// guarded by one recursive lock, held while timer models are told to stop (a stop reports
// back through setOneTimerActive on the same thread).
class FTActiveTimersController final
    : public FTTimerOwner,
      public std::enable_shared_from_this<FTActiveTimersController> {
  public:
    static constexpr const char* kChainsChainID = "TheOnlyChain";

    // `makePair` builds pairs (it holds the speech queue and the wakeness controller weakly,
    // as the registry holds the shared bundle); `globalUserDefaults` is the global store,
    // whose clock is the registry's clock.
    static std::shared_ptr<FTActiveTimersController> initWithPairFactory(
        FTTimerPairFactory makePair, std::shared_ptr<FTUserDefaults> globalUserDefaults,
        const QString& chainID = QString());

    bool isForChains() const { return !chainID_.isEmpty(); }
    const QString& chainID() const { return chainID_; }
    const std::shared_ptr<FTUserDefaults>& globalUserDefaults() const {
        return globalUserDefaults_;
    }

    // The pair of `uuid`; when there is none and `createIfNeeded`, a new one over the timer's
    // profile, whose counting-down signal from then on drives the active set. Null for an
    // empty UUID, or when none exists and none is made.
    std::shared_ptr<FTTimerPair> talvanoModelForID(const QString& uuid, bool createIfNeeded);

    // Starts the timer from its profile: a duration timer (timing mode 0) with its face value,
    // or with its paused state when `resumeIfApplicable` and one is held; an ending-time timer
    // (mode 1) with the seconds until the next occurrence of its clock time (a clock time
    // equal to now gives 0, which stops it). Other modes start nothing. Sets the model's
    // delegate (weak; may be null). Returns the pair, created if needed (null only when no
    // pair can be made).
    std::shared_ptr<FTTimerPair> startTimerWithID(
        const QString& uuid, bool resumeIfApplicable,
        const std::shared_ptr<FTTimerModelDelegate>& delegate);

    // The first timer of the collection, in collection order, whose profile's name equals
    // `name` ignoring case; none for an empty name.
    std::optional<QString> timerUUIDForName(const QString& name) const;

    // Stops the timer (a stop as the user's); its pair stays registered.
    void stopTalvanoModelForUUID(const QString& uuid);
    // Drops the pair, then stops its timer. Used when the user stops or deletes a timer.
    void removeTalvanoModelForUUID(const QString& uuid);

    // FTTimerOwner: stops every registered timer (pairs stay); the size of the active set.
    void stopAllActiveTimers() override;
    int64_t activeTimerCount() const override;
    Signal<int64_t> activeTimerCountSignal() const override { return activeTimerCount_.signal(); }

    // Whether any timer of the collection has a persisted ending time that has not passed.
    bool hasPersistedUnexpiredTimer() const;
    // Those timers' UUIDs, in collection order.
    QStringList persistedTimersToResume() const;
    // Resumes a timer from its persisted ending time with cause 3, keeping that ending time:
    // the timer runs for the seconds left (rounded to the nearest second), with the cycle
    // length of its face value (duration) or of the seconds left (ending time). Null, and no
    // pair made, when the timer has no unexpired ending time.
    std::shared_ptr<FTTimerPair> resumePersistedActiveTimerForUUID(const QString& uuid);

    // Adds or removes `uuid` in the active set, then publishes its size. Called by the pairs'
    // counting-down signals; public so that a test can drive it.
    void setOneTimerActive(bool active, const QString& uuid);
    // The UUIDs of the timers counting down now.
    QSet<QString> activeUUIDs() const;
    // Every UUID of the collection, in collection order (duplicates kept).
    QStringList collectionTimerUUIDs() const;

    // Seconds from the local time of day `now` to the next occurrence of the clock time
    // `target` (both seconds after midnight): target − now, plus a day when target < now.
    static int32_t secondsUntilNextOccurrence(int32_t target, int32_t now);

    FTActiveTimersController(FTTimerPairFactory makePair,
                             std::shared_ptr<FTUserDefaults> globalUserDefaults,
                             const QString& chainID);

  private:
    std::shared_ptr<FTTimerPair> pairLocked(const QString& uuid, bool createIfNeeded);
    int32_t secondsAfterLocalMidnight() const;

    const FTTimerPairFactory makePair_;
    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    const QString chainID_;

    mutable std::recursive_mutex mutex_;
    QHash<QString, std::shared_ptr<FTTimerPair>> talvanoModels_;
    std::map<QString, Subscription> countingDownSubscriptions_;
    QSet<QString> activeUUIDs_;
    BehaviorSubject<int64_t> activeTimerCount_{0};
};

}  // namespace tarnwick
