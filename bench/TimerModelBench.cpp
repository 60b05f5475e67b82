#include <benchmark/benchmark.h>

#include "tests/support/TimerTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

// One tick of one running timer model, with its signal subscribers (the model's own wiring
// and one observer, as a screen would have).
static void BM_OneTick(benchmark::State& state) {
    TimerHarness h;
    h.global->setEnableInitialDelay(false);
    h.model->updateTimeManuallyTo(2000000000);
    for (auto _ : state) {
        h.loop->jumpTimeBy(1.0);
        h.model->oneSecondElapsed();
    }
    benchmark::DoNotOptimize(h.model->snapshot());
}
BENCHMARK(BM_OneTick);

// N timer models ticking on one virtual loop for a simulated minute; reports CPU per
// simulated second.
static void BM_ManyTimersOneMinute(benchmark::State& state) {
    const int count = int(state.range(0));
    auto loop = std::make_shared<VirtualRunLoop>(800000000.0);
    auto global = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(), loop);
    global->setEnableInitialDelay(false);
    auto wakeness = std::make_shared<RecordingWakenessController>();
    Subject<int64_t> inputs;
    std::vector<std::shared_ptr<FTTimerModel>> models;
    for (int i = 0; i < count; ++i) {
        auto settings = global->timerUserDefaultsForUUID(QStringLiteral("T%1").arg(i));
        auto interpreter = std::make_shared<FTRemainingTimeInterpreter>(settings);
        models.push_back(FTTimerModel::initWithInputs(inputs.signal(), interpreter, QStringLiteral("T%1").arg(i), wakeness,
                                                      QStringLiteral("T%1").arg(i), QString(), settings,
                                                      FTTimerEnvironment{loop.get(), loop, nullptr, nullptr}));
        models.back()->updateTimeManuallyTo(100000);
    }
    for (auto _ : state) loop->advanceBy(60.0);
    state.counters["cpu_per_simulated_second"] =
        benchmark::Counter(double(state.iterations()) * 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ManyTimersOneMinute)->Arg(10000)->Unit(benchmark::kMillisecond);
