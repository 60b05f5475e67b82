#pragma once

#include <QString>
#include <memory>

#include "voice/FTSpeechSynthesizer.h"
#include "engine/FTActiveTimersController.h"
#include "engine/FTTimerModel.h"
#include "settings/FTUserDefaults.h"
#include "voice/FTVoiceModel.h"
#include "platform/api/FTWakenessController.h"
#include "core/Signal.h"

namespace tarnwick {

// The surroundings of a timer pair: those of its timer model and of its voice model.
struct FTTalvanoEnvironment {
    FTTimerEnvironment timer;
    FTVoiceEnvironment voice;
};

// One advanced or chained timer: a timer model and its voice model over one interpreter and
// the timer's settings object, the process kept awake while the timer counts down. The timer
// model takes no inputs (it is driven by updateTimeManuallyTo); both use the timer's UUID as
// their keep-awake reason. The global store is the speech queue's.
// Thread: the main thread.
class FTTalvanoModel final : public FTTimerPair {
public:
    static std::shared_ptr<FTTalvanoModel> initWithUUID(const QString& uuid, std::shared_ptr<FTUserDefaults> userDefaults,
                                                        const QString& chainID,
                                                        std::shared_ptr<FTSpeechSynthesizer> speechSynthesizer,
                                                        std::shared_ptr<FTWakenessController> wakenessController,
                                                        FTTalvanoEnvironment environment);

    // What a registry makes its pairs with: an FTTalvanoModel over the timer's profile, the
    // speech queue and the wakeness controller (held weakly: no pair is made once they are
    // gone) and `environment`.
    static FTTimerPairFactory pairFactory(std::weak_ptr<FTSpeechSynthesizer> speechSynthesizer,
                                          std::weak_ptr<FTWakenessController> wakenessController,
                                          FTTalvanoEnvironment environment);

    const QString& timerUUID() const override { return timerUUID_; }
    const std::shared_ptr<FTVoiceModel>& voiceModel() const { return voiceModel_; }
    const std::shared_ptr<FTTimerModel>& timerModel() const override { return timerModel_; }
    const std::shared_ptr<FTUserDefaults>& userDefaults() const { return userDefaults_; }

    FTTalvanoModel(const QString& uuid, std::shared_ptr<FTUserDefaults> userDefaults);

private:
    const QString timerUUID_;
    const std::shared_ptr<FTUserDefaults> userDefaults_;
    Subject<int64_t> inputs_;  // nothing is ever sent
    std::shared_ptr<FTTimerModel> timerModel_;
    std::shared_ptr<FTVoiceModel> voiceModel_;
    Subscription countingDownSubscription_;
};

}  // namespace tarnwick
