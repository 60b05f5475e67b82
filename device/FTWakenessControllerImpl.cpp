/*
 * Keeps the screen and the process awake on behalf of named reasons. Screen reasons, the
 * keep-screen-on setting and application activity combine into one idle-inhibitor state, which is
 * posted to the main queue. Process reasons drive a looping sound on the audio queue, a sleep
 * inhibitor on the main queue and, on request, location tracking. mutex_ guards the reason sets
 * and the flags shared between threads. The player and ducking state are touched only from
 * audio-queue tasks, and the background-task flag only from main-queue tasks. Every posted task
 * holds the controller weakly and is dropped once the controller is gone.
 */
#include "device/FTWakenessControllerImpl.h"

#include "settings/FTUserDefaults.h"
#include "core/Localization.h"
#include "core/Log.h"
#include "platform/api/NotificationAuthorizationStatus.h"
#include "core/ThreadDispatchQueue.h"

namespace tarnwick {

std::shared_ptr<FTWakenessControllerImpl> FTWakenessControllerImpl::create(FTWakenessEnvironment environment) {
    // wire() runs only after a shared pointer owns the controller, since it relies on
    // weak_from_this, which is empty inside the constructor.
    std::shared_ptr<FTWakenessControllerImpl> controller(new FTWakenessControllerImpl(std::move(environment)));
    controller->wire();
    return controller;
}

FTWakenessControllerImpl::FTWakenessControllerImpl(FTWakenessEnvironment environment) : env_(std::move(environment)) {
    // When no audio queue is supplied, the controller makes its own ThreadDispatchQueue for audio
    // work.
    if (!env_.audioQueue) env_.audioQueue = std::make_shared<ThreadDispatchQueue>(QString::fromLatin1(kAudioPlaybackQueueLabel));
    // Initial values are read here; later changes arrive through the subscriptions made in wire().
    applicationIsActive_ = env_.applicationState->isActive();
    keepScreenAwakeEnabled_ = env_.userDefaults->keepScreenOnDuringCountdown();
}

FTWakenessControllerImpl::~FTWakenessControllerImpl() {
    subscriptions_.clear();
    // The platform handlers are replaced with empty ones, so the session and the inhibitor keep no
    // callbacks into the destroyed controller.
    env_.audioSession->setInterruptionHandler({});
    env_.sleepInhibitor->setSleepHandler({});
}

void FTWakenessControllerImpl::wire() {
    std::weak_ptr<FTWakenessControllerImpl> weak = weak_from_this();
    subscriptions_.add(env_.keepScreenOnChanges.subscribe([weak](const bool& enabled) {
        if (auto self = weak.lock()) self->setKeepScreenAwakeEnabled(enabled);
    }));
    subscriptions_.add(env_.applicationState->activeChanges().subscribe([weak](const bool& active) {
        if (auto self = weak.lock()) self->applicationActiveChanged(active);
    }));
    env_.audioSession->setInterruptionHandler([weak](AudioInterruption interruption) {
        if (auto self = weak.lock()) self->handleInterruption(interruption);
    });
    env_.sleepInhibitor->setSleepHandler([weak](bool sleeping) {
        if (auto self = weak.lock()) self->handleSleep(sleeping);
    });
    // The audio category starts without ducking, set on the audio queue like every later category
    // change.
    onAudio([](FTWakenessControllerImpl& self) { self.setCategory(false); });
}

// ---- Posting ----------------------------------------------------------------------------------

void FTWakenessControllerImpl::onMain(Task task) {
    // The task runs only if the controller still exists when the queue reaches it.
    env_.mainQueue->post([weak = weak_from_this(), task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

void FTWakenessControllerImpl::onAudio(Task task) {
    env_.audioQueue->post([weak = weak_from_this(), task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

void FTWakenessControllerImpl::onAudioAfter(double seconds, Task task) {
    env_.audioQueue->postAfter(seconds, [weak = weak_from_this(), task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

void FTWakenessControllerImpl::logEvent(int32_t eventID) {
    if (env_.analytics) env_.analytics->logEventWithID(eventID);
}

// Read under the lock because reasons change on callers' threads while audio tasks check them.
bool FTWakenessControllerImpl::hasProcessReasons() const {
    std::lock_guard lock(mutex_);
    return !processAwakeReasons_.isEmpty();
}

// ---- Requests ---------------------------------------------------------------------------------

void FTWakenessControllerImpl::setScreenAwake(bool awake, const QString& forReason) {
    {
        std::lock_guard lock(mutex_);
        // The reasons form a set: adding a reason twice counts once, and removing an absent reason
        // has no effect.
        if (awake)
            screenAwakeReasons_.insert(forReason);
        else
            screenAwakeReasons_.remove(forReason);
    }
    updateKeepScreenAwake();
}

void FTWakenessControllerImpl::setProcessAwake(bool awake, const QString& forReason, bool ducksAudio, bool useLocation,
                                               DispatchQueue* completionQueue, std::function<void()> completionHandler) {
    // The handler goes through the audio queue, so that it runs after the audio work this
    // request caused (playback started, ducking changed).
    auto postHandler = [completionQueue, completionHandler](FTWakenessControllerImpl&) {
        if (!completionHandler) return;
        if (completionQueue)
            completionQueue->post(completionHandler);
        else
            completionHandler();
    };
    // The lock is held across the posts below, so transitions reach the audio and main queues in
    // the order the reasons changed.
    std::lock_guard lock(mutex_);
    const bool wasAwake = !processAwakeReasons_.isEmpty();
    if (awake)
        processAwakeReasons_.insert(forReason);
    else
        processAwakeReasons_.remove(forReason);
    const bool isAwake = !processAwakeReasons_.isEmpty();
    // Only a change between no reasons and some reasons starts or stops playback and location. For
    // example, adding a second reason while one is held only updates ducking.
    if (wasAwake != isAwake) {
        setKeepProcessAwake(isAwake, ducksAudio);
        setLocationActive(isAwake, useLocation);
        onAudio(std::move(postHandler));
    } else {
        // With no transition, this request's ducking choice is applied to the running sound, and
        // then the handler runs.
        onAudio([ducksAudio, isAwake, completionQueue, completionHandler](FTWakenessControllerImpl& self) {
            self.setDuckAudio(ducksAudio, isAwake, completionQueue, completionHandler);
        });
    }
}

bool FTWakenessControllerImpl::keepScreenAwakeEnabled() const {
    std::lock_guard lock(mutex_);
    return keepScreenAwakeEnabled_;
}

void FTWakenessControllerImpl::setKeepScreenAwakeEnabled(bool enabled) {
    {
        std::lock_guard lock(mutex_);
        keepScreenAwakeEnabled_ = enabled;
    }
    updateKeepScreenAwake();
}

// ---- Screen -----------------------------------------------------------------------------------

void FTWakenessControllerImpl::updateKeepScreenAwake() {
    // Posted under the lock, so that the main queue sees the values in the order they were made.
    std::lock_guard lock(mutex_);
    // Example: an active window with the setting on but no screen reason gives off; all three
    // conditions are needed for on.
    const bool on = applicationIsActive_ && keepScreenAwakeEnabled_ && !screenAwakeReasons_.isEmpty();
    onMain([on](FTWakenessControllerImpl& self) { self.env_.idleInhibitor->setIdleInhibited(on); });
}

void FTWakenessControllerImpl::applicationActiveChanged(bool active) {
    // Becoming active also tries to restart a keep-alive sound that has stopped while reasons
    // remain.
    if (active) recoverAudioPlaybackIfApplicable(false, false);
    {
        std::lock_guard lock(mutex_);
        applicationIsActive_ = active;
    }
    updateKeepScreenAwake();
}

// ---- Process ----------------------------------------------------------------------------------

void FTWakenessControllerImpl::setKeepProcessAwake(bool on, bool duck) {
    if (on) {
        onAudio([duck](FTWakenessControllerImpl& self) { self.startPlayback(duck); });
    } else {
        // A request within the grace period keeps the sound playing without a gap.
        onAudioAfter(kStopGraceSeconds, [](FTWakenessControllerImpl& self) {
            // The check runs when the delay ends, not when it is posted, so a reason added during
            // the delay keeps the sound on.
            if (!self.hasProcessReasons()) self.stopPlayback();
        });
    }
}

void FTWakenessControllerImpl::setLocationActive(bool active, bool useLocation) {
    onMain([active, useLocation](FTWakenessControllerImpl& self) {
        // Without a location service, location requests are ignored.
        if (!self.env_.locationService) return;
        // Stopping ignores useLocation, so a session started earlier ends when the last reason
        // goes.
        if (!active)
            self.env_.locationService->stop();
        else if (useLocation)
            self.env_.locationService->tryToStart();
    });
}

void FTWakenessControllerImpl::setCategory(bool duck) {
    QString error;
    if (!env_.audioSession->setCategory(duck, &error))
        logLine(QStringLiteral("Error setting audio session category: %1").arg(error));
}

void FTWakenessControllerImpl::startPlayback(bool duck) {
    const bool ticking = env_.userDefaults->playTickingSound();
    // If the ticking setting changed since the player was made, the player is replaced with one
    // for the other sound.
    if (audioPlayer_ && ticking != wasPlayingTickingSound_) {
        audioPlayer_->stop();
        audioPlayer_.reset();
    }
    if (!audioPlayer_) {
        QString error;
        audioPlayer_ = env_.audioSession->makePlayer(
            QString::fromLatin1(ticking ? kTickingSoundResource : kKeepAliveSoundResource), &error);
        wasPlayingTickingSound_ = ticking;
        if (!audioPlayer_) {
            logLine(QStringLiteral("Error init audio player: %1").arg(error));
            // Without a player there is nothing to play; a later request or recovery tries to make
            // one again.
            return;
        }
    }
    // A player that is already playing keeps its current ducking; setDuckAudio is what changes
    // ducking during playback.
    if (audioPlayer_->isPlaying()) return;
    duckingAudio_ = duck;
    setCategory(duck);
    env_.audioSession->setActive(true, nullptr);
    audioPlayer_->setLooping(true);
    audioPlayer_->play();
    // The sleep inhibitor is taken on the main queue once playback has started.
    onMain([](FTWakenessControllerImpl& self) { self.beginBackgroundTask(); });
}

void FTWakenessControllerImpl::stopPlayback() {
    if (audioPlayer_ && audioPlayer_->isPlaying()) audioPlayer_->stop();
    // Also when an interruption had stopped the player: an active session would go on
    // lowering the other applications, and a held inhibitor would outlive every reason.
    env_.audioSession->setActive(false, nullptr);
    onMain([](FTWakenessControllerImpl& self) { self.endBackgroundTaskIfApplicable(); });
}

void FTWakenessControllerImpl::setDuckAudio(bool duck, bool keepAwake, DispatchQueue* completionQueue,
                                            std::function<void()> handler) {
    // Example: ducking requested while already ducking does nothing; a change while awake restarts
    // the player and the session around the new category.
    if (keepAwake && duck != duckingAudio_) {
        duckingAudio_ = duck;
        setCategory(duck);
        if (audioPlayer_) audioPlayer_->stop();
        env_.audioSession->setActive(false, nullptr);
        env_.audioSession->setActive(true, nullptr);
        if (audioPlayer_) audioPlayer_->play();
    }
    if (!handler) return;
    // The handler runs after the ducking change, on completionQueue when one is given, otherwise
    // right here on the audio queue.
    if (completionQueue)
        completionQueue->post(std::move(handler));
    else
        handler();
}

// ---- Background task --------------------------------------------------------------------------

void FTWakenessControllerImpl::beginBackgroundTask() {
    // A held inhibitor has no expiry to renew: keeping it is the same as taking a new one.
    if (backgroundTaskHeld_) return;
    backgroundTaskHeld_ = true;
    env_.sleepInhibitor->acquire();
}

void FTWakenessControllerImpl::endBackgroundTaskIfApplicable() {
    if (!backgroundTaskHeld_) return;
    backgroundTaskHeld_ = false;
    env_.sleepInhibitor->release();
}

void FTWakenessControllerImpl::handleSleep(bool sleeping) {
    if (sleeping) {
        // Sleep is the expiry of the background task; without one held there is nothing to end.
        onMain([](FTWakenessControllerImpl& self) {
            if (self.backgroundTaskHeld_) self.applicationWillBeSuspendedSoon();
        });
    } else {
        // On waking, the sound is recovered and the inhibitor is retaken if the sound plays; the
        // retake check is posted after the recovery task.
        recoverAudioPlaybackIfApplicable(false, false);
        onAudio([](FTWakenessControllerImpl& self) { self.retakeBackgroundTaskIfPlaying(); });
    }
}

void FTWakenessControllerImpl::retakeBackgroundTaskIfPlaying() {
    // Nothing is retaken when no reason remains or the sound is not playing.
    if (!hasProcessReasons() || !audioPlayer_ || !audioPlayer_->isPlaying()) return;
    onMain([](FTWakenessControllerImpl& self) { self.beginBackgroundTask(); });
}

void FTWakenessControllerImpl::applicationWillBeSuspendedSoon() {
    logEvent(AnalyticsEvent::AppSuspension);
    if (hasProcessReasons()) {
        // Without a status reader, the status counts as authorized.
        const int64_t status = env_.notificationAuthorizationStatus ? env_.notificationAuthorizationStatus()
                                                                    : NotificationAuthorizationAuthorized;
        // A denied status marks the notification promo as needed instead of logging the
        // suspension-notification event.
        if (status == NotificationAuthorizationDenied)
            env_.userDefaults->setNeedsToShowNotificationPromo(true);
        else
            logEvent(AnalyticsEvent::AppSuspensionNotif);
        if (env_.notificationCenter) {
            NotificationRequest request;
            request.identifier = QString::fromLatin1(kSuspensionNotificationIdentifier);
            request.title = localizedString(QStringLiteral("AppSuspensionNotificationTitle"),
                                            QStringLiteral("Voice Reminders Silenced"));
            request.body = localizedString(
                QStringLiteral("AppSuspensionNotificationBody"),
                QStringLiteral("But the timer will keep ticking. To restore voice reminders, tap to open the app."));
            request.soundName = QStringLiteral("dialog-warning");
            request.critical = true;
            request.timeInterval = 0;
            env_.notificationCenter->addRequest(request);
        }
        // The badge is set only while process reasons exist and a badge service is present.
        if (env_.badge) env_.badge->setBadgeCount(1);
    }
    // The inhibitor is released whether or not reasons remain, since sleep is its expiry.
    endBackgroundTaskIfApplicable();
}

// ---- Interruptions and recovery ---------------------------------------------------------------

void FTWakenessControllerImpl::recoverAudioPlaybackIfApplicable(bool tryHard, bool logRecover) {
    auto recover = [logRecover](FTWakenessControllerImpl& self) { self.recoverAudioPlaybackInternal(logRecover); };
    onAudio(recover);
    // A hard try also schedules a retry after each delay in kRecoveryRetrySeconds; each retry does
    // nothing once the sound plays again or no reason is left.
    if (tryHard)
        for (double delay : kRecoveryRetrySeconds) onAudioAfter(delay, recover);
}

void FTWakenessControllerImpl::recoverAudioPlaybackInternal(bool logRecover) {
    if (!hasProcessReasons()) return;
    if (audioPlayer_ && audioPlayer_->isPlaying()) return;
    // Playback restarts with the last ducking choice, since this path carries no request of its
    // own.
    startPlayback(duckingAudio_);
    if (logRecover) logEvent(AnalyticsEvent::AudioInterruptRecover);
}

void FTWakenessControllerImpl::handleInterruption(AudioInterruption interruption) {
    switch (interruption) {
    case AudioInterruption::Began:
        logEvent(AnalyticsEvent::AudioInterruptBegin);
        // The start of an interruption gets the repeated recovery attempts, so playback comes back
        // even if no end event arrives.
        recoverAudioPlaybackIfApplicable(true, true);
        break;
    case AudioInterruption::Ended:
        logEvent(AnalyticsEvent::AudioInterruptEnd);
        recoverAudioPlaybackIfApplicable(false, false);
        break;
    }
}

}  // namespace tarnwick
