// The advanced timers tab with 100 cards visible and all 100 timers running, on the real Qt
// event loop and the wall clock, for a real minute (TARNWICK_BENCH_SECONDS to change it).
// Speech goes to the speech double, so the figure is the window's and the timers' own.
//
//   QT_QPA_PLATFORM=offscreen build/bench/advanced_grid_bench
//   xvfb-run -a build/bench/advanced_grid_bench      (drawn through an X server)
//
// BM_HundredCardsVisible: CPU of the process as a percentage of one core (user + system time
// over the wall time of the run), with the number of timers still running at the end.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "collections/FTAdvancedTimersCollection.h"
#include "core/QtRunLoop.h"
#include "core/RunLoopDispatchQueue.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/advanced/FTCustomTimersViewController.h"
#include "tests/support/FakeSpeechPlatform.h"
#include "tests/support/RecordingDeviceEffects.h"
#include "tests/support/VoiceModelTestSupport.h"

namespace tarnwick {
namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "advanced_grid_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void BM_HundredCardsVisible(benchmark::State& state) {
    application();
    const double seconds = qEnvironmentVariableIsSet("TARNWICK_BENCH_SECONDS")
                               ? qEnvironmentVariable("TARNWICK_BENCH_SECONDS").toDouble()
                               : 60.0;
    for (auto _ : state) {
        QtRunLoop loop;
        auto clock = std::make_shared<SystemClock>();
        auto global =
            FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(), clock);
        auto mainQueue = std::make_shared<RunLoopDispatchQueue>(QStringLiteral("main"), loop);
        auto voiceQueue = std::make_shared<RunLoopDispatchQueue>(QStringLiteral("voice"), loop);
        auto wakeness = std::make_shared<testing::ProcessAwakeRecorder>();
        auto platform = std::make_shared<FakeSpeechPlatform>();
        FTAnalytics analytics;
        FTCommonDeps deps;
        deps.wakenessController = wakeness;
        deps.speechSynthesizer =
            FTSpeechSynthesizer::initWithWakenessController(wakeness, global, platform, voiceQueue);
        deps.globalUserDefaults = global;
        deps.mainLoop = &loop;
        deps.clock = clock;
        deps.mainQueue = mainQueue;
        deps.backgroundQueue = mainQueue;
        deps.analytics = &analytics;
        deps.speechPlatform = platform;
        deps.deviceEffects = std::make_shared<RecordingDeviceEffects>();
        deps.createTimerRegistries();
        auto collection = FTAdvancedTimersCollection::initWithCommonDeps(deps);
        for (int i = 0; i < 100; ++i)
            collection->addTimer(QStringLiteral("Timer %1").arg(i + 1), FTTimingModeByDuration,
                                 3600 + i * 7, std::nullopt);

        Theme::applyToApplication(2);
        auto* screen = new FTCustomTimersViewController(deps, collection);
        NavigationStack stack(screen);
        // Ten cards of 220 a row, ten rows: every card is on screen.
        stack.resize(10 * 220 + 22, 10 * 240 + 120);
        stack.show();
        for (int i = 0; i < 100; ++i) screen->didTapStartInCell(screen->cardAt(i));
        QApplication::processEvents();

        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop running;
        QTimer::singleShot(int(seconds * 1000), &running, &QEventLoop::quit);
        running.exec();
        const double cpu = processCpuSeconds() - cpuBefore;
        const double elapsed = double(wall.elapsed()) / 1000.0;
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / elapsed;
        state.counters["running_timers"] = double(deps.customTimersController->activeTimerCount());
        state.SetIterationTime(elapsed);
        deps.customTimersController->stopAllActiveTimers();
    }
}
BENCHMARK(BM_HundredCardsVisible)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tarnwick
