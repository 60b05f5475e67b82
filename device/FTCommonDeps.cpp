/*
 * Hands out default emoji in a process-wide rotation and builds the advanced and chain timer
 * registries from the services already set on the bundle.
 */
#include "device/FTCommonDeps.h"

#include "voice/FTTalvanoModel.h"

namespace tarnwick {

const QStringList& FTDefaultEmojiRotation::defaultEmojis() {
    static const QStringList emojis{QStringLiteral("😊"), QStringLiteral("😀"), QStringLiteral("😄"),
                                    QStringLiteral("😁"), QStringLiteral("🙂")};
    return emojis;
}

QString FTDefaultEmojiRotation::nextEmoji() {
    const auto& emojis = defaultEmojis();
    // fetch_add gives every caller its own counter value even across threads; with the five emoji,
    // counter 7 picks index 2.
    return emojis.at(qsizetype(next_.fetch_add(1) % uint64_t(emojis.size())));
}

void FTCommonDeps::createTimerRegistries(std::function<bool()> isApplicationActive) {
    FTTalvanoEnvironment environment{
        FTTimerEnvironment{mainLoop, clock, notificationCenter, analytics},
        FTVoiceEnvironment{mainQueue, backgroundQueue, analytics, deviceEffects,
                           std::move(isApplicationActive)}};
    auto makePair = FTTalvanoModel::pairFactory(speechSynthesizer, wakenessController, environment);
    // Both registries are built from the same makePair and user defaults; only the chain registry
    // receives the chain ID.
    customTimersController =
        FTActiveTimersController::initWithPairFactory(makePair, globalUserDefaults);
    chainTimersController = FTActiveTimersController::initWithPairFactory(
        makePair, globalUserDefaults,
        QString::fromLatin1(FTActiveTimersController::kChainsChainID));
}

}  // namespace tarnwick
