#include <benchmark/benchmark.h>
#include <time.h>

#include <QHash>
#include <algorithm>
#include <random>

#include "tests/support/CollectionTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A synthesizer that takes `seconds` of the loop's time per utterance and notes, for every
// utterance it starts, how late it starts: the loop's time minus the time its timer's last
// snapshot was due. Thread: the loop's.
class TimedSynthesizer final : public SpeechSynthesizer {
  public:
    TimedSynthesizer(VirtualRunLoop& loop, std::function<void(const FTSpeechUtterance&)> onStart)
        : loop_(loop), onStart_(std::move(onStart)) {}
    void speakUtterance(const std::shared_ptr<const SpeechUtterance>& utterance) override {
        stopSpeakingImmediately();
        current_ = utterance;
        onStart_(static_cast<const FTSpeechUtterance&>(*utterance));
        if (auto delegate = delegate_.lock()) delegate->didStartSpeechUtterance(*this, utterance);
        const uint64_t generation = ++generation_;
        loop_.postAfter(kUtteranceSeconds, [this, generation] {
            if (generation != generation_ || !current_) return;
            auto done = std::exchange(current_, nullptr);
            if (auto delegate = delegate_.lock()) delegate->didFinishSpeechUtterance(*this, done);
        });
    }
    bool isSpeaking() const override { return current_ != nullptr; }
    void stopSpeakingImmediately() override {
        ++generation_;
        if (auto cut = std::exchange(current_, nullptr))
            if (auto delegate = delegate_.lock()) delegate->didCancelSpeechUtterance(*this, cut);
    }
    void setDelegate(std::weak_ptr<SpeechSynthesizerDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }

    static constexpr double kUtteranceSeconds = 0.6;

  private:
    VirtualRunLoop& loop_;
    std::function<void(const FTSpeechUtterance&)> onStart_;
    std::weak_ptr<SpeechSynthesizerDelegate> delegate_;
    std::shared_ptr<const SpeechUtterance> current_;
    uint64_t generation_ = 0;
};

class TimedSpeechPlatform final : public SpeechPlatform {
  public:
    TimedSpeechPlatform(std::shared_ptr<SpeechPlatform> voices, VirtualRunLoop& loop,
                        std::function<void(const FTSpeechUtterance&)> onStart)
        : voices_(std::move(voices)), loop_(loop), onStart_(std::move(onStart)) {}
    QList<SpeechVoice> speechVoices() const override { return voices_->speechVoices(); }
    std::optional<SpeechVoice> voiceWithLanguage(const QString& code) const override {
        return voices_->voiceWithLanguage(code);
    }
    std::optional<SpeechVoice> voiceWithIdentifier(const QString& identifier) const override {
        return voices_->voiceWithIdentifier(identifier);
    }
    QString currentLanguageCode() const override { return voices_->currentLanguageCode(); }
    std::shared_ptr<SpeechSynthesizer> makeSynthesizer() override {
        return std::make_shared<TimedSynthesizer>(loop_, onStart_);
    }

  private:
    std::shared_ptr<SpeechPlatform> voices_;
    VirtualRunLoop& loop_;
    std::function<void(const FTSpeechUtterance&)> onStart_;
};

}  // namespace

// 100 advanced timers running side by side for a simulated hour through the registry, their
// voice models and the one speech queue (one voice at a time, 0.6 s per utterance), with
// repeating cycles of 5 to 25 minutes and the default reminders (every second in the last 10
// of each cycle). Argument: the largest delay, in milliseconds, of a tick delivered late by a
// busy main loop (0: punctual). Reports the CPU per simulated second and the largest lateness
// of a reminder: from the second it belongs to until a synthesizer starts saying it.
static void BM_HundredAdvancedTimersOneHour(benchmark::State& state) {
    const double maxFiringDelay = double(state.range(0)) / 1000.0;
    double cpuPerSimulatedSecond = 0, maxLateness = 0;
    int64_t spoken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CollectionWorld world;
        // The times each timer's last snapshot was due: start + (total at start - total now).
        QHash<QString, std::pair<double, int32_t>> startOf;  // uuid -> (start time, total at start)
        QHash<QString, double> lastDue;
        double lateness = 0;
        int64_t utterances = 0;
        auto platform = std::make_shared<TimedSpeechPlatform>(
            world.platform, *world.loop, [&](const FTSpeechUtterance& utterance) {
                ++utterances;
                lateness =
                    std::max(lateness, world.loop->now() - lastDue.value(utterance.timerUUID));
            });
        world.deps.speechSynthesizer = FTSpeechSynthesizer::initWithWakenessController(
            world.wakeness, world.global, platform, world.voiceQueue);
        world.deps.createTimerRegistries();
        auto collection = FTAdvancedTimersCollection::initWithCommonDeps(world.deps);
        std::mt19937 random(14);
        std::uniform_real_distribution<double> delay(0.0, maxFiringDelay);
        if (maxFiringDelay > 0) world.loop->setFiringDelay([&] { return delay(random); });

        SubscriptionBag subscriptions;
        for (int i = 0; i < 100; ++i) {
            const QString uuid = collection->addTimer(FTTimingModeByDuration);
            auto profile = world.profile(uuid);
            profile->setTimerFaceValue(300 + (i * 13) % 1200);
            profile->setEnableAutoRepeat(true);
            profile->setAutoRepeatTotalCycles(100);
        }
        for (const QString& uuid : collection->timerUUIDs()) {
            auto model = collection->didTapStart(uuid);
            startOf.insert(uuid, {world.loop->now(), model->snapshot().timeRemaining});
            subscriptions.add(
                model->snapshotSignal().subscribe([&, uuid](const FTTimerSnapshot& snapshot) {
                    const auto [start, total] = startOf.value(uuid);
                    lastDue.insert(uuid, start + double(total - snapshot.timeRemaining));
                }));
        }
        state.ResumeTiming();

        const double cpuBefore = processCpuSeconds();
        world.loop->advanceBy(3600.0);
        const double cpu = processCpuSeconds() - cpuBefore;

        state.PauseTiming();
        cpuPerSimulatedSecond = cpu / 3600.0;
        maxLateness = lateness;
        spoken = utterances;
        for (const QString& uuid : collection->timerUUIDs()) collection->didTapStop(uuid);
        world.loop->runDueTasks();
        subscriptions.clear();
        state.ResumeTiming();
    }
    state.counters["cpu_ms_per_simulated_second"] = cpuPerSimulatedSecond * 1000.0;
    state.counters["max_reminder_lateness_s"] = maxLateness;
    state.counters["utterances"] = double(spoken);
}
BENCHMARK(BM_HundredAdvancedTimersOneHour)
    ->Arg(0)
    ->Arg(400)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
