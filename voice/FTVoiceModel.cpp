/*
 * Turns each timer snapshot into speech. initWithSnapshotSignal subscribes a weak callback to the
 * snapshot signal and queues a background load. Each snapshot then runs speakIfNeededWithSnapshot,
 * which gets a reminding-point type from the interpreter and the timer's user defaults, fetches
 * voice and provider through getVoice, plays the reminder's effects and hands an utterance to the
 * shared synthesizer. The voice, provider and last loaded language are shared between the
 * background load and the main thread under a recursive mutex, and getVoice reloads them when the
 * resolved language differs. The destructor disposes the subscription and withdraws the keep-awake
 * request that setPlaybackOn makes.
 */
#include "voice/FTVoiceModel.h"

#include <algorithm>
#include <array>

#include "core/TemplateFormat.h"

namespace tarnwick {

// The constructor uses this in place of an empty keep-awake reason, so every request it sends
// carries a non-empty reason.
const QString FTVoiceModel::kSimpleTimerReason = QStringLiteral("_simple_timer_");

// Only stores its arguments. Subscribing and preloading happen in initWithSnapshotSignal, because
// weak_from_this needs the object to be owned by a shared_ptr already.
FTVoiceModel::FTVoiceModel(const QString& keepAwakeReason, std::shared_ptr<FTRemainingTimeInterpreter> interpreter,
                           std::shared_ptr<FTSpeechSynthesizer> speechSynthesizer,
                           std::shared_ptr<FTWakenessController> wakenessController,
                           std::shared_ptr<FTUserDefaults> userDefaults, const QString& timerUUID,
                           std::shared_ptr<FTUserDefaults> globalUserDefaults, FTVoiceEnvironment environment)
    : userDefaults_(std::move(userDefaults)),
      globalUserDefaults_(std::move(globalUserDefaults)),
      wakenessController_(std::move(wakenessController)),
      interpreter_(std::move(interpreter)),
      speechSynthesizer_(std::move(speechSynthesizer)),
      keepAwakeReason_(keepAwakeReason.isEmpty() ? kSimpleTimerReason : keepAwakeReason),
      timerUUID_(timerUUID),
      environment_(std::move(environment)) {}

std::shared_ptr<FTVoiceModel> FTVoiceModel::initWithSnapshotSignal(
    Signal<FTTimerSnapshot> snapshotSignal, const QString& keepAwakeReason,
    std::shared_ptr<FTRemainingTimeInterpreter> interpreter, std::shared_ptr<FTSpeechSynthesizer> speechSynthesizer,
    std::shared_ptr<FTWakenessController> wakenessController, std::shared_ptr<FTUserDefaults> userDefaults,
    const QString& timerUUID, std::shared_ptr<FTUserDefaults> globalUserDefaults, FTVoiceEnvironment environment) {
    auto model = std::make_shared<FTVoiceModel>(keepAwakeReason, std::move(interpreter), std::move(speechSynthesizer),
                                                std::move(wakenessController), std::move(userDefaults), timerUUID,
                                                std::move(globalUserDefaults), std::move(environment));
    // The subscription holds only a weak pointer, so the signal does not keep the model alive. A
    // snapshot delivered after the model is gone is dropped.
    std::weak_ptr<FTVoiceModel> weak = model;
    model->snapshotSubscription_ = snapshotSignal.subscribe([weak](const FTTimerSnapshot& snapshot) {
        if (auto self = weak.lock()) self->speakIfNeededWithSnapshot(snapshot);
    });
    // This runs after make_shared, so weak_from_this inside it gives a usable pointer. Without a
    // background queue it does nothing, and getVoice loads at the first reminder.
    model->asyncPreloadVoiceAndReminderProvider();
    return model;
}

FTVoiceModel::~FTVoiceModel() {
    snapshotSubscription_.dispose();
    // Withdraws the request under the same reason setPlaybackOn used, with ducking and location
    // off and a completion that does nothing.
    if (wakenessController_)
        wakenessController_->setProcessAwake(false, keepAwakeReason_, false, false, environment_.mainQueue.get(),
                                             completionKeepingQueue(environment_.mainQueue, [] {}));
}

FTAnalytics& FTVoiceModel::analytics() const {
    // Without a sink, events go to droppedAnalytics_, so callers can log without checking for
    // null.
    return environment_.analytics ? *environment_.analytics : droppedAnalytics_;
}

// The per-snapshot step ---------------------------------------------------------------------------

void FTVoiceModel::speakIfNeededWithSnapshot(const FTTimerSnapshot& snapshot) {
    const int32_t total = snapshot.timeRemaining;
    // Between cycles nothing is spoken, and no speech is stopped either.
    if (interpreter_->isBetweenCyclesForRemainingTime(total)) return;

    const int32_t display = interpreter_->timeToDisplayForRemainingTime(total);
    const FTRemindingPointType type = userDefaults_->remindingPointTypeForCurrentDisplayTime(
        display, total, interpreter_->displayedSecondsPerCycle(), snapshot.delayState, snapshot.cause);
    if (type == FTRemindingPointTypeNone) {
        // A stopped or reset timer, or the silent end of a counting-up cycle. The snapshot
        // of a timer that has only just been made stops nothing: the speech queue is shared,
        // and another timer may be speaking.
        if (display == 0 && snapshot.cause != FTTimerSnapshotCauseInitial)
            speechSynthesizer_->stopSpeakingInAllSynthesizersImmediately();
        return;
    }

    // How long the first reminder waited for the voice to load.
    std::shared_ptr<PerformanceTrace> waitTrace;
    // Only the first reminder is traced. It measures the getVoice call, which blocks on the mutex
    // while a background load holds it.
    if (!hasSpokenBefore_) {
        hasSpokenBefore_ = true;
        waitTrace = analytics().startTrace(QStringLiteral("wait_for_voice"));
    }
    std::optional<SpeechVoice> voice;
    std::shared_ptr<const FTReminderProvider> provider;
    getVoice(voice, provider);
    if (waitTrace) waitTrace->stop();
    // When no provider could be loaded the model stays silent, and the reminder's effects are
    // skipped too.
    if (!provider) return;

    const FTReminder reminder = provider->reminderForTimeRemaining(display, type, false);
    // Effects play even when the reminder has no spoken text.
    playEffects(reminder);
    if (reminder.spokenText.isEmpty()) return;
    auto utterance = utteranceWithText(reminder.spokenText, display, voice);
    utterance->timerUUID = timerUUID_;
    // Marks the utterance spoken at displayed time 0.
    utterance->announcesEnd = display == 0;
    speechSynthesizer_->speakUtterance(std::move(utterance));
}

void FTVoiceModel::playEffects(const FTReminder& reminder) {
    const auto& effects = environment_.deviceEffects;
    if (!effects) return;
    if (reminder.playsRingingSound) effects->playRingingSound();
    if (reminder.vibrates) effects->vibrate();
    if (reminder.flashesTorch) flashTorch();
}

void FTVoiceModel::flashTorch() {
    const auto& effects = environment_.deviceEffects;
    // An unset isApplicationActive counts as inactive, so the torch flashes only in the
    // foreground.
    const bool active = environment_.isApplicationActive && environment_.isApplicationActive();
    // Without a main queue the torch could not be switched off again: no flash.
    if (!active || !environment_.mainQueue || !effects->hasTorch() || !effects->lockTorchForConfiguration()) return;
    effects->setTorchOn(true);
    // The task holds its own copy of the effects pointer, so one second later the torch goes off
    // and is unlocked even if the model is gone by then.
    environment_.mainQueue->postAfter(1.0, [effects] {
        effects->setTorchOn(false);
        effects->unlockTorchForConfiguration();
    });
}

// Utterances ----------------------------------------------------------------------------------

float FTVoiceModel::baseRateForSpeed(uint64_t speed) {
    // Indexed by reminderSpeed. Index 2 gives 0.5, the normal rate.
    static constexpr std::array<float, 6> kRates = {0.3f, 0.4f, 0.5f, 0.55f, 0.6f, 0.7f};
    // A speed outside 0–5, for example 9, falls back to kRates[2] = 0.5. The unsigned type rules
    // out negative indexes.
    return speed < kRates.size() ? kRates[speed] : kRates[2];
}

std::shared_ptr<FTSpeechUtterance> FTVoiceModel::utteranceWithText(const QString& text, int32_t displayTime,
                                                                   const std::optional<SpeechVoice>& voice) const {
    return utteranceWithText(text, displayTime, voice, *userDefaults_, *globalUserDefaults_);
}

std::shared_ptr<FTSpeechUtterance> FTVoiceModel::utteranceWithText(const QString& text, int32_t displayTime,
                                                                   const std::optional<SpeechVoice>& voice,
                                                                   const FTUserDefaults& timerUserDefaults,
                                                                   const FTUserDefaults& globalUserDefaults) {
    auto utterance = FTSpeechUtterance::speechUtteranceWithString(text);
    const bool perSecond = timerUserDefaults.shouldRemindPerSecond(displayTime);
    // For example, speed 3 counting per second at display 5 gives 0.55 + 0.05 = 0.6. At display 0
    // it stays 0.55.
    utterance->rate = baseRateForSpeed(timerUserDefaults.reminderSpeed()) +
                      (perSecond && displayTime != 0 ? kPerSecondRateIncrease : 0.0f);
    if (voice) utterance->voice = *voice;
    utterance->isCountdown = perSecond;
    // For example, 150 percent clamps to 1.0 and −10 clamps to 0.0.
    utterance->volume = std::clamp(float(globalUserDefaults.voiceVolumePercentage()) / 100.0f, 0.0f, 1.0f);
    return utterance;
}

// Keeping the process awake ---------------------------------------------------------------------

void FTVoiceModel::setPlaybackOn(bool on, const std::shared_ptr<FTUserDefaults>&) {
    if (!wakenessController_) return;
    // The timer defaults parameter is ignored. Ducking and location come from the global store
    // only.
    wakenessController_->setProcessAwake(on, keepAwakeReason_,
                                         globalUserDefaults_->shouldDuckAudioForTimerActive(true, false, false),
                                         globalUserDefaults_->shouldUseLocationService(), environment_.mainQueue.get(),
                                         completionKeepingQueue(environment_.mainQueue, [] {}));
}

// Voice and provider ------------------------------------------------------------------------------

void FTVoiceModel::syncPreloadVoiceAndReminderProviderForLanguage(const QString& code) {
    // The trace spans both the wait for the lock and the load.
    auto trace = analytics().startTrace(QStringLiteral("voice_load"));
    {
        // The mutex is recursive because getVoice calls this while already holding it.
        std::lock_guard lock(mutex_);
        // An existing voice means nothing to do. getVoice resets the voice first when it needs a
        // reload.
        if (!unsafeVoice_) {
            const SpeechPlatform& platform = *speechSynthesizer_->speechPlatform();
            // The language is recorded even when no voice is found, so getVoice does not retry on
            // every snapshot for the same language.
            unsafeLastUserPreferredVoiceLanguage_ = code;
            unsafeVoice_ =
                FTReminderProvider::safeVoiceForLanguageCode(code, userDefaults_->reminderVoiceOverrides(), platform);
            const QString voiceLanguage = unsafeVoice_ ? unsafeVoice_->language : QString();
            // Without a voice, the provider is built for "en".
            unsafeReminderProvider_ = FTReminderProvider::initWithDefaults(
                userDefaults_, timerUUID_, unsafeVoice_ ? voiceLanguage : QStringLiteral("en"), analytics());
            // One pass over the template: nothing of the values is read as a placeholder.
            const QString label = formatTemplate(QStringLiteral("s=%@,u=%@,v=%@,v!=%@"),
                                                 QStringList{globalUserDefaults_->firstInterfaceLanguage(),
                                                             userDefaults_->userPreferredVoiceLanguage(), voiceLanguage,
                                                             platform.currentLanguageCode()});
            analytics().logEventWithID(AnalyticsEvent::LocaleAndLang, label, false);
        }
    }
    if (trace) trace->stop();
}

void FTVoiceModel::asyncPreloadVoiceAndReminderProvider() {
    if (!environment_.backgroundQueue) return;
    // The language is resolved on the calling thread, so the background task uses only the
    // captured code.
    const QString code = userDefaults_->resolveUserPreferredVoiceLanguage();
    std::weak_ptr<FTVoiceModel> weak = weak_from_this();
    // The weak capture keeps a pending load from extending the model's life. If the model is gone,
    // the task does nothing.
    environment_.backgroundQueue->post([weak, code] {
        if (auto self = weak.lock()) self->syncPreloadVoiceAndReminderProviderForLanguage(code);
    });
}

void FTVoiceModel::getVoice(std::optional<SpeechVoice>& voice,
                            std::shared_ptr<const FTReminderProvider>& reminderProvider) {
    // Held for the whole step, so a background load in progress finishes before the fields are
    // read or reloaded.
    std::lock_guard lock(mutex_);
    const QString code = userDefaults_->resolveUserPreferredVoiceLanguage();
    if (!unsafeLastUserPreferredVoiceLanguage_) {
        // Nothing loaded yet (no background queue, or its load has not run): load now rather
        // than stay silent.
        syncPreloadVoiceAndReminderProviderForLanguage(code);
    } else if (*unsafeLastUserPreferredVoiceLanguage_ != code) {
        // The reminder language changed while the timer runs.
        unsafeVoice_.reset();
        unsafeReminderProvider_.reset();
        syncPreloadVoiceAndReminderProviderForLanguage(code);
    }

    if (unsafeVoice_) {
        // Overrides are keyed by language and hold voice identifiers.
        const QString identifier = userDefaults_->reminderVoiceOverrides().value(unsafeVoice_->language).toString();
        // When an override names a voice the platform no longer has, the whole
        // ReminderVoiceOverrides key is cleared, not just this language's entry.
        if (!identifier.isEmpty() && unsafeVoice_->identifier != identifier) {
            // A voice chosen on the settings screen takes effect now, without a new provider.
            if (auto chosen = speechSynthesizer_->speechPlatform()->voiceWithIdentifier(identifier))
                unsafeVoice_ = chosen;
            else
                userDefaults_->setObject(QVariant(), QStringLiteral("ReminderVoiceOverrides"));
        }
    }
    // Copied out under the lock. The provider is immutable, so callers use it after the lock is
    // released.
    voice = unsafeVoice_;
    reminderProvider = unsafeReminderProvider_;
}

}  // namespace tarnwick
