/*
 * Builds the four kinds of Intent, checks their arguments and carries them out against the
 * application shell. Each factory fills only the fields its kind reads and leaves the rest at
 * their defaults. dispatch first runs validateIntent, then hands quick-timer intents to the link
 * handler built over the same loop and target. It handles named timers itself: it switches tab and
 * resets the stack at once, then posts the start on the main loop, holding the target only weakly
 * throughout.
 */
#include "app/IntentDispatcher.h"

namespace tarnwick {

Intent Intent::quickTimerForDuration(int32_t seconds, bool fullscreen) {
    Intent intent;
    intent.kind = Kind::QuickTimerForDuration;
    intent.seconds = seconds;
    intent.fullscreen = fullscreen;
    return intent;
}

Intent Intent::quickTimerWithEndingTime(int hour, int minute, bool fullscreen) {
    Intent intent;
    intent.kind = Kind::QuickTimerWithEndingTime;
    intent.hour = hour;
    intent.minute = minute;
    intent.fullscreen = fullscreen;
    return intent;
}

Intent Intent::advancedTimer(const QString& name, bool fullscreen) {
    Intent intent;
    intent.kind = Kind::AdvancedTimer;
    intent.name = name;
    intent.fullscreen = fullscreen;
    return intent;
}

Intent Intent::timerChain(const QString& name, bool fullscreen) {
    // Built as an advanced-timer intent with only the kind changed, so both kinds carry name and
    // fullscreen the same way.
    Intent intent = advancedTimer(name, fullscreen);
    intent.kind = Kind::TimerChain;
    return intent;
}

std::optional<IntentError> validateIntent(const Intent& intent) {
    switch (intent.kind) {
        case Intent::Kind::QuickTimerForDuration:
            return std::nullopt;
        case Intent::Kind::QuickTimerWithEndingTime:
            if (intent.hour < 0 || intent.hour > 23)
                return IntentError{QStringLiteral("hour"),
                                   QStringLiteral("hour must be 0–23, not %1").arg(intent.hour)};
            if (intent.minute < 0 || intent.minute > 59)
                return IntentError{
                    QStringLiteral("minute"),
                    QStringLiteral("minute must be 0–59, not %1").arg(intent.minute)};
            return std::nullopt;
        case Intent::Kind::AdvancedTimer:
        case Intent::Kind::TimerChain:
            if (intent.name.trimmed().isEmpty())
                return IntentError{QStringLiteral("name"),
                                   QStringLiteral("name must name a timer; it is empty")};
            return std::nullopt;
    }
    // Reached only for a Kind value outside the enumerators, such as one cast from an integer;
    // such an intent is not refused.
    return std::nullopt;
}

IntentDispatcher::IntentDispatcher(RunLoop& mainLoop, std::weak_ptr<IntentTarget> target)
    : mainLoop_(mainLoop), target_(target), links_(mainLoop, target) {}

std::optional<IntentError> IntentDispatcher::dispatch(const Intent& intent) {
    // Validation comes first, so a refused intent changes no tab and schedules nothing.
    if (auto error = validateIntent(intent)) return error;
    switch (intent.kind) {
        case Intent::Kind::QuickTimerForDuration:
            links_.startQuickTimerForDuration(intent.seconds, intent.fullscreen);
            return std::nullopt;
        case Intent::Kind::QuickTimerWithEndingTime:
            links_.startQuickTimerWithEndingTime(intent.hour, intent.minute, intent.fullscreen);
            return std::nullopt;
        case Intent::Kind::AdvancedTimer:
        case Intent::Kind::TimerChain:
            break;
    }
    auto target = target_.lock();
    // A target already gone is not an error: the intent was valid, so none is returned and nothing
    // happens.
    if (!target) return std::nullopt;
    const bool chain = intent.kind == Intent::Kind::TimerChain;
    const int tab = chain ? kTimerChainsTabIndex : kAdvancedTimersTabIndex;
    target->selectTab(tab);
    // The tab switch and stack reset happen now; only the start waits for the delay.
    target->popTabToRoot(tab);
    mainLoop_.postAfter(
        LinkHandler::kEntryDelaySeconds,
        [weak = target_, chain, name = intent.name.trimmed(), fullscreen = intent.fullscreen] {
            auto target = weak.lock();
            // Checked again when the closure runs, since the target may be destroyed during the
            // delay.
            if (!target) return;
            if (chain)
                target->startTimerChainByName(name, fullscreen);
            else
                target->startAdvancedTimerByName(name, fullscreen);
        });
    return std::nullopt;
}

}  // namespace tarnwick
