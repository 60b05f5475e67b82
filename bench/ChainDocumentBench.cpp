#include <benchmark/benchmark.h>

#include "collections/FTChain.h"
#include "core/VirtualRunLoop.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "settings/FTUserDefaults.h"

using namespace tarnwick;

namespace {

constexpr int kTimers = 30;

// A chain of 30 timers whose profiles hold what the timer settings typically leave: name,
// emoji, face value, frequencies, formats and custom end texts.
struct ChainWorld {
    ChainWorld() {
        for (int i = 0; i < kTimers; ++i) {
            const QString uuid =
                QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            auto profile = global->timerUserDefaultsForUUID(uuid);
            profile->setTimerName(QStringLiteral("Timer %1").arg(i + 1));
            profile->setTimerEmoji(QStringLiteral("🍵"));
            profile->setTimerFaceValue(60 + i);
            profile->setReminderFrequencyConfig({5, 10, 30, 60, 300, 600});
            profile->setReminderFormat(3);
            profile->setCustomReminderFormat(QStringLiteral("%3$@: %1$@"));
            profile->setCustomTimerEndedReminders(
                {{QStringLiteral("1"), QStringLiteral("Next one")}});
            profile->setEnableAutoRepeat(true);
            chain.timerUUIDs.append(uuid);
        }
        chain.setRepeats(2);
    }
    std::shared_ptr<VirtualRunLoop> loop = std::make_shared<VirtualRunLoop>(800'000'000.0);
    std::shared_ptr<FTUserDefaults> global =
        FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(), loop);
    FTChain chain;
};

// Making the chain document of a 30-timer chain.
void BM_ExportThirtyTimerChain(benchmark::State& state) {
    ChainWorld world;
    size_t bytes = 0;
    for (auto _ : state) {
        auto document = world.chain.jsonDataToShareWithGlobalUserDefaults(*world.global);
        bytes = document->size();
        benchmark::DoNotOptimize(document);
    }
    state.counters["document_bytes"] = double(bytes);
}
BENCHMARK(BM_ExportThirtyTimerChain)->Unit(benchmark::kMicrosecond);

// Checking and decoding the document into a new chain of 30 new timers with their profiles
// (a fresh store every 1000 imports, so the store does not grow without bound).
void BM_ImportThirtyTimerChain(benchmark::State& state) {
    ChainWorld world;
    const QByteArray document = *world.chain.jsonDataToShareWithGlobalUserDefaults(*world.global);
    auto target = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(),
                                                  world.loop);
    int imported = 0;
    for (auto _ : state) {
        if (++imported % 1000 == 0) {
            state.PauseTiming();
            target = FTUserDefaults::initWithStorage(
                std::make_shared<InMemoryUserDefaultsStorage>(), world.loop);
            state.ResumeTiming();
        }
        auto chain = FTChain::chainWithJsonData(document, *target);
        benchmark::DoNotOptimize(chain);
    }
}
BENCHMARK(BM_ImportThirtyTimerChain)->Unit(benchmark::kMicrosecond);

// The check alone, as a file is refused or accepted before anything is created.
void BM_ValidateThirtyTimerChain(benchmark::State& state) {
    ChainWorld world;
    const QByteArray document = *world.chain.jsonDataToShareWithGlobalUserDefaults(*world.global);
    for (auto _ : state) benchmark::DoNotOptimize(FTChain::validationErrorForJsonData(document));
}
BENCHMARK(BM_ValidateThirtyTimerChain)->Unit(benchmark::kMicrosecond);

}  // namespace
