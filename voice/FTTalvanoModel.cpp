#include "voice/FTTalvanoModel.h"

namespace tarnwick {

FTTalvanoModel::FTTalvanoModel(const QString& uuid, std::shared_ptr<FTUserDefaults> userDefaults)
    : timerUUID_(uuid), userDefaults_(std::move(userDefaults)) {}

std::shared_ptr<FTTalvanoModel> FTTalvanoModel::initWithUUID(const QString& uuid,
                                                             std::shared_ptr<FTUserDefaults> userDefaults,
                                                             const QString& chainID,
                                                             std::shared_ptr<FTSpeechSynthesizer> speechSynthesizer,
                                                             std::shared_ptr<FTWakenessController> wakenessController,
                                                             FTTalvanoEnvironment environment) {
    auto pair = std::make_shared<FTTalvanoModel>(uuid, std::move(userDefaults));
    const auto& settings = pair->userDefaults_;
    auto interpreter = std::make_shared<FTRemainingTimeInterpreter>(settings);
    pair->timerModel_ = FTTimerModel::initWithInputs(pair->inputs_.signal(), interpreter, uuid, wakenessController, uuid,
                                                     chainID, settings, std::move(environment.timer));
    auto globalUserDefaults = speechSynthesizer->globalUserDefaults();
    pair->voiceModel_ = FTVoiceModel::initWithSnapshotSignal(pair->timerModel_->snapshotSignal(), uuid, interpreter,
                                                             std::move(speechSynthesizer), std::move(wakenessController),
                                                             settings, uuid, std::move(globalUserDefaults),
                                                             std::move(environment.voice));
    std::weak_ptr<FTTalvanoModel> weak = pair;
    pair->countingDownSubscription_ = pair->timerModel_->countingDownSignal().subscribe([weak](const bool& on) {
        if (auto self = weak.lock()) self->voiceModel_->setPlaybackOn(on, self->userDefaults_);
    });
    return pair;
}

FTTimerPairFactory FTTalvanoModel::pairFactory(std::weak_ptr<FTSpeechSynthesizer> speechSynthesizer,
                                               std::weak_ptr<FTWakenessController> wakenessController,
                                               FTTalvanoEnvironment environment) {
    return [speechSynthesizer, wakenessController, environment](const QString& uuid,
                                                                std::shared_ptr<FTUserDefaults> profile,
                                                                const QString& chainID) -> std::shared_ptr<FTTimerPair> {
        auto synthesizer = speechSynthesizer.lock();
        auto wakeness = wakenessController.lock();
        if (!synthesizer || !wakeness) return nullptr;
        return initWithUUID(uuid, std::move(profile), chainID, std::move(synthesizer), std::move(wakeness), environment);
    };
}

}  // namespace tarnwick
