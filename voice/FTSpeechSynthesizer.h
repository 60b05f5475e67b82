#pragma once

#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/DispatchQueue.h"
#include "voice/FTSpeechUtterance.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/FTWakenessController.h"
#include "platform/api/SpeechSynthesis.h"

namespace tarnwick {

// `handler` as the completion handler of a process-awake request to be run on `queue`. The
// wakeness controller posts it there later, from its own queue, perhaps after the requester
// and the other owners of the queue have gone: the handler shares ownership of the queue, so
// the queue is still there when the handler is posted to it and while it runs.
std::function<void()> completionKeepingQueue(std::shared_ptr<DispatchQueue> queue, std::function<void()> handler);

// The process's one speech queue, shared by every timer. It owns two platform synthesizers
// and the serial queue labelled "me.ovrin.Talvano.VoiceQueue": every utterance is started,
// every synthesizer stopped and every platform callback handled on that queue. With the
// global avoidOverlappingVoices on, every utterance goes to the first synthesizer and cuts off
// whatever it is saying; off, utterances alternate between the two, so two can sound at once.
//
// One exception keeps every end heard when several timers run: an utterance never cuts off
// another timer's end announcement (FTSpeechUtterance::announcesEnd). It goes to the other
// synthesizer when overlapping is allowed and that one is free of such an announcement, else
// it waits until the announcement is over; of the waiting utterances of one timer only the
// newest is kept, and an end announcement is always kept. A stop drops the waiting ones.
//
// While any utterance is waiting to start or speaking, the wakeness controller holds the
// process awake under "_speech_utterance_" (ducking other audio as the global store says);
// the request is made before each utterance is spoken, and withdrawn once none is left.
//
// Thread: speakUtterance() and stopSpeakingInAllSynthesizersImmediately() from any thread;
// the platform may call the delegate methods on any thread.
class FTSpeechSynthesizer final : public SpeechSynthesizerDelegate,
                                  public std::enable_shared_from_this<FTSpeechSynthesizer> {
public:
    // `voiceQueue` must be a serial queue; none gives a new worker thread labelled
    // kVoiceQueueLabel. Tests pass a RunLoopDispatchQueue on a virtual-time loop.
    static std::shared_ptr<FTSpeechSynthesizer> initWithWakenessController(
        std::shared_ptr<FTWakenessController> wakenessController, std::shared_ptr<FTUserDefaults> globalUserDefaults,
        std::shared_ptr<SpeechPlatform> speechPlatform, std::shared_ptr<DispatchQueue> voiceQueue = nullptr);

    // Posts the utterance to the speech queue, where it is spoken by nextSynthesizer() once
    // the wakeness controller has taken the process-awake request.
    void speakUtterance(std::shared_ptr<const FTSpeechUtterance> utterance);
    // Posts to the speech queue: every synthesizer that is speaking stops at once, and every
    // utterance posted before this call that still waits for the process-awake request is
    // dropped when the request takes effect.
    void stopSpeakingInAllSynthesizersImmediately();
    // The synthesizer for the next utterance (advances the alternation when it applies).
    std::shared_ptr<SpeechSynthesizer> nextSynthesizer();

    // SpeechSynthesizerDelegate: each callback moves to the speech queue.
    void didStartSpeechUtterance(SpeechSynthesizer& synthesizer,
                                 const std::shared_ptr<const SpeechUtterance>& utterance) override;
    void didFinishSpeechUtterance(SpeechSynthesizer& synthesizer,
                                  const std::shared_ptr<const SpeechUtterance>& utterance) override;
    void didCancelSpeechUtterance(SpeechSynthesizer& synthesizer,
                                  const std::shared_ptr<const SpeechUtterance>& utterance) override;

    const std::shared_ptr<SpeechPlatform>& speechPlatform() const { return speechPlatform_; }
    const std::shared_ptr<FTUserDefaults>& globalUserDefaults() const { return globalUserDefaults_; }
    DispatchQueue& voiceDispatchQueue() const { return *voiceDispatchQueue_; }

    // The process-awake reason held while speech is in flight.
    static const QString kSpeechUtteranceReason;

    FTSpeechSynthesizer(std::shared_ptr<FTWakenessController> wakenessController,
                        std::shared_ptr<FTUserDefaults> globalUserDefaults,
                        std::shared_ptr<SpeechPlatform> speechPlatform, std::shared_ptr<DispatchQueue> voiceQueue);

private:
    // On the speech queue.
    void onVoiceQueueSpeakUtterance(const std::shared_ptr<const FTSpeechUtterance>& utterance);
    void onVoiceQueueDidStart(const SpeechUtterance* utterance);
    // The synthesizer that may speak `utterance` now, or null when it has to wait.
    std::shared_ptr<SpeechSynthesizer> synthesizerFor(const FTSpeechUtterance& utterance);
    // Whether `synthesizer` is speaking, or about to speak, an end announcement of a timer
    // other than `timerUUID`.
    bool holdsEndOfAnotherTimer(const SpeechSynthesizer* synthesizer, const QString& timerUUID) const;
    void speakOn(const std::shared_ptr<SpeechSynthesizer>& synthesizer,
                 const std::shared_ptr<const FTSpeechUtterance>& utterance);
    void speakWaitingUtterances();
    void doneWithUtterance(const SpeechUtterance* utterance);
    void postToVoiceQueue(void (FTSpeechSynthesizer::*method)(const SpeechUtterance*),
                          const std::shared_ptr<const SpeechUtterance>& utterance);

    const std::shared_ptr<FTWakenessController> wakenessController_;
    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    const std::shared_ptr<SpeechPlatform> speechPlatform_;
    const std::shared_ptr<DispatchQueue> voiceDispatchQueue_;
    std::array<std::shared_ptr<SpeechSynthesizer>, 2> synthesizers_;

    std::mutex mutex_;  // guards nextSynthesizerIndex_
    unsigned nextSynthesizerIndex_ = 0;

    // Speech-queue state, keyed by the utterance the platform reports back. An utterance is
    // pending from the process-awake request until its start callback, then in flight until
    // its finish or cancel callback.
    struct Tracked {
        std::shared_ptr<const FTSpeechUtterance> utterance;
        const SpeechSynthesizer* synthesizer = nullptr;
        bool started = false;
    };
    std::map<const SpeechUtterance*, Tracked> utterances_;
    // Utterances waiting for another timer's end announcement to be over, oldest first.
    std::vector<std::shared_ptr<const FTSpeechUtterance>> waiting_;
    // Counts the stops; an utterance remembers the count when it asks for the process-awake
    // request and is dropped if a stop came before the request took effect. Speech queue.
    uint64_t stopGeneration_ = 0;
};

}  // namespace tarnwick
