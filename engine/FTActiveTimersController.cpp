/*
 * Keeps one pair per timer UUID for this collection and creates each one on first need, using the
 * factory over the profile the global store returns. Starting, stopping and resuming a timer all
 * go through the timer model's updateTimeManuallyTo. The resulting counting-down changes come back
 * to setOneTimerActive through the subscription made in pairLocked, and setOneTimerActive
 * publishes the active set's size. The recursive lock guards the pair map, the subscriptions and
 * the active set, and it can stay held while that callback re-enters on the same thread.
 * Collection membership and profiles are read from the global store again on every call.
 */
#include "engine/FTActiveTimersController.h"

#include <QTime>
#include <QVariantList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {
constexpr int32_t kSecondsPerDay = 86400;
}

FTActiveTimersController::FTActiveTimersController(
    FTTimerPairFactory makePair, std::shared_ptr<FTUserDefaults> globalUserDefaults,
    const QString& chainID)
    : makePair_(std::move(makePair)),
      globalUserDefaults_(std::move(globalUserDefaults)),
      chainID_(chainID) {}

std::shared_ptr<FTActiveTimersController> FTActiveTimersController::initWithPairFactory(
    FTTimerPairFactory makePair, std::shared_ptr<FTUserDefaults> globalUserDefaults,
    const QString& chainID) {
    return std::make_shared<FTActiveTimersController>(std::move(makePair),
                                                      std::move(globalUserDefaults), chainID);
}

std::shared_ptr<FTTimerPair> FTActiveTimersController::talvanoModelForID(const QString& uuid,
                                                                         bool createIfNeeded) {
    std::lock_guard lock(mutex_);
    return pairLocked(uuid, createIfNeeded);
}

// The caller holds mutex_. A pair without a timer model is not registered, so every stored pair
// has a model.
std::shared_ptr<FTTimerPair> FTActiveTimersController::pairLocked(const QString& uuid,
                                                                  bool createIfNeeded) {
    if (uuid.isEmpty()) return nullptr;
    if (auto existing = talvanoModels_.value(uuid)) return existing;
    if (!createIfNeeded || !makePair_) return nullptr;
    auto profile = globalUserDefaults_->timerUserDefaultsForUUID(uuid, QString());
    auto pair = makePair_(uuid, profile, chainID_);
    if (!pair || !pair->timerModel()) return nullptr;
    talvanoModels_.insert(uuid, pair);
    std::weak_ptr<FTActiveTimersController> weak = weak_from_this();
    // The subscription holds the registry weakly, so a pair that outlives the registry stops
    // reporting instead of keeping the registry alive. It is keyed by UUID so that
    // removeTalvanoModelForUUID can drop it.
    countingDownSubscriptions_[uuid] =
        pair->timerModel()->countingDownSignal().subscribe([weak, uuid](const bool& on) {
            if (auto self = weak.lock()) self->setOneTimerActive(on, uuid);
        });
    return pair;
}

void FTActiveTimersController::setOneTimerActive(bool active, const QString& uuid) {
    int64_t count = 0;
    {
        std::lock_guard lock(mutex_);
        const qsizetype before = activeUUIDs_.size();
        if (active)
            activeUUIDs_.insert(uuid);
        else
            activeUUIDs_.remove(uuid);
        // Adding a UUID that is already present, or removing one that is absent, leaves the size
        // unchanged and returns without publishing, so subscribers see each count only once.
        if (activeUUIDs_.size() == before) return;
        count = activeUUIDs_.size();
    }
    // The count is sent after this function's own guard ends, but a caller that already holds the
    // recursive lock still holds it here.
    activeTimerCount_.send(count);
}

QSet<QString> FTActiveTimersController::activeUUIDs() const {
    std::lock_guard lock(mutex_);
    return activeUUIDs_;
}

int64_t FTActiveTimersController::activeTimerCount() const {
    return activeTimerCount_.value();
}

// Example: target 3600 (01:00) and now 82800 (23:00) give 3600 − 82800 + 86400 = 7200; equal times
// give 0.
int32_t FTActiveTimersController::secondsUntilNextOccurrence(int32_t target, int32_t now) {
    return target >= now ? target - now : target - now + kSecondsPerDay;
}

int32_t FTActiveTimersController::secondsAfterLocalMidnight() const {
    const QTime time = globalUserDefaults_->clock()->localNow().time();
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

std::shared_ptr<FTTimerPair> FTActiveTimersController::startTimerWithID(
    const QString& uuid, bool resumeIfApplicable,
    const std::shared_ptr<FTTimerModelDelegate>& delegate) {
    std::shared_ptr<FTTimerPair> pair = talvanoModelForID(uuid, true);
    if (!pair) return nullptr;
    const auto& model = pair->timerModel();
    model->setDelegate(delegate);
    const auto& profile = model->userDefaults();
    const int64_t faceValue = profile->timerFaceValue();
    int32_t seconds = 0;
    switch (profile->timingMode()) {
        case FTTimingModeByEndingTime:
            // A damaged face value outside the day reads as the nearest clock time.
            seconds = secondsUntilNextOccurrence(
                int32_t(std::clamp<int64_t>(faceValue, 0, kSecondsPerDay - 1)),
                secondsAfterLocalMidnight());
            break;
        case FTTimingModeByDuration:
            // −1 asks the model to resume its paused state, and the model resumes only when it is
            // idle.
            if (resumeIfApplicable && profile->inMemoryRestorableState)
                seconds = -1;
            else
                // A damaged face value (negative, or beyond 32 bits) starts nothing.
                seconds = faceValue > 0 && faceValue <= std::numeric_limits<int32_t>::max()
                              ? int32_t(faceValue)
                              : 0;
            break;
        default:
            return pair;
    }
    // An ending time equal to now gives 0 here, which stops the timer.
    model->updateTimeManuallyTo(seconds);
    return pair;
}

QStringList FTActiveTimersController::collectionTimerUUIDs() const {
    QStringList uuids;
    if (isForChains()) {
        for (const QVariant& chain : globalUserDefaults_->timerChains())
            for (const QVariant& uuid : chain.toList()) uuids.append(uuid.toString());
    } else {
        for (const QVariant& uuid : globalUserDefaults_->customTimerUUIDs())
            uuids.append(uuid.toString());
    }
    return uuids;
}

std::optional<QString> FTActiveTimersController::timerUUIDForName(const QString& name) const {
    if (name.isEmpty()) return std::nullopt;
    // The lock is held across the store reads, and the first match in collection order wins.
    std::lock_guard lock(mutex_);
    for (const QString& uuid : collectionTimerUUIDs()) {
        if (uuid.isEmpty()) continue;
        auto profile = globalUserDefaults_->timerUserDefaultsForUUID(uuid, QString());
        if (profile->timerName().compare(name, Qt::CaseInsensitive) == 0) return uuid;
    }
    return std::nullopt;
}

void FTActiveTimersController::stopTalvanoModelForUUID(const QString& uuid) {
    std::lock_guard lock(mutex_);
    // Only an existing pair is stopped; an unknown UUID does nothing and no pair is made. Stopping
    // with 0 lets a duration timer with 2 or more seconds left keep its paused state for a later
    // resume.
    if (auto pair = talvanoModels_.value(uuid)) pair->timerModel()->updateTimeManuallyTo(0);
}

void FTActiveTimersController::removeTalvanoModelForUUID(const QString& uuid) {
    std::lock_guard lock(mutex_);
    auto pair = talvanoModels_.take(uuid);
    if (!pair) return;
    // The stop still reaches the active set through the pair's subscription; only then is
    // the subscription dropped with the pair.
    pair->timerModel()->updateTimeManuallyTo(0);
    countingDownSubscriptions_.erase(uuid);
    // This explicit removal covers a timer that was not counting down. When the subscription has
    // already removed it, the size is unchanged and nothing is published.
    setOneTimerActive(false, uuid);
}

void FTActiveTimersController::stopAllActiveTimers() {
    std::lock_guard lock(mutex_);
    // The loop runs over a copy of the pairs, and each stop reports back through setOneTimerActive
    // under this same recursive lock.
    const auto pairs = talvanoModels_.values();
    for (const auto& pair : pairs) pair->timerModel()->updateTimeManuallyTo(0);
}

bool FTActiveTimersController::hasPersistedUnexpiredTimer() const {
    return !persistedTimersToResume().isEmpty();
}

QStringList FTActiveTimersController::persistedTimersToResume() const {
    QStringList uuids;
    for (const QString& uuid : collectionTimerUUIDs()) {
        // Empty UUIDs and repeats (a UUID listed more than once in the collection) are skipped, so
        // each UUID appears once.
        if (uuid.isEmpty() || uuids.contains(uuid)) continue;
        if (globalUserDefaults_->timerUserDefaultsForUUID(uuid, QString())
                ->hasPersistedUnexpiredTimer())
            uuids.append(uuid);
    }
    return uuids;
}

std::shared_ptr<FTTimerPair> FTActiveTimersController::resumePersistedActiveTimerForUUID(
    const QString& uuid) {
    if (uuid.isEmpty()) return nullptr;
    auto profile = globalUserDefaults_->timerUserDefaultsForUUID(uuid, QString());
    if (!profile->hasPersistedUnexpiredTimer()) return nullptr;
    // restoredTimeRemaining rounds the seconds left to the nearest whole second, with a minimum of
    // 1, and gives 0 once the ending has passed; an ending 12.4 s ahead resumes with 12.
    const double ending = Clock::referenceSecondsFromDate(*profile->expectedEndingTime());
    const int32_t remaining =
        FTTimerModel::restoredTimeRemaining(ending, globalUserDefaults_->clock()->now());
    if (remaining <= 0) return nullptr;
    // The lock is taken only after these checks, so an expired timer never gets a pair.
    std::lock_guard lock(mutex_);
    auto pair = pairLocked(uuid, true);
    if (!pair) return nullptr;
    const int64_t faceValue = profile->timerFaceValue();
    // Example: a duration timer with face value 300 and 120 s left resumes a 300 s cycle at 120.
    // An ending-time timer, or one with a face value out of range, uses the 120 left as its cycle.
    const int32_t cycle = profile->timingMode() == FTTimingModeByEndingTime || faceValue <= 0 ||
                                  faceValue > std::numeric_limits<int32_t>::max()
                              ? remaining
                              : int32_t(faceValue);
    // The seconds left are passed as the total, so the model continues mid-countdown instead of
    // starting from a full cycle count.
    pair->timerModel()->updateTimeManuallyTo(cycle, remaining, 3);
    return pair;
}

}  // namespace tarnwick
