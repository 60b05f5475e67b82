// Speech latency and cost, through the sound server when one is reachable (run under
// scripts/with-test-sound-server.sh for a private one), else through the silent output.
//
//   build/bench/speech_bench --benchmark_counters_tabular=true
//
// BM_FirstFrameLatency: from speakUtterance() to the first samples handed to the sound server
//   (median and 95th percentile over the iterations), for an English and a Chinese sentence.
// BM_SynthesisCpu: process CPU time per second of speech, synthesis alone.
// BM_SpeakingCpu: process CPU time per second of speech, synthesis and streaming to the server
//   for the whole utterance (runs in real time).

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/EspeakSpeechPlatform.h"
#include "platform/linux/PulseAudioOutput.h"

namespace tarnwick {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Notes when a piece's first samples reach the output's server.
struct FirstFrameProbe {
    // The mutex guards firstFrame between the output's callback thread and the benchmark thread
    // waiting in wait().
    std::mutex mutex;
    std::condition_variable changed;
    // Empty after a reset until the first mark; later marks keep the earliest time.
    std::optional<SteadyClock::time_point> firstFrame;

    // Must run before each speakUtterance, or the previous utterance's timestamp would be read as
    // this one's.
    void reset() {
        std::lock_guard lock(mutex);
        firstFrame.reset();
    }
    void mark() {
        {
            std::lock_guard lock(mutex);
            if (!firstFrame) firstFrame = SteadyClock::now();
        }
        // The notify comes after the lock is released, so a woken waiter does not block on the
        // mutex at once.
        changed.notify_all();
    }
    std::optional<SteadyClock::time_point> wait(double seconds) {
        std::unique_lock lock(mutex);
        // The predicate covers a mark that landed before waiting began, as well as spurious
        // wakeups. On timeout the result is an empty optional.
        changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return firstFrame.has_value(); });
        return firstFrame;
    }
};

// A stream that passes everything on and tells the probe when a piece starts playing.
class ProbedStream final : public AudioStream {
public:
    // The probe is held by reference, so the ProbedOutput that owns it must outlive this stream.
    ProbedStream(std::shared_ptr<AudioStream> inner, FirstFrameProbe& probe) : inner_(std::move(inner)), probe_(probe) {}
    QString name() const override { return inner_->name(); }
    void begin(int sampleRate, std::function<void()> started) override {
        // The wrapper captures this, so the stream must still exist when the inner stream calls
        // started. The probe is marked before the caller's own callback runs.
        inner_->begin(sampleRate, [this, started = std::move(started)] {
            probe_.mark();
            if (started) started();
        });
    }
    void write(const int16_t* samples, size_t count) override { inner_->write(samples, count); }
    void drain(std::function<void()> drained) override { inner_->drain(std::move(drained)); }
    // The started callback is forwarded without wrapping, so looped playback never marks the
    // probe.
    void loop(int rate, std::shared_ptr<const std::vector<int16_t>> samples, std::function<void()> started) override {
        inner_->loop(rate, std::move(samples), std::move(started));
    }
    void stop() override { inner_->stop(); }
    bool isPlaying() const override { return inner_->isPlaying(); }
    void setVolume(float volume) override { inner_->setVolume(volume); }
    float volume() const override { return inner_->volume(); }

private:
    std::shared_ptr<AudioStream> inner_;
    FirstFrameProbe& probe_;
};

// Every stream it opens shares the one probe, so only one utterance at a time can be measured.
class ProbedOutput final : public AudioOutput {
public:
    explicit ProbedOutput(std::shared_ptr<PulseAudioOutput> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<AudioStream> openStream(const QString& name, AudioStreamRole role) override {
        return std::make_shared<ProbedStream>(inner_->openStream(name, role), probe);
    }
    bool hasSoundServer() const override { return inner_->hasSoundServer(); }
    FirstFrameProbe probe;

private:
    std::shared_ptr<PulseAudioOutput> inner_;
};

// Counts the utterances that ended.
class EndCounter final : public SpeechSynthesizerDelegate {
public:
    void didStartSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>&) override {}
    // A finish and a cancel both count, because the latency benchmark cancels each utterance with
    // stopSpeakingImmediately.
    void didFinishSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>&) override { ended(); }
    void didCancelSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>&) override { ended(); }
    // The count is cumulative over the counter's life. The wait gives up after 30 s and returns
    // without reporting the timeout.
    void waitForEnds(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ends_ >= count; });
    }

private:
    void ended() {
        {
            std::lock_guard lock(mutex_);
            ++ends_;
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    int ends_ = 0;
};

struct Sentence {
    const char* language;
    const char* text;
};
// Benchmark argument 0 selects the English entry and argument 1 the Chinese one.
const Sentence kSentences[] = {
    {"en-US", "Quick Timer: 4 minutes 30 seconds remaining."},
    {"zh-CN", "快速计时器：还剩4分钟30秒。"},
};

// This is CPU time for all threads of the process, so synthesis and audio threads count, not only
// the benchmark thread.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Fixture {
    std::shared_ptr<PulseAudioOutput> pulse = PulseAudioOutput::create();
    std::shared_ptr<ProbedOutput> output;
    std::unique_ptr<EspeakSpeechPlatform> platform;
    bool server = false;

    Fixture() {
        // The connection result serves only the labels; the benchmarks run whether or not a server
        // answered.
        server = pulse->waitForConnection();
        output = std::make_shared<ProbedOutput>(pulse);
        platform = std::make_unique<EspeakSpeechPlatform>(output);
    }
};

Fixture& fixture() {
    // Created on first use, shared by every benchmark, and never deleted.
    static Fixture* f = new Fixture;
    return *f;
}

std::shared_ptr<const SpeechUtterance> utteranceFor(const Sentence& sentence) {
    auto utterance = std::make_shared<SpeechUtterance>();
    utterance->text = QString::fromUtf8(sentence.text);
    // A language with no matching voice falls back to a default SpeechVoice instead of failing.
    utterance->voice = fixture().platform->voiceWithLanguage(sentence.language).value_or(SpeechVoice{});
    return utterance;
}

void BM_FirstFrameLatency(benchmark::State& state) {
    Fixture& f = fixture();
    const Sentence& sentence = kSentences[state.range(0)];
    auto synthesizer = f.platform->makeSynthesizer();
    auto ends = std::make_shared<EndCounter>();
    synthesizer->setDelegate(ends);
    std::vector<double> latencies;
    int spoken = 0;
    for (auto _ : state) {
        auto utterance = utteranceFor(sentence);
        f.output->probe.reset();
        const auto asked = SteadyClock::now();
        synthesizer->speakUtterance(utterance);
        // The clock starts before speakUtterance, so the latency covers synthesis and stream
        // start-up up to the first server callback.
        const auto first = f.output->probe.wait(5);
        if (!first) {
            state.SkipWithError("no audio frame within 5 s");
            break;
        }
        const double latency = std::chrono::duration<double>(*first - asked).count();
        latencies.push_back(latency);
        // Manual time makes the reported iteration time this latency and not the loop's wall time.
        state.SetIterationTime(latency);
        synthesizer->stopSpeakingImmediately();
        // Waiting for the cancel before the next iteration keeps one utterance in flight, so the
        // shared probe belongs to it alone.
        ends->waitForEnds(++spoken);
        // Let the server drop the stopped stream before the next one, as between reminders.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    // The index is the upper median: 200 samples give index 100. For p95, 200 samples give index
    // 190; min keeps a single sample at index 0.
    state.counters["median_ms"] = latencies[latencies.size() / 2] * 1000;
    state.counters["p95_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)] * 1000;
    state.counters["max_ms"] = latencies.back() * 1000;
    state.SetLabel(std::string(sentence.language) + (f.server ? ", sound server" : ", no sound server (silent output)"));
}
BENCHMARK(BM_FirstFrameLatency)->Arg(0)->Arg(1)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SynthesisCpu(benchmark::State& state) {
    Fixture& f = fixture();
    const Sentence& sentence = kSentences[state.range(0)];
    auto utterance = utteranceFor(sentence);
    double cpu = 0, spoken = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        // Only offline synthesis is timed; no stream or output is involved.
        const auto samples = f.platform->synthesize(*utterance);
        cpu += processCpuSeconds() - before;
        // Samples divided by the sample rate give seconds of speech; for example, 44100 samples at
        // 22050 Hz make 2 s.
        spoken += double(samples.size()) / f.platform->sampleRate();
    }
    // For example, 0.05 s of CPU over 2 s of speech gives 25 ms per spoken second.
    state.counters["cpu_ms_per_spoken_s"] = spoken > 0 ? cpu / spoken * 1000 : 0;
    state.counters["spoken_s"] = spoken / double(state.iterations());
    state.SetLabel(sentence.language);
}
BENCHMARK(BM_SynthesisCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SpeakingCpu(benchmark::State& state) {
    Fixture& f = fixture();
    const Sentence& sentence = kSentences[state.range(0)];
    auto utterance = utteranceFor(sentence);
    // The length is measured once by synthesizing, and each iteration is credited with it.
    const double length = double(f.platform->synthesize(*utterance).size()) / f.platform->sampleRate();
    auto synthesizer = f.platform->makeSynthesizer();
    auto ends = std::make_shared<EndCounter>();
    synthesizer->setDelegate(ends);
    double cpu = 0, spoken = 0;
    int count = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        synthesizer->speakUtterance(utteranceFor(sentence));
        // The utterance plays in real time, so each iteration lasts as long as the speech; this is
        // why only 3 iterations are run.
        ends->waitForEnds(++count);
        cpu += processCpuSeconds() - before;
        spoken += length;
    }
    state.counters["cpu_ms_per_spoken_s"] = spoken > 0 ? cpu / spoken * 1000 : 0;
    state.SetLabel(std::string(sentence.language) + (f.server ? ", sound server" : ", no sound server (silent output)"));
}
BENCHMARK(BM_SpeakingCpu)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
