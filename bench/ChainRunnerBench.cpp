/*
 * Measures how late a looping three-timer chain hands over from one timer to the next across a
 * simulated day. The runner's last chain is filled with three profiles and set to repeat forever.
 * A subscription to the chain registry's active-timer count spots each newly active timer. It
 * compares that timer's start time with when the previous timer was due to hand over. The run loop
 * is then stepped one virtual second at a time, with speech finished at once, and each tick is
 * delivered up to the benchmark argument in milliseconds late.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "collections/FTChainRunner.h"
#include "tests/support/CollectionTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A chain of three timers (50 s, 20 s, 30 s; end announcements "Time is up.", the ringing
// sound, nothing) repeating forever, run for a simulated day with every tick delivered up to
// `maxFiringDelay` seconds late. Hand-over lateness: when the next timer began counting down,
// minus the previous timer's nominal end plus its gap (both from the previous start), in
// seconds.
void BM_ChainHandOverLatenessOverADay(benchmark::State& state) {
    // The argument is in milliseconds, so Arg(300) gives a lateness drawn from 0 to 0.3 s for each
    // firing.
    const double maxFiringDelay = double(state.range(0)) / 1000.0;
    double worst = 0, total = 0;
    int64_t handOvers = 0;
    for (auto _ : state) {
        CollectionWorld world;
        // A fixed seed makes each run see the same delays, so results can be compared between
        // runs.
        std::mt19937 random(15);
        std::uniform_real_distribution<double> delay(0.0, maxFiringDelay);
        world.loop->setFiringDelay([&] { return delay(random); });
        auto runner = FTChainRunner::initWithCommonDeps(world.deps);
        auto chain = runner->chainList().timerChains().last();
        const struct {
            int64_t seconds;
            uint64_t endType;
        } steps[] = {{50, FTTimerEndedReminderTypeDefault},
                     {20, FTTimerEndedReminderTypeRingingSound},
                     {30, FTTimerEndedReminderTypeNone}};
        int n = 0;
        for (const auto& step : steps) {
            // Gives "00000001-…", "00000002-…", "00000003-…", so each step's index in `steps`
            // matches its position in the chain.
            const QString uuid = QStringLiteral("0000000%1-0000-4000-8000-000000000000").arg(++n);
            auto profile = world.global->timerUserDefaultsForUUID(uuid);
            profile->setTimerFaceValue(step.seconds);
            profile->setTimerEndedReminderType(step.endType);
            chain->timerUUIDs.append(uuid);
        }
        chain->setRepeats(FTChain::kRepeatsForever);
        // Persists the three added UUIDs and the forever-repeat setting.
        runner->chainList().saveChains();

        const auto& registry = world.deps.chainTimersController;
        QSet<QString> wasActive;
        int previous = 0;
        double previousStart = world.loop->now();
        // Each active timer not in `wasActive` has just started. A hand-over is counted only when
        // its index differs from the previous one. After index 2 the chain wraps to index 0, which
        // still counts.
        auto subscription = registry->activeTimerCountSignal().subscribe([&](const int64_t&) {
            const QSet<QString> active = registry->activeUUIDs();
            for (const QString& uuid : active) {
                if (wasActive.contains(uuid)) continue;
                const int index = int(chain->timerUUIDs.indexOf(uuid));
                // When the chain first starts, timer 0 begins while `previous` is already 0, so it
                // is not counted and only resets `previousStart`. Example: the first timer starts
                // at t and the next begins at t + 50 + gap(Default) + 0.2, which gives late = 0.2.
                if (index != previous) {
                    const auto& before = steps[previous];
                    const double due =
                        previousStart + double(before.seconds) +
                        FTChainRunner::gapAfterTimerEndedReminderType(before.endType);
                    const double late = world.loop->now() - due;
                    worst = std::max(worst, late);
                    total += late;
                    ++handOvers;
                }
                previous = index;
                previousStart = world.loop->now();
            }
            wasActive = active;
        });
        runner->startTimer(chain->timerUUIDs.first());
        // Taken after the start so the first poll of the loop does not count timer 0 again as a
        // new start.
        wasActive = registry->activeUUIDs();
        const double end = world.loop->now() + 86400.0;
        while (world.loop->now() < end) {
            world.loop->advanceBy(1.0);
            // Speech ends at once on every tick, so only the loop's firing delay adds lateness.
            for (const auto& synthesizer : world.platform->synthesizers())
                synthesizer->finishSpeaking();
            world.loop->runDueTasks();
        }
        // Stops the chain so the world is torn down with no timers counting down.
        registry->stopAllActiveTimers();
    }
    // With Iterations(1) this is the count over the one simulated day.
    state.counters["hand_overs"] = double(handOvers) / double(state.iterations());
    state.counters["mean_late_s"] = handOvers ? total / double(handOvers) : 0.0;
    state.counters["worst_late_s"] = worst;
}
BENCHMARK(BM_ChainHandOverLatenessOverADay)
    ->Arg(0)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
