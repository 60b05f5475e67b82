#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/api/DeviceEffects.h"
#include "core/DispatchQueue.h"
#include "core/analytics/FTAnalytics.h"
#include "voice/FTReminderProvider.h"
#include "engine/FTRemainingTimeInterpreter.h"
#include "voice/FTSpeechSynthesizer.h"
#include "voice/FTSpeechUtterance.h"
#include "engine/FTTimerSnapshot.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/FTWakenessController.h"
#include "core/Signal.h"
#include "platform/api/SpeechSynthesis.h"

namespace tarnwick {

// What a voice model needs from its surroundings besides the timer it speaks for. The voice
// model shares ownership of the queues, so that they last as long as it does whatever order
// its owners let go of them in (the shell at exit, a load on the background queue that ends
// the model).
struct FTVoiceEnvironment {
    // The main queue: completion queue of the process-awake requests, and where the torch is
    // switched off again. None: the wakeness controller runs those handlers where it likes.
    std::shared_ptr<DispatchQueue> mainQueue;
    // A background queue (default priority) for loading voice and phrases ahead of the first
    // reminder. None: they are loaded at the first reminding point.
    std::shared_ptr<DispatchQueue> backgroundQueue;
    // None: no analytics events or traces.
    FTAnalytics* analytics = nullptr;
    // None: effects play nothing.
    std::shared_ptr<DeviceEffects> deviceEffects;
    // Whether the application is in the foreground (active). None: never.
    std::function<bool()> isApplicationActive;
};

// Makes one running timer speak. It handles every snapshot of its timer model on the main
// thread: the timer's reminding-point rules decide whether the second is spoken, the reminder
// provider of the timer's reminder language builds the sentence and its effects, the effects
// play at once and the sentence goes to the shared speech queue with the timer's speed and the
// global volume. It asks the wakeness controller to keep the process awake while its timer
// counts down (setPlaybackOn) and withdraws that request when destroyed.
//
// Voice and provider are loaded ahead, on the background queue, and reloaded when the timer's
// reminder language changes; a reminder that arrives during a load waits for it.
//
// Thread: the main thread, except loading (background queue, under the model's recursive
// lock). The provider is immutable and used without the lock.
class FTVoiceModel : public std::enable_shared_from_this<FTVoiceModel> {
public:
    // `keepAwakeReason` empty gives "_simple_timer_"; `timerUUID` empty for the quick timer.
    // Subscribes to `snapshotSignal` and starts the background load.
    static std::shared_ptr<FTVoiceModel> initWithSnapshotSignal(
        Signal<FTTimerSnapshot> snapshotSignal, const QString& keepAwakeReason,
        std::shared_ptr<FTRemainingTimeInterpreter> interpreter, std::shared_ptr<FTSpeechSynthesizer> speechSynthesizer,
        std::shared_ptr<FTWakenessController> wakenessController, std::shared_ptr<FTUserDefaults> userDefaults,
        const QString& timerUUID, std::shared_ptr<FTUserDefaults> globalUserDefaults, FTVoiceEnvironment environment);
    ~FTVoiceModel();

    // The per-snapshot step: speak, play effects, stop all speech, or nothing.
    void speakIfNeededWithSnapshot(const FTTimerSnapshot& snapshot);

    // Asks the wakeness controller to keep the process awake (or not) under the keep-awake
    // reason, ducking and location as the global store says. The timer settings are not
    // consulted; the parameter names whose countdown switched.
    void setPlaybackOn(bool on, const std::shared_ptr<FTUserDefaults>& timerUserDefaults);

    // The voice and provider to use now: reloaded first when the reminder language changed,
    // the voice replaced by the timer's override for its language (overrides cleared when
    // that voice is gone). Either may be none when nothing could be loaded.
    void getVoice(std::optional<SpeechVoice>& voice, std::shared_ptr<const FTReminderProvider>& reminderProvider);

    // Loads voice and provider for reminder language `code`; nothing when a voice is loaded.
    void syncPreloadVoiceAndReminderProviderForLanguage(const QString& code);
    // The same for the timer's current reminder language, on the background queue.
    void asyncPreloadVoiceAndReminderProvider();

    // The utterance for `text` spoken at displayed time `displayTime` (seconds) with `voice`.
    std::shared_ptr<FTSpeechUtterance> utteranceWithText(const QString& text, int32_t displayTime,
                                                         const std::optional<SpeechVoice>& voice) const;
    // The same for any timer: speed and per-second rule from `timerUserDefaults`, volume from
    // the global `voiceVolumePercentage` (the settings screen's samples use it too).
    static std::shared_ptr<FTSpeechUtterance> utteranceWithText(const QString& text, int32_t displayTime,
                                                                const std::optional<SpeechVoice>& voice,
                                                                const FTUserDefaults& timerUserDefaults,
                                                                const FTUserDefaults& globalUserDefaults);
    // The platform rate (0 slowest, 0.5 normal, 1 fastest) of a reminderSpeed 0 … 5; other
    // values read as normal.
    static float baseRateForSpeed(uint64_t speed);
    // A per-second reminder at a displayed time other than 0 is this much faster.
    static constexpr float kPerSecondRateIncrease = 0.05f;

    const QString& keepAwakeReason() const { return keepAwakeReason_; }
    const QString& timerUUID() const { return timerUUID_; }
    const std::shared_ptr<FTUserDefaults>& userDefaults() const { return userDefaults_; }

    // The process-awake reason of a voice model created without one.
    static const QString kSimpleTimerReason;

    FTVoiceModel(const QString& keepAwakeReason, std::shared_ptr<FTRemainingTimeInterpreter> interpreter,
                 std::shared_ptr<FTSpeechSynthesizer> speechSynthesizer,
                 std::shared_ptr<FTWakenessController> wakenessController, std::shared_ptr<FTUserDefaults> userDefaults,
                 const QString& timerUUID, std::shared_ptr<FTUserDefaults> globalUserDefaults,
                 FTVoiceEnvironment environment);

private:
    void playEffects(const FTReminder& reminder);
    void flashTorch();
    FTAnalytics& analytics() const;

    const std::shared_ptr<FTUserDefaults> userDefaults_;
    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    const std::shared_ptr<FTWakenessController> wakenessController_;
    const std::shared_ptr<FTRemainingTimeInterpreter> interpreter_;
    const std::shared_ptr<FTSpeechSynthesizer> speechSynthesizer_;
    const QString keepAwakeReason_;
    const QString timerUUID_;
    const FTVoiceEnvironment environment_;
    // Where events go without environment_.analytics: an instance without a sink drops them.
    mutable FTAnalytics droppedAnalytics_;

    std::recursive_mutex mutex_;  // guards the three unsafe* fields
    std::optional<SpeechVoice> unsafeVoice_;
    std::shared_ptr<const FTReminderProvider> unsafeReminderProvider_;
    std::optional<QString> unsafeLastUserPreferredVoiceLanguage_;

    bool hasSpokenBefore_ = false;  // main thread
    Subscription snapshotSubscription_;
};

}  // namespace tarnwick
