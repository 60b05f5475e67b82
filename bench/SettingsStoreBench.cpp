#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "settings/FTUserDefaults.h"
#include "platform/linux/SqlitePreferenceStore.h"

using namespace tarnwick;

// Reads of a typed setting through the settings object over the SQLite store (cache hits).
static void BM_SettingsRead(benchmark::State& state) {
    QTemporaryDir dir;
    QString error;
    std::shared_ptr<FTUserDefaultsStorage> store = SqlitePreferenceStore::open(dir.filePath("p.sqlite"), &error);
    auto settings = FTUserDefaults::initWithStorage(store);
    settings->setOvertimeReminderInterval(30);
    for (auto _ : state) benchmark::DoNotOptimize(settings->overtimeReminderInterval());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsRead);

// Durable writes (each one synced to disk before it returns).
static void BM_SettingsDurableWrite(benchmark::State& state) {
    QTemporaryDir dir;
    QString error;
    std::shared_ptr<FTUserDefaultsStorage> store = SqlitePreferenceStore::open(dir.filePath("p.sqlite"), &error);
    auto settings = FTUserDefaults::initWithStorage(store);
    int64_t value = 0;
    for (auto _ : state) settings->setLaunchCount(++value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsDurableWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Durable writes into a timer profile (read-modify-write of its dictionary).
static void BM_ProfileDurableWrite(benchmark::State& state) {
    QTemporaryDir dir;
    QString error;
    std::shared_ptr<FTUserDefaultsStorage> store = SqlitePreferenceStore::open(dir.filePath("p.sqlite"), &error);
    auto global = FTUserDefaults::initWithStorage(store);
    auto profile = global->timerUserDefaultsForUUID("BENCH");
    int64_t value = 0;
    for (auto _ : state) profile->setTimerFaceValue(++value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileDurableWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
