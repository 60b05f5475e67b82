/*
 * Drives the chains while they run. The runner holds the chain list and starts or stops timers
 * through the chains' registry. It passes itself as each started model's delegate, so the end of a
 * timer calls back into totalRemainingTimeReachedZeroForTimer. That callback finds the ended
 * timer's chain, picks the next UUID (or the first while repeats allow) and posts its start on the
 * main loop after a gap. Each event is sent after the state it reports is set.
 */
#include "collections/FTChainRunner.h"

#include "settings/FTUserDefaults.h"
#include "settings/ReminderTypes.h"

namespace tarnwick {

// Built with make_shared because startTimer and the progression call shared_from_this and
// weak_from_this, which would throw std::bad_weak_ptr on a runner not owned by a shared_ptr.
std::shared_ptr<FTChainRunner> FTChainRunner::initWithCommonDeps(const FTCommonDeps& deps) {
    auto runner = std::make_shared<FTChainRunner>(deps);
    runner->chains_.reloadAllChains();
    return runner;
}

FTChainRunner::FTChainRunner(const FTCommonDeps& deps)
    : deps_(deps), chains_(deps.globalUserDefaults) {}

// Linear scan, chain by chain; when a UUID sits in two chains, the earlier chain wins.
std::optional<std::pair<int, int>> FTChainRunner::indexPathOfUUID(const QString& uuid) const {
    const auto& chains = chains_.timerChains();
    for (qsizetype section = 0; section < chains.size(); ++section) {
        const qsizetype item = chains.at(section)->timerUUIDs.indexOf(uuid);
        if (item >= 0) return std::make_pair(int(section), int(item));
    }
    return std::nullopt;
}

std::shared_ptr<FTTimerPair> FTChainRunner::startTimer(const QString& uuid,
                                                       bool resumeIfApplicable) {
    const auto path = indexPathOfUUID(uuid);
    if (!path) return nullptr;
    const auto& chain = chains_.timerChains().at(path->first);
    chain->setRepeatedCyclesSoFar(0);
    // Every timer of the chain stops, the one being started included, so afterwards only this
    // start runs in the chain.
    for (const QString& other : chain->timerUUIDs)
        deps_.chainTimersController->stopTalvanoModelForUUID(other);
    events_.send({FTChainRunnerEvent::Kind::PassesChanged, uuid, QString(), 0});
    auto pair = deps_.chainTimersController->startTimerWithID(uuid, resumeIfApplicable,
                                                              shared_from_this());
    if (pair) events_.send({FTChainRunnerEvent::Kind::TimerStarted, uuid, QString(), 0});
    return pair;
}

void FTChainRunner::stopTimer(const QString& uuid) {
    deps_.chainTimersController->removeTalvanoModelForUUID(uuid);
}

QStringList FTChainRunner::resumePersistedTimers() {
    QStringList resumed;
    for (const QString& uuid : deps_.chainTimersController->persistedTimersToResume()) {
        auto pair = deps_.chainTimersController->resumePersistedActiveTimerForUUID(uuid);
        if (!pair) continue;
        // The resumed model gets the runner as delegate here, so its end continues the chain like
        // a user start; a UUID the registry cannot resume is skipped.
        pair->timerModel()->setDelegate(shared_from_this());
        resumed << uuid;
        events_.send({FTChainRunnerEvent::Kind::TimerStarted, uuid, QString(), 0});
    }
    return resumed;
}

double FTChainRunner::gapAfterTimerEndedReminderType(uint64_t type) {
    return type == FTTimerEndedReminderTypeZero || type == FTTimerEndedReminderTypeRingingSound ||
                   type == FTTimerEndedReminderTypeNone
               ? 1.0
               : 2.0;
}

// With repeats 1 and one pass done the text is "1 / 2"; with repeats -1 it is "1 / ∞". Widening to
// qint64 keeps repeats + 1 from overflowing at INT32_MAX.
QString FTChainRunner::repeatCounterText(const FTChain& chain) {
    if (chain.repeats() == 0) return QStringLiteral("- / -");
    const QString total =
        chain.repeats() < 0 ? QStringLiteral("∞") : QString::number(qint64(chain.repeats()) + 1);
    return QStringLiteral("%1 / %2").arg(chain.repeatedCyclesSoFar()).arg(total);
}

void FTChainRunner::totalRemainingTimeReachedZeroForTimer(
    const std::shared_ptr<FTTimerModel>& timer) {
    const QString ended = timer ? timer->UUID() : QString();
    if (ended.isEmpty()) return;
    const auto path = indexPathOfUUID(ended);
    if (!path) return;
    const auto& chain = chains_.timerChains().at(path->first);
    QString next;
    // For the chain's last timer: with repeats 1, the first end sees 0 < 1, wraps to the first
    // timer and counts 1; the next end sees 1 < 1 false, counts 2 and nothing starts. Repeats 0
    // stops after one pass; a negative value never stops.
    if (path->second == chain->timerUUIDs.size() - 1) {
        const bool repeats =
            chain->repeats() < 0 || chain->repeatedCyclesSoFar() < chain->repeats();
        if (repeats) next = chain->timerUUIDs.first();
        chain->setRepeatedCyclesSoFar(chain->repeatedCyclesSoFar() + 1);
        events_.send({FTChainRunnerEvent::Kind::PassesChanged, ended, QString(), 0});
    } else {
        next = chain->timerUUIDs.at(path->second + 1);
    }
    if (next.isEmpty()) return;

    const auto global = deps_.globalUserDefaults;
    const double gap = gapAfterTimerEndedReminderType(
        global->timerUserDefaultsForUUID(ended)->timerEndedReminderType());
    const QString reason = QString::fromLatin1(kWaitBetweenChainsReason);
    const bool useLocation = global->shouldUseLocationService();
    auto wakeness = deps_.wakenessController;
    DispatchQueue* mainQueue = deps_.mainQueue.get();
    events_.send({FTChainRunnerEvent::Kind::HandOver, ended, next, gap});
    if (wakeness) wakeness->setProcessAwake(true, reason, false, useLocation, mainQueue, [] {});
    // The start is not cancelled: a stop during the gap does not keep the next timer back.
    std::weak_ptr<FTChainRunner> weakSelf = weak_from_this();
    // The weak pointer keeps the pending start from prolonging the runner's life. When the runner
    // is gone the start is skipped, but the wake hold taken above is still released.
    deps_.mainLoop->postAfter(gap, [weakSelf, next, wakeness, reason, useLocation, mainQueue] {
        if (auto self = weakSelf.lock()) {
            if (self->deps_.chainTimersController->startTimerWithID(next, false, self))
                self->events_.send({FTChainRunnerEvent::Kind::TimerStarted, next, QString(), 0});
        }
        if (wakeness)
            wakeness->setProcessAwake(false, reason, false, useLocation, mainQueue, [] {});
    });
}

}  // namespace tarnwick
