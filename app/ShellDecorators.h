#pragma once

#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/api/ApplicationState.h"
#include "platform/api/AudioOutput.h"
#include "platform/api/AudioSession.h"
#include "platform/api/DeviceEffects.h"
#include "platform/api/FTUserDefaultsStorage.h"
#include "platform/api/FTWakenessController.h"
#include "platform/api/SpeechSynthesis.h"
#include "platform/api/UserNotificationCenter.h"

namespace tarnwick {

// A speech platform that tells `onUtterance` the text of every utterance one of its
// synthesizers is asked to speak, then passes it on to `inner`. The rest is `inner`'s.
// Thread: any; `onUtterance` runs on the thread that asked (the speech queue).
class AnnouncingSpeechPlatform final : public SpeechPlatform {
public:
    // Told the text of an utterance and the UUID of the timer that speaks it (empty: the quick
    // timer), on the thread that hands it to a synthesizer.
    using UtteranceObserver = std::function<void(const QString& text, const QString& timerUUID)>;
    AnnouncingSpeechPlatform(std::shared_ptr<SpeechPlatform> inner, UtteranceObserver onUtterance);

    QList<SpeechVoice> speechVoices() const override { return inner_->speechVoices(); }
    std::optional<SpeechVoice> voiceWithLanguage(const QString& code) const override {
        return inner_->voiceWithLanguage(code);
    }
    std::optional<SpeechVoice> voiceWithIdentifier(const QString& identifier) const override {
        return inner_->voiceWithIdentifier(identifier);
    }
    QString currentLanguageCode() const override { return inner_->currentLanguageCode(); }
    std::shared_ptr<SpeechSynthesizer> makeSynthesizer() override;

private:
    const std::shared_ptr<SpeechPlatform> inner_;
    const UtteranceObserver onUtterance_;
};

// Device effects that tell `onRingingSound` before each ringing sound, then pass every call
// on to `inner`. Thread: as `inner`'s.
class AnnouncingDeviceEffects final : public DeviceEffects {
public:
    AnnouncingDeviceEffects(std::shared_ptr<DeviceEffects> inner, std::function<void()> onRingingSound)
        : inner_(std::move(inner)), onRingingSound_(std::move(onRingingSound)) {}

    void playRingingSound() override {
        if (onRingingSound_) onRingingSound_();
        inner_->playRingingSound();
    }
    void vibrate() override { inner_->vibrate(); }
    bool hasTorch() const override { return inner_->hasTorch(); }
    bool lockTorchForConfiguration() override { return inner_->lockTorchForConfiguration(); }
    void setTorchOn(bool on) override { inner_->setTorchOn(on); }
    void unlockTorchForConfiguration() override { inner_->unlockTorchForConfiguration(); }

private:
    const std::shared_ptr<DeviceEffects> inner_;
    const std::function<void()> onRingingSound_;
};

// Passes every request on to `inner` and keeps the set of process-awake reasons present, so
// that the owner can tell when nothing needs the process any more. Thread: any.
class ObservedWakenessController final : public FTWakenessController {
public:
    explicit ObservedWakenessController(std::shared_ptr<FTWakenessController> inner) : inner_(std::move(inner)) {}

    void setScreenAwake(bool awake, const QString& forReason) override { inner_->setScreenAwake(awake, forReason); }
    void setProcessAwake(bool awake, const QString& forReason, bool ducksAudio, bool useLocation,
                         DispatchQueue* completionQueue, std::function<void()> completionHandler) override;
    bool keepScreenAwakeEnabled() const override { return inner_->keepScreenAwakeEnabled(); }
    void setKeepScreenAwakeEnabled(bool enabled) override { inner_->setKeepScreenAwakeEnabled(enabled); }

    bool hasProcessAwakeReasons() const;
    const std::shared_ptr<FTWakenessController>& inner() const { return inner_; }

private:
    const std::shared_ptr<FTWakenessController> inner_;
    mutable std::mutex mutex_;
    QSet<QString> processReasons_;
};

// Hands due notifications to `inner` only while the application is not active: a timer that
// ends while the user looks at the window says so itself. Thread: the main thread.
class ForegroundSuppressingPresenter final : public NotificationPresenter {
public:
    ForegroundSuppressingPresenter(std::shared_ptr<NotificationPresenter> inner,
                                   std::shared_ptr<const ApplicationState> state)
        : inner_(std::move(inner)), state_(std::move(state)) {}

    void present(const NotificationRequest& request) override {
        if (!state_->isActive()) inner_->present(request);
    }
    void withdraw(const QString& identifier) override { inner_->withdraw(identifier); }

private:
    const std::shared_ptr<NotificationPresenter> inner_;
    const std::shared_ptr<const ApplicationState> state_;
};

// A preference store that reads some keys from a fixed map (values of this run only) and
// everything else, and every write, from `inner`. Thread: any.
class OverlayUserDefaultsStorage final : public FTUserDefaultsStorage {
public:
    OverlayUserDefaultsStorage(std::shared_ptr<FTUserDefaultsStorage> inner, QVariantMap overrides)
        : inner_(std::move(inner)), overrides_(std::move(overrides)) {}

    QVariant objectForKey(const QString& key) const override {
        const auto it = overrides_.constFind(key);
        return it != overrides_.constEnd() ? *it : inner_->objectForKey(key);
    }
    StorageWriteResult setObject(const QVariant& value, const QString& key) override {
        return inner_->setObject(value, key);
    }
    QVariantMap dictionaryRepresentation() const override {
        QVariantMap all = inner_->dictionaryRepresentation();
        all.insert(overrides_);
        return all;
    }

private:
    const std::shared_ptr<FTUserDefaultsStorage> inner_;
    const QVariantMap overrides_;
};

// An audio session that never talks to a sound server: its players play on `output` (a
// silent output keeps real timing), it never ducks anything and is never interrupted.
// Thread: as AudioSession.
class SilentAudioSession final : public AudioSession {
public:
    explicit SilentAudioSession(std::shared_ptr<AudioOutput> output) : output_(std::move(output)) {}

    bool setCategory(bool, QString*) override { return true; }
    bool setActive(bool, QString*) override { return true; }
    std::shared_ptr<AudioPlayer> makePlayer(const QString& resource, QString* error) override;
    void setInterruptionHandler(std::function<void(AudioInterruption)>) override {}

private:
    const std::shared_ptr<AudioOutput> output_;
};

}  // namespace tarnwick
