// Twelve hours of 20 advanced timers and a repeating chain on virtual time, through the real
// collection, chain runner, registries, timer and voice models and speech queue, with every
// firing up to 0.4 s late and each utterance taking a second to speak. An advanced timer that
// ends is started again 5 s later (as a person would), so all 20 run the whole time; the chain
// (47 s, 75 s, 128 s, "Time is up." each) repeats forever.
//
// It counts the utterances of every timer against the reminding points of its schedule (the
// default frequency configuration [10, 30, 60, 300, 600, 1800], every second from 10 down, the
// initial reminder and the end announcement of every run), and prints every simulated hour
// what would grow if something leaked: the run loop's pending tasks, the timers counting down
// in each registry, the process-awake reasons. Exit 1 when a reminder was missed or a
// restart was refused. By design a per-second reminder that waits behind another timer's end
// announcement is replaced by the same timer's next one when that comes before the
// announcement is over (the speech queue keeps the newest waiting utterance of a timer), and
// a firing more than 0.5 s late takes two seconds off at once (the rounding of the elapsed
// time): with SOAK_LATENESS of 0.5 s or more, reminding seconds are stepped over.
//
//   cmake --build build --target soak_harness && build/bench/soak_harness [HOURS=12]
#include <QCoreApplication>
#include <QHash>
#include <cstdio>
#include <random>

#include "collections/FTChainRunner.h"
#include "tests/support/CollectionTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Whether displayed second `d` (1 … duration − 1) is a reminding point of the default schedule.
bool isReminder(int32_t d) {
    if (d <= 10) return true;
    const int32_t bounds[] = {60, 300, 600, 1800, 3600};
    const int32_t intervals[] = {10, 30, 60, 300, 600, 1800};
    int index = 5;
    for (int i = 0; i < 5; ++i)
        if (d <= bounds[i]) {
            index = i;
            break;
        }
    return d % intervals[index] == 0;
}

int remindersBetween(int32_t low, int32_t high) {
    int count = 0;
    for (int32_t d = std::max(low, 1); d <= high; ++d) count += isReminder(d) ? 1 : 0;
    return count;
}

// One run from start to end: the initial reminder, the points above 0, the end announcement.
int remindersPerRun(int32_t duration) {
    return 1 + remindersBetween(1, duration - 1) + 1;
}

struct Timer {
    QString uuid;
    QString name;
    int32_t seconds = 0;
    bool chain = false;
    double endedAt = -1;  // an advanced timer waiting to be started again
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const double hours = argc > 1 ? std::atof(argv[1]) : 12.0;

    CollectionWorld world;
    std::mt19937 random(20);
    // SOAK_LATENESS: the largest lateness of a firing, in seconds (0.4 unless set).
    const double latest = qEnvironmentVariableIsSet("SOAK_LATENESS")
                              ? qEnvironmentVariable("SOAK_LATENESS").toDouble()
                              : 0.4;
    std::uniform_real_distribution<double> lateness(0.0, latest);
    world.loop->setFiringDelay([&] { return lateness(random); });

    std::vector<Timer> timers;
    QStringList advancedUUIDs;
    for (int k = 0; k < 20; ++k) {
        Timer timer{
            QStringLiteral("A%1-0000-4000-8000-000000000000").arg(k, 7, 10, QLatin1Char('0')),
            QStringLiteral("S%1").arg(k + 1, 2, 10, QLatin1Char('0')), 600 + 197 * k};
        auto profile = world.profile(timer.uuid);
        profile->setTimerName(timer.name);
        profile->setTimerFaceValue(timer.seconds);
        advancedUUIDs << timer.uuid;
        timers.push_back(timer);
    }
    QVariantList stored;
    for (const QString& uuid : advancedUUIDs) stored << uuid;
    world.global->setCustomTimerUUIDs(stored);
    world.collection->reloadAllTimers();

    auto runner = FTChainRunner::initWithCommonDeps(world.deps);
    auto chain = runner->chainList().timerChains().last();
    const int32_t chainSeconds[] = {47, 75, 128};
    for (int k = 0; k < 3; ++k) {
        Timer timer{
            QStringLiteral("C%1-0000-4000-8000-000000000000").arg(k, 7, 10, QLatin1Char('0')),
            QStringLiteral("C%1").arg(k + 1), chainSeconds[k], true};
        auto profile = world.profile(timer.uuid);
        profile->setTimerName(timer.name);
        profile->setTimerFaceValue(timer.seconds);
        chain->timerUUIDs.append(timer.uuid);
        timers.push_back(timer);
    }
    chain->setRepeats(FTChain::kRepeatsForever);
    runner->chainList().saveChains();

    const double start = world.loop->now();
    for (const QString& uuid : advancedUUIDs) world.collection->didTapStart(uuid);
    runner->startTimer(chain->timerUUIDs.first());

    const auto& advanced = world.deps.customTimersController;
    const auto& chained = world.deps.chainTimersController;
    std::printf("hour  pending-tasks  advanced-active chain-active  awake-reasons  utterances\n");
    const double end = start + hours * 3600.0;
    double nextReport = start;
    int restartsEarly = 0;
    while (world.loop->now() < end) {
        if (world.loop->now() >= nextReport) {
            size_t utterances = 0;
            for (const auto& synthesizer : world.platform->synthesizers())
                utterances += synthesizer->spokenUtterances().size();
            std::printf("%4.0f  %13d  %14lld  %11lld  %13lld  %10zu\n",
                        (nextReport - start) / 3600.0, world.loop->pendingTaskCount(),
                        qlonglong(advanced->activeUUIDs().size()),
                        qlonglong(chained->activeUUIDs().size()),
                        qlonglong(world.wakeness->reasons.size()), utterances);
            std::fflush(stdout);
            nextReport += 3600.0;
        }
        world.loop->advanceBy(1.0);
        for (const auto& synthesizer : world.platform->synthesizers())
            synthesizer->finishSpeaking();
        world.loop->runDueTasks();
        // Advanced timers that ended start again 5 s later.
        for (Timer& timer : timers) {
            if (timer.chain) continue;
            auto model = world.collection->activeTimerForUUID(timer.uuid);
            const bool running = model && model->isCountingDown();
            if (running) continue;
            if (timer.endedAt < 0) {
                timer.endedAt = world.loop->now();
            } else if (world.loop->now() >= timer.endedAt + 5.0) {
                timer.endedAt = -1;
                if (!world.collection->didTapStart(timer.uuid)) ++restartsEarly;
            }
        }
    }

    // SOAK_DUMP=NAME prints every utterance of that timer, to find a missing one.
    const QString dump = qEnvironmentVariable("SOAK_DUMP");
    // What each timer said, by its utterances' timer UUID; its end announcements count its runs.
    QHash<QString, int> said, ends;
    for (const auto& synthesizer : world.platform->synthesizers())
        for (const auto& utterance : synthesizer->spokenUtterances()) {
            const auto* spoken = static_cast<const FTSpeechUtterance*>(utterance.get());
            said[spoken->timerUUID] += 1;
            if (spoken->announcesEnd) ends[spoken->timerUUID] += 1;
            for (const Timer& timer : timers)
                if (timer.uuid == spoken->timerUUID && timer.name == dump)
                    std::printf("%s: %s\n", qPrintable(timer.name), qPrintable(spoken->text));
        }
    int expectedTotal = 0, missed = 0, surplus = 0, saidTotal = 0;
    std::printf("\ntimer  seconds  runs  expected  said  missed  surplus\n");
    for (const Timer& timer : timers) {
        const auto& registry = timer.chain ? chained : advanced;
        auto pair = registry->talvanoModelForID(timer.uuid, false);
        auto model = pair ? pair->timerModel() : nullptr;
        const int runs = ends.value(timer.uuid);
        int expected = runs * remindersPerRun(timer.seconds);
        int slack = 0;
        // A run the end of the soak cut short: its initial reminder and the points above the
        // second shown now; that second's own point may or may not have been spoken yet.
        if (model && model->isCountingDown()) {
            const int32_t shown = model->interpreter()->timeToDisplayForRemainingTime(
                model->snapshot().timeRemaining);
            if (shown > 0) {
                expected += 1 + remindersBetween(shown + 1, timer.seconds - 1);
                slack = isReminder(shown) ? 1 : 0;
            }
        }
        const int count = said.value(timer.uuid);
        const int shortBy = std::max(0, expected - count);
        const int extra = std::max(0, count - expected - slack);
        missed += shortBy;
        surplus += extra;
        expectedTotal += expected;
        saidTotal += count;
        std::printf("%-5s  %7d  %4d  %8d  %4d  %6d  %7d\n", qPrintable(timer.name), timer.seconds,
                    runs, expected, count, shortBy, extra);
    }
    advanced->stopAllActiveTimers();
    chained->stopAllActiveTimers();
    std::printf(
        "\nsoak_harness: %.1f simulated hours, %d reminders expected, %d said, %d missed, %d "
        "surplus, "
        "%d restarts refused\n",
        hours, expectedTotal, saidTotal, missed, surplus, restartsEarly);
    return missed == 0 && restartsEarly == 0 ? 0 : 1;
}
