#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/api/ApplicationBadge.h"
#include "platform/api/ApplicationState.h"
#include "platform/api/AudioSession.h"
#include "core/DispatchQueue.h"
#include "core/analytics/FTAnalytics.h"
#include "platform/api/FTWakenessController.h"
#include "platform/api/IdleInhibitor.h"
#include "platform/api/LocationServiceControl.h"
#include "core/Signal.h"
#include "platform/api/SleepInhibitor.h"
#include "platform/api/UserNotificationCenter.h"

namespace tarnwick {

class FTUserDefaults;

// What the wakeness controller works with. Every pointer but `userDefaults`, `mainQueue`,
// `audioSession`, `idleInhibitor`, `sleepInhibitor` and `applicationState` may be null.
struct FTWakenessEnvironment {
    std::shared_ptr<FTUserDefaults> userDefaults;  // the global store
    FTAnalytics* analytics = nullptr;
    // The main thread's queue: the idle inhibitor, the sleep inhibitor (the background task),
    // notifications and the location service are touched only there.
    std::shared_ptr<DispatchQueue> mainQueue;
    // The serial queue of every audio session and player call, labelled
    // kAudioPlaybackQueueLabel; a queue with its own thread is made when none is given.
    std::shared_ptr<DispatchQueue> audioQueue;
    std::shared_ptr<AudioSession> audioSession;
    std::shared_ptr<IdleInhibitor> idleInhibitor;
    std::shared_ptr<SleepInhibitor> sleepInhibitor;
    std::shared_ptr<ApplicationState> applicationState;
    std::shared_ptr<UserNotificationCenter> notificationCenter;
    std::shared_ptr<ApplicationBadge> badge;
    std::shared_ptr<LocationServiceControl> locationService;
    // The notification authorization status the application shell recorded (a
    // NotificationAuthorizationStatus). Authorized when not given: the desktop asks no permission.
    std::function<int64_t()> notificationAuthorizationStatus;
    // Later values of the setting keepScreenOnDuringCountdown, when the shell publishes them;
    // the value at creation is read from `userDefaults`.
    Signal<bool> keepScreenOnChanges;
};

// Keeps the screen and the process awake on behalf of any number of requesters, each under
// a reason string (present or absent; repeated requests under one reason count once).
//
// Screen: the idle inhibitor is on exactly while the application is active (on the desktop: a
// window of the application is shown, see app/ApplicationLifecycle.h), keeping the
// screen on is enabled and at least one screen reason is present.
// Process: while at least one process reason is present, a looping sound plays in the audio
// session ("tick-tock" when the setting playTickingSound is on, else the quiet "default"
// loop), optionally ducking other applications, and the sleep inhibitor is held. Playback
// stops 0.1 s after the last reason went away unless a new one came meanwhile. Audio
// interruptions are recovered (at once and, when one begins, again after 1 s and 3 s). When
// the system is about to sleep while the inhibitor is held and reasons are present, the
// notification "Voice Reminders Silenced" is posted (or, with notifications denied, the
// promotion flag set) and the inhibitor released; on waking, playback is recovered and the
// inhibitor taken again. The location service starts with keeping the process awake (when
// the requester asks for it) and stops when that ends.
//
// Thread: any for the public calls; the reason sets and flags are under one lock; audio work
// runs on the audio queue, the idle and sleep inhibitors, notifications and location on the
// main queue; a completion handler runs on the queue its caller names (on the audio queue
// when none is named). Lives for the process; destroy it only while its queues are idle.
class FTWakenessControllerImpl final : public FTWakenessController,
                                       public std::enable_shared_from_this<FTWakenessControllerImpl> {
public:
    static std::shared_ptr<FTWakenessControllerImpl> create(FTWakenessEnvironment environment);
    ~FTWakenessControllerImpl() override;

    void setScreenAwake(bool awake, const QString& forReason) override;
    void setProcessAwake(bool awake, const QString& forReason, bool ducksAudio, bool useLocation,
                         DispatchQueue* completionQueue, std::function<void()> completionHandler) override;
    bool keepScreenAwakeEnabled() const override;
    void setKeepScreenAwakeEnabled(bool enabled) override;
    const std::shared_ptr<LocationServiceControl>& locationService() const { return env_.locationService; }

    // Seconds between the last process reason going away and the sound stopping.
    static constexpr double kStopGraceSeconds = 0.1;
    // Delays of the extra recovery attempts after an interruption began.
    static constexpr double kRecoveryRetrySeconds[] = {1.0, 3.0};
    static constexpr const char* kSuspensionNotificationIdentifier = "ReminderRelatedNotification";
    static constexpr const char* kTickingSoundResource = ":/sounds/tick-tock.wav";
    static constexpr const char* kKeepAliveSoundResource = ":/sounds/default.wav";

private:
    explicit FTWakenessControllerImpl(FTWakenessEnvironment environment);
    void wire();

    using Task = std::function<void(FTWakenessControllerImpl&)>;
    void onMain(Task task);
    void onAudio(Task task);
    void onAudioAfter(double seconds, Task task);
    void logEvent(int32_t eventID);
    bool hasProcessReasons() const;

    void updateKeepScreenAwake();
    void setKeepProcessAwake(bool on, bool duck);
    void setLocationActive(bool active, bool useLocation);

    // Audio queue.
    void setCategory(bool duck);
    void startPlayback(bool duck);
    void stopPlayback();
    void setDuckAudio(bool duck, bool keepAwake, DispatchQueue* completionQueue, std::function<void()> handler);
    void recoverAudioPlaybackInternal(bool logRecover);
    void retakeBackgroundTaskIfPlaying();

    // Main queue.
    void beginBackgroundTask();
    void endBackgroundTaskIfApplicable();
    void applicationWillBeSuspendedSoon();

    // Any thread.
    void recoverAudioPlaybackIfApplicable(bool tryHard, bool logRecover);
    void handleInterruption(AudioInterruption interruption);
    void handleSleep(bool sleeping);
    void applicationActiveChanged(bool active);

    FTWakenessEnvironment env_;

    mutable std::mutex mutex_;
    QSet<QString> screenAwakeReasons_;
    QSet<QString> processAwakeReasons_;
    bool applicationIsActive_ = false;
    bool keepScreenAwakeEnabled_ = false;

    // Audio queue only.
    std::shared_ptr<AudioPlayer> audioPlayer_;
    bool wasPlayingTickingSound_ = false;
    bool duckingAudio_ = false;

    // Main queue only.
    bool backgroundTaskHeld_ = false;

    SubscriptionBag subscriptions_;
};

}  // namespace tarnwick
