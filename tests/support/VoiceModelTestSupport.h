#pragma once

#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "device/FTCommonDeps.h"
#include "platform/api/DeviceEffects.h"
#include "tests/support/FakeSpeechPlatform.h"
#include "voice/FTSpeechSynthesizer.h"
#include "voice/FTVoiceModel.h"
#include "core/Localization.h"
#include "tests/support/RecordingDeviceEffects.h"
#include "core/RunLoopDispatchQueue.h"
#include "tests/support/TimerTestSupport.h"

namespace tarnwick::testing {

// Records every process-awake request with its flags. Completions go to the queue given;
// with holdCompletions set they wait until releaseCompletions(), as a slow audio session would.
class ProcessAwakeRecorder final : public FTWakenessController {
public:
    struct Call {
        bool awake;
        QString reason;
        bool ducksAudio;
        bool useLocation;
        QString queueLabel;
    };

    void setScreenAwake(bool, const QString&) override {}
    void setProcessAwake(bool awake, const QString& reason, bool ducksAudio, bool useLocation, DispatchQueue* queue,
                         std::function<void()> completion) override {
        if (awake)
            reasons.insert(reason);
        else
            reasons.remove(reason);
        calls.append({awake, reason, ducksAudio, useLocation, queue ? queue->label() : QString()});
        if (!completion) return;
        auto deliver = [queue, completion = std::move(completion)] {
            if (queue)
                queue->post(completion);
            else
                completion();
        };
        if (holdCompletions)
            held.push_back(std::move(deliver));
        else
            deliver();
    }
    bool keepScreenAwakeEnabled() const override { return false; }
    void setKeepScreenAwakeEnabled(bool) override {}

    void releaseCompletions() {
        auto pending = std::move(held);
        held.clear();
        for (auto& deliver : pending) deliver();
    }
    QList<Call> callsFor(const QString& reason) const {
        QList<Call> result;
        for (const Call& call : calls)
            if (call.reason == reason) result.append(call);
        return result;
    }

    QSet<QString> reasons;
    QList<Call> calls;
    bool holdCompletions = false;
    std::vector<std::function<void()>> held;
};

// The world a voice model lives in, on one virtual-time loop: the main queue, the speech
// queue and the background queue all run on it; speech goes to a fake platform whose voices
// the test chooses; effects, process-awake requests and analytics are recorded. Interface
// and reminder language are English unless a test changes them.
struct VoiceWorld {
    // `environment`: what the settings read from the machine (none by default: plural category
    // Other for every count, languages named by their codes).
    explicit VoiceWorld(FTUserDefaultsEnvironment environment = {})
        : global(FTUserDefaults::initWithStorage(storage, loop, std::move(environment))) {
        Localization::setInterfaceLanguageOverride(QStringLiteral("en"));
        analytics.setSink(analyticsSink);
        global->setDevModeInterfaceLanguage(QStringLiteral("en"));
        global->setUserPreferredVoiceLanguage(QStringLiteral("en-US"));
    }

    // A voice model over `settings` (the global store when none), fed by `snapshots`, with an
    // interpreter laid out as `secondsPerCycle` and `secondsBetweenCycles`.
    std::shared_ptr<FTVoiceModel> makeVoiceModel(const Subject<FTTimerSnapshot>& snapshots, int32_t secondsPerCycle,
                                                 int32_t secondsBetweenCycles = 0,
                                                 std::shared_ptr<FTUserDefaults> settings = nullptr,
                                                 const QString& uuid = QString()) {
        if (!settings) settings = global;
        auto interpreter = std::make_shared<FTRemainingTimeInterpreter>(settings);
        interpreter->resetWithSecondsPerCycle(secondsPerCycle, secondsBetweenCycles);
        return FTVoiceModel::initWithSnapshotSignal(snapshots.signal(), uuid, interpreter, synthesizer, wakeness,
                                                    settings, uuid, global, environment());
    }

    FTVoiceEnvironment environment() {
        return FTVoiceEnvironment{mainQueue, backgroundQueue, &analytics, effects,
                                  [this] { return applicationActive; }};
    }

    std::shared_ptr<FakeSpeechSynthesizer> fakeSynthesizer(size_t index) const {
        return platform->synthesizers().at(index);
    }
    // Every utterance handed to either synthesizer, in the order each synthesizer got them,
    // the first synthesizer's first.
    std::vector<std::shared_ptr<const FTSpeechUtterance>> spokenUtterances() const {
        std::vector<std::shared_ptr<const FTSpeechUtterance>> all;
        for (const auto& synthesizer : platform->synthesizers())
            for (const auto& utterance : synthesizer->spokenUtterances())
                // Everything our synthesizers are given comes from FTSpeechSynthesizer.
                all.push_back(std::static_pointer_cast<const FTSpeechUtterance>(utterance));
        return all;
    }
    QStringList spokenTexts() const {
        QStringList texts;
        for (const auto& utterance : spokenUtterances()) texts.append(utterance->text);
        return texts;
    }
    QStringList textsOf(size_t synthesizerIndex) const {
        QStringList texts;
        for (const auto& utterance : fakeSynthesizer(synthesizerIndex)->spokenUtterances()) texts.append(utterance->text);
        return texts;
    }
    void finishAllSpeech() {
        for (const auto& synthesizer : platform->synthesizers()) synthesizer->finishSpeaking();
        loop->runUntilIdle();
    }
    int eventCount(const QString& prefix) const {
        int count = 0;
        for (const QString& event : analyticsSink->labelledEvents()) count += event.startsWith(prefix) ? 1 : 0;
        return count;
    }

    // This world's services bundled as the shell bundles them (no notifications, no registries).
    FTCommonDeps commonDeps() {
        FTCommonDeps bundle;
        bundle.wakenessController = wakeness;
        bundle.speechSynthesizer = synthesizer;
        bundle.globalUserDefaults = global;
        bundle.mainLoop = loop.get();
        bundle.clock = loop;
        bundle.mainQueue = mainQueue;
        bundle.backgroundQueue = backgroundQueue;
        bundle.analytics = &analytics;
        bundle.speechPlatform = platform;
        bundle.deviceEffects = effects;
        return bundle;
    }

    std::shared_ptr<VirtualRunLoop> loop = std::make_shared<VirtualRunLoop>(800000000.0);
    std::shared_ptr<RunLoopDispatchQueue> mainQueue = std::make_shared<RunLoopDispatchQueue>(QStringLiteral("main"), *loop);
    std::shared_ptr<RunLoopDispatchQueue> backgroundQueue =
        std::make_shared<RunLoopDispatchQueue>(QStringLiteral("background"), *loop);
    std::shared_ptr<RunLoopDispatchQueue> voiceQueue =
        std::make_shared<RunLoopDispatchQueue>(QString::fromLatin1(kVoiceQueueLabel), *loop);
    std::shared_ptr<InMemoryUserDefaultsStorage> storage = std::make_shared<InMemoryUserDefaultsStorage>();
    std::shared_ptr<FTUserDefaults> global;
    std::shared_ptr<FakeSpeechPlatform> platform = std::make_shared<FakeSpeechPlatform>();
    std::shared_ptr<ProcessAwakeRecorder> wakeness = std::make_shared<ProcessAwakeRecorder>();
    std::shared_ptr<RecordingDeviceEffects> effects = std::make_shared<RecordingDeviceEffects>();
    std::shared_ptr<RecordingAnalyticsSink> analyticsSink = std::make_shared<RecordingAnalyticsSink>();
    FTAnalytics analytics;
    bool applicationActive = true;
    std::shared_ptr<FTSpeechSynthesizer> synthesizer =
        FTSpeechSynthesizer::initWithWakenessController(wakeness, global, platform, voiceQueue);
};

}  // namespace tarnwick::testing
