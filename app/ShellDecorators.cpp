/*
 * Wraps platform services so the shell can watch them: a speech platform whose synthesizers report
 * each utterance's text and timer UUID before speaking it, a wakeness controller that records
 * which process-awake reasons are held, and a silent audio session whose players load sounds onto
 * a given output. The real work is passed on to the wrapped objects.
 */
#include "app/ShellDecorators.h"

#include "platform/linux/SoundPlayer.h"
#include "voice/FTSpeechUtterance.h"

namespace tarnwick {

namespace {

class AnnouncingSynthesizer final : public SpeechSynthesizer {
public:
    AnnouncingSynthesizer(std::shared_ptr<SpeechSynthesizer> inner, AnnouncingSpeechPlatform::UtteranceObserver onUtterance)
        : inner_(std::move(inner)), onUtterance_(std::move(onUtterance)) {}

    // A null utterance skips the observer but is still passed to the inner synthesizer.
    void speakUtterance(const std::shared_ptr<const SpeechUtterance>& utterance) override {
        if (utterance && onUtterance_) {
            // An utterance that is not an FTSpeechUtterance reports an empty UUID, which the
            // observer reads as the quick timer.
            const auto* timerUtterance = dynamic_cast<const FTSpeechUtterance*>(utterance.get());
            onUtterance_(utterance->text, timerUtterance ? timerUtterance->timerUUID : QString());
        }
        inner_->speakUtterance(utterance);
    }
    bool isSpeaking() const override { return inner_->isSpeaking(); }
    void stopSpeakingImmediately() override { inner_->stopSpeakingImmediately(); }
    // The inner synthesizer reports to the delegate directly; the delegate tells utterances
    // apart by the utterance, not by the synthesizer.
    void setDelegate(std::weak_ptr<SpeechSynthesizerDelegate> delegate) override {
        inner_->setDelegate(std::move(delegate));
    }

private:
    const std::shared_ptr<SpeechSynthesizer> inner_;
    const AnnouncingSpeechPlatform::UtteranceObserver onUtterance_;
};

}  // namespace

AnnouncingSpeechPlatform::AnnouncingSpeechPlatform(std::shared_ptr<SpeechPlatform> inner,
                                                   UtteranceObserver onUtterance)
    : inner_(std::move(inner)), onUtterance_(std::move(onUtterance)) {}

std::shared_ptr<SpeechSynthesizer> AnnouncingSpeechPlatform::makeSynthesizer() {
    // Each synthesizer made here gets its own wrapper, and every wrapper shares the same observer.
    return std::make_shared<AnnouncingSynthesizer>(inner_->makeSynthesizer(), onUtterance_);
}

void ObservedWakenessController::setProcessAwake(bool awake, const QString& forReason, bool ducksAudio,
                                                 bool useLocation, DispatchQueue* completionQueue,
                                                 std::function<void()> completionHandler) {
    {
        // The lock guards only the set; the inner call below runs after it is released, so inner
        // work and the completion handler never run with the mutex held.
        std::lock_guard lock(mutex_);
        // Reasons form a set: the same reason set awake twice is stored once and cleared by one
        // false; clearing an absent reason does nothing.
        if (awake)
            processReasons_.insert(forReason);
        else
            processReasons_.remove(forReason);
    }
    inner_->setProcessAwake(awake, forReason, ducksAudio, useLocation, completionQueue, std::move(completionHandler));
}

bool ObservedWakenessController::hasProcessAwakeReasons() const {
    std::lock_guard lock(mutex_);
    return !processReasons_.isEmpty();
}

std::shared_ptr<AudioPlayer> SilentAudioSession::makePlayer(const QString& resource, QString* error) {
    // Each player gets its own stream on the shared output, and `error` is passed straight to
    // SoundPlayer::load.
    return SoundPlayer::load(resource, output_->openStream(QStringLiteral("Tarnwick keep-alive"), AudioStreamRole::Sound),
                             error);
}

}  // namespace tarnwick
