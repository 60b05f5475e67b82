#include "voice/FTSpeechSynthesizer.h"

#include "core/ThreadDispatchQueue.h"

namespace tarnwick {

const QString FTSpeechSynthesizer::kSpeechUtteranceReason = QStringLiteral("_speech_utterance_");

std::function<void()> completionKeepingQueue(std::shared_ptr<DispatchQueue> queue, std::function<void()> handler) {
    return [queue = std::move(queue), handler = std::move(handler)] {
        if (handler) handler();
    };
}

FTSpeechSynthesizer::FTSpeechSynthesizer(std::shared_ptr<FTWakenessController> wakenessController,
                                         std::shared_ptr<FTUserDefaults> globalUserDefaults,
                                         std::shared_ptr<SpeechPlatform> speechPlatform,
                                         std::shared_ptr<DispatchQueue> voiceQueue)
    : wakenessController_(std::move(wakenessController)),
      globalUserDefaults_(std::move(globalUserDefaults)),
      speechPlatform_(std::move(speechPlatform)),
      voiceDispatchQueue_(voiceQueue ? std::move(voiceQueue)
                                     : std::make_shared<ThreadDispatchQueue>(QString::fromLatin1(kVoiceQueueLabel))) {}

std::shared_ptr<FTSpeechSynthesizer> FTSpeechSynthesizer::initWithWakenessController(
    std::shared_ptr<FTWakenessController> wakenessController, std::shared_ptr<FTUserDefaults> globalUserDefaults,
    std::shared_ptr<SpeechPlatform> speechPlatform, std::shared_ptr<DispatchQueue> voiceQueue) {
    auto self = std::make_shared<FTSpeechSynthesizer>(std::move(wakenessController), std::move(globalUserDefaults),
                                                      std::move(speechPlatform), std::move(voiceQueue));
    for (auto& synthesizer : self->synthesizers_) {
        synthesizer = self->speechPlatform_->makeSynthesizer();
        synthesizer->setDelegate(self->weak_from_this());
    }
    return self;
}

void FTSpeechSynthesizer::speakUtterance(std::shared_ptr<const FTSpeechUtterance> utterance) {
    if (!utterance) return;
    voiceDispatchQueue_->post([weak = weak_from_this(), utterance = std::move(utterance)] {
        if (auto self = weak.lock()) self->onVoiceQueueSpeakUtterance(utterance);
    });
}

void FTSpeechSynthesizer::stopSpeakingInAllSynthesizersImmediately() {
    voiceDispatchQueue_->post([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        // Utterances still waiting for the process-awake request are dropped when it arrives.
        ++self->stopGeneration_;
        self->waiting_.clear();
        for (const auto& synthesizer : self->synthesizers_)
            if (synthesizer->isSpeaking()) synthesizer->stopSpeakingImmediately();
    });
}

std::shared_ptr<SpeechSynthesizer> FTSpeechSynthesizer::nextSynthesizer() {
    std::lock_guard lock(mutex_);
    if (globalUserDefaults_->avoidOverlappingVoices()) return synthesizers_[0];
    auto synthesizer = synthesizers_[nextSynthesizerIndex_];
    nextSynthesizerIndex_ = (nextSynthesizerIndex_ + 1) % synthesizers_.size();
    return synthesizer;
}

bool FTSpeechSynthesizer::holdsEndOfAnotherTimer(const SpeechSynthesizer* synthesizer, const QString& timerUUID) const {
    for (const auto& [key, tracked] : utterances_)
        if (tracked.synthesizer == synthesizer && tracked.utterance->announcesEnd &&
            tracked.utterance->timerUUID != timerUUID)
            return true;
    return false;
}

std::shared_ptr<SpeechSynthesizer> FTSpeechSynthesizer::synthesizerFor(const FTSpeechUtterance& utterance) {
    std::lock_guard lock(mutex_);
    if (globalUserDefaults_->avoidOverlappingVoices()) {
        const auto& only = synthesizers_[0];
        return holdsEndOfAnotherTimer(only.get(), utterance.timerUUID) ? nullptr : only;
    }
    // In turn, passing over a synthesizer that says another timer's end.
    for (unsigned step = 0; step < synthesizers_.size(); ++step) {
        const unsigned index = (nextSynthesizerIndex_ + step) % synthesizers_.size();
        if (holdsEndOfAnotherTimer(synthesizers_[index].get(), utterance.timerUUID)) continue;
        nextSynthesizerIndex_ = (index + 1) % synthesizers_.size();
        return synthesizers_[index];
    }
    return nullptr;
}

void FTSpeechSynthesizer::onVoiceQueueSpeakUtterance(const std::shared_ptr<const FTSpeechUtterance>& utterance) {
    if (auto synthesizer = synthesizerFor(*utterance)) {
        speakOn(synthesizer, utterance);
        return;
    }
    // Only the newest reminder of a timer waits; its end announcements all do.
    std::erase_if(waiting_, [&](const std::shared_ptr<const FTSpeechUtterance>& waiting) {
        return waiting->timerUUID == utterance->timerUUID && !waiting->announcesEnd;
    });
    waiting_.push_back(utterance);
}

void FTSpeechSynthesizer::speakWaitingUtterances() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        auto synthesizer = synthesizerFor(**it);
        if (!synthesizer) {
            ++it;
            continue;
        }
        auto utterance = *it;
        it = waiting_.erase(it);
        // Changes no waiting list: the cut-off it may cause and the process-awake request
        // report back through the speech queue later.
        speakOn(synthesizer, utterance);
    }
}

void FTSpeechSynthesizer::speakOn(const std::shared_ptr<SpeechSynthesizer>& synthesizer,
                                  const std::shared_ptr<const FTSpeechUtterance>& utterance) {
    // Cut off what this synthesizer says now, not only once the audio session is ready.
    if (synthesizer->isSpeaking()) synthesizer->stopSpeakingImmediately();

    // Pending from here: a cancel reported meanwhile for the utterance being cut off must not
    // withdraw the request this one is about to make.
    utterances_[utterance.get()] = Tracked{utterance, synthesizer.get(), false};
    std::weak_ptr<FTSpeechSynthesizer> weak = weak_from_this();
    const uint64_t generation = stopGeneration_;
    wakenessController_->setProcessAwake(
        true, kSpeechUtteranceReason, globalUserDefaults_->shouldDuckAudioForTimerActive(true, true, utterance->isCountdown),
        globalUserDefaults_->shouldUseLocationService(), voiceDispatchQueue_.get(),
        completionKeepingQueue(voiceDispatchQueue_, [weak, synthesizer, utterance, generation] {
            auto self = weak.lock();
            if (!self) return;
            // A stop arrived while this utterance waited: it is not spoken, and no longer
            // keeps the process awake.
            if (self->stopGeneration_ != generation) {
                self->doneWithUtterance(utterance.get());
                return;
            }
            // An utterance handed to the same synthesizer while this one waited is cut off too:
            // the newest reminder wins, nothing is queued behind another.
            if (synthesizer->isSpeaking()) synthesizer->stopSpeakingImmediately();
            synthesizer->speakUtterance(utterance);
        }));
}

void FTSpeechSynthesizer::onVoiceQueueDidStart(const SpeechUtterance* utterance) {
    auto it = utterances_.find(utterance);
    if (it != utterances_.end()) it->second.started = true;
}

void FTSpeechSynthesizer::doneWithUtterance(const SpeechUtterance* utterance) {
    auto it = utterances_.find(utterance);
    if (it == utterances_.end()) return;
    const bool countdown = it->second.utterance->isCountdown;
    utterances_.erase(it);
    // Before the process-awake request is withdrawn: what waited for this one goes on.
    if (!waiting_.empty()) speakWaitingUtterances();
    if (!utterances_.empty()) return;
    wakenessController_->setProcessAwake(false, kSpeechUtteranceReason,
                                         globalUserDefaults_->shouldDuckAudioForTimerActive(true, false, countdown),
                                         globalUserDefaults_->shouldUseLocationService(), voiceDispatchQueue_.get(),
                                         completionKeepingQueue(voiceDispatchQueue_, [] {}));
}



void FTSpeechSynthesizer::postToVoiceQueue(void (FTSpeechSynthesizer::*method)(const SpeechUtterance*),
                                           const std::shared_ptr<const SpeechUtterance>& utterance) {
    // The utterance is kept alive until the task ran, so its address names it unambiguously.
    voiceDispatchQueue_->post([weak = weak_from_this(), method, utterance] {
        if (auto self = weak.lock()) ((*self).*method)(utterance.get());
    });
}

void FTSpeechSynthesizer::didStartSpeechUtterance(SpeechSynthesizer&,
                                                  const std::shared_ptr<const SpeechUtterance>& utterance) {
    postToVoiceQueue(&FTSpeechSynthesizer::onVoiceQueueDidStart, utterance);
}

void FTSpeechSynthesizer::didFinishSpeechUtterance(SpeechSynthesizer&,
                                                   const std::shared_ptr<const SpeechUtterance>& utterance) {
    postToVoiceQueue(&FTSpeechSynthesizer::doneWithUtterance, utterance);
}

void FTSpeechSynthesizer::didCancelSpeechUtterance(SpeechSynthesizer&,
                                                   const std::shared_ptr<const SpeechUtterance>& utterance) {
    postToVoiceQueue(&FTSpeechSynthesizer::doneWithUtterance, utterance);
}

}  // namespace tarnwick
