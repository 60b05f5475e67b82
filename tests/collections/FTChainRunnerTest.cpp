#include <gtest/gtest.h>

#include "collections/FTChainRunner.h"
#include "tests/support/CollectionTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

std::string joined(const QStringList& list) {
    return list.join(u' ').toStdString();
}

struct StepSpec {
    QString name;
    int64_t seconds;
    uint64_t endType;
};

class ChainRunnerTest : public ::testing::Test {
  protected:
    ChainRunnerTest() { runner = FTChainRunner::initWithCommonDeps(world.deps); }

    // A chain of new timers in the slot chain, saved; its timers' UUIDs.
    std::shared_ptr<FTChain> addChain(const QList<StepSpec>& steps, int32_t repeats) {
        auto chain = runner->chainList().timerChains().last();
        for (const StepSpec& step : steps) {
            const QString uuid = QStringLiteral("%1-0000-4000-8000-000000000000")
                                     .arg(++made_, 8, 10, QLatin1Char('0'));
            auto profile = world.global->timerUserDefaultsForUUID(uuid);
            profile->setTimerName(step.name);
            profile->setTimerFaceValue(step.seconds);
            profile->setTimerEndedReminderType(step.endType);
            names_.insert(uuid, step.name);
            chain->timerUUIDs.append(uuid);
        }
        chain->setRepeats(repeats);
        EXPECT_TRUE(runner->chainList().saveChains());
        return chain;
    }
    QString uuidOf(const QString& name) const { return names_.key(name); }

    // Runs the loop for `seconds` in half-second steps; every timer that begins counting down
    // is noted as "NAME@t", t in seconds since the first call of the test.
    void runFor(double seconds) {
        if (!start_) start_ = world.loop->now();
        const double end = world.loop->now() + seconds;
        while (world.loop->now() < end - 1e-9) {
            world.loop->advanceBy(0.5);
            // Speech ends at once; runUntilIdle() would run the timers to their end too.
            for (const auto& synthesizer : world.platform->synthesizers())
                synthesizer->finishSpeaking();
            world.loop->runDueTasks();
            const QSet<QString> active = world.deps.chainTimersController->activeUUIDs();
            for (const QString& uuid : active)
                if (!wasActive_.contains(uuid))
                    starts << QStringLiteral("%1@%2")
                                  .arg(names_.value(uuid))
                                  .arg(world.loop->now() - *start_);
            wasActive_ = active;
        }
    }
    void startByUser(const QString& name) {
        if (!start_) start_ = world.loop->now();
        ASSERT_TRUE(runner->startTimer(uuidOf(name)));
        wasActive_ = world.deps.chainTimersController->activeUUIDs();
        starts << QStringLiteral("%1@%2").arg(name).arg(world.loop->now() - *start_);
    }

    // Starts the notes again from now, with the timers counting down now noted at 0.
    void beginTimeline() {
        start_ = world.loop->now();
        starts.clear();
        wasActive_ = world.deps.chainTimersController->activeUUIDs();
        for (const QString& uuid : wasActive_) starts << names_.value(uuid) + QStringLiteral("@0");
    }

    CollectionWorld world;
    std::shared_ptr<FTChainRunner> runner;
    QStringList starts;

  private:
    int made_ = 0;
    QHash<QString, QString> names_;
    std::optional<double> start_;
    QSet<QString> wasActive_;
};

TEST(ChainRunnerRules, GapAndCounterText) {
    const struct {
        uint64_t type;
        double gap;
    } gaps[] = {{0, 2.0}, {1, 2.0}, {9, 2.0}, {10, 1.0}, {11, 1.0}, {12, 1.0}};
    for (const auto& row : gaps)
        EXPECT_EQ(FTChainRunner::gapAfterTimerEndedReminderType(row.type), row.gap) << row.type;

    const struct {
        int32_t repeats;
        int32_t passes;
        const char* text;
    } counters[] = {{0, 0, "- / -"},    {0, 1, "- / -"},  {1, 1, "1 / 2"},
                    {99, 0, "0 / 100"}, {-1, 3, "3 / ∞"}, {-7, 0, "0 / ∞"}};
    for (const auto& row : counters) {
        FTChain chain;
        chain.setRepeats(row.repeats);
        chain.setRepeatedCyclesSoFar(row.passes);
        EXPECT_EQ(FTChainRunner::repeatCounterText(chain), QString::fromUtf8(row.text))
            << row.repeats << "/" << row.passes;
    }
}

TEST_F(ChainRunnerTest, ThreeTimersRepeatedOnceHandOverAfterTheirGapsThenStop) {
    auto chain = addChain({{"A", 3, FTTimerEndedReminderTypeDefault},
                           {"B", 2, FTTimerEndedReminderTypeRingingSound},
                           {"C", 1, FTTimerEndedReminderTypeNone}},
                          1);
    startByUser("A");
    // A ends at 3 and speaks "Time is up.": 2 s. B rings: 1 s. C says nothing: 1 s.
    runFor(4);
    EXPECT_TRUE(world.wakeness->reasons.contains(FTChainRunner::kWaitBetweenChainsReason));
    runFor(6);
    EXPECT_EQ(FTChainRunner::repeatCounterText(*chain), "1 / 2");
    runFor(30);
    EXPECT_EQ(starts.join(u' ').toStdString(),
              joined({"A@0", "B@5", "C@8", "A@10", "B@15", "C@18"}));
    EXPECT_EQ(FTChainRunner::repeatCounterText(*chain), "2 / 2");
    EXPECT_TRUE(world.deps.chainTimersController->activeUUIDs().isEmpty());
    EXPECT_FALSE(world.wakeness->reasons.contains(FTChainRunner::kWaitBetweenChainsReason));
}

TEST_F(ChainRunnerTest, AChainThatDoesNotRepeatCountsItsPassAndStops) {
    auto chain = addChain({{"A", 2, FTTimerEndedReminderTypeZero}}, 0);
    startByUser("A");
    runFor(10);
    EXPECT_EQ(starts.join(u' ').toStdString(), joined({"A@0"}));
    EXPECT_EQ(chain->repeatedCyclesSoFar(), 1);
    EXPECT_EQ(FTChainRunner::repeatCounterText(*chain), "- / -");
}

TEST_F(ChainRunnerTest, AOneTimerChainRepeatingForeverRestartsItselfAfterEveryGap) {
    auto chain =
        addChain({{"A", 2, FTTimerEndedReminderTypeRingingSound}}, FTChain::kRepeatsForever);
    startByUser("A");
    runFor(10.5);
    EXPECT_EQ(starts.join(u' ').toStdString(), joined({"A@0", "A@3", "A@6", "A@9"}));
    EXPECT_EQ(FTChainRunner::repeatCounterText(*chain), "3 / ∞");
    runFor(1);
    EXPECT_EQ(FTChainRunner::repeatCounterText(*chain), "4 / ∞");
}

TEST_F(ChainRunnerTest, AUserStartStopsOnlyItsOwnChainAndResetsItsCount) {
    auto first = addChain({{"A", 2, FTTimerEndedReminderTypeRingingSound},
                           {"B", 30, FTTimerEndedReminderTypeDefault}},
                          FTChain::kRepeatsForever);
    addChain({{"X", 60, FTTimerEndedReminderTypeDefault}}, 0);
    startByUser("X");
    startByUser("A");
    runFor(4);  // A ended at 2, B started at 3
    first->setRepeatedCyclesSoFar(5);
    startByUser("A");
    EXPECT_TRUE(world.deps.chainTimersController->activeUUIDs() ==
                QSet<QString>({uuidOf("A"), uuidOf("X")}));
    EXPECT_EQ(first->repeatedCyclesSoFar(), 0);
    EXPECT_EQ(starts.join(u' ').toStdString(), joined({"X@0", "A@0", "B@3", "A@4"}));
}

TEST_F(ChainRunnerTest, ATimerResumedAfterARestartGoesOnWithItsChain) {
    addChain({{"A", 3, FTTimerEndedReminderTypeRingingSound},
              {"B", 5, FTTimerEndedReminderTypeRingingSound},
              {"C", 2, FTTimerEndedReminderTypeRingingSound}},
             0);
    startByUser("A");
    runFor(6);  // B started at 4 and has 3 s left
    // The process is killed: only the persisted ending time remains (here the old registry's
    // teardown stops its timers, which a killed process never does, so the ending time is put
    // back as the settings file keeps it).
    const auto ending = world.global->timerUserDefaultsForUUID(uuidOf("B"))->expectedEndingTime();
    ASSERT_TRUE(ending);
    runner.reset();
    world.deps.createTimerRegistries([] { return true; });
    for (const char* name : {"A", "B", "C"})
        world.global->timerUserDefaultsForUUID(uuidOf(name))->setExpectedEndingTime(std::nullopt);
    world.global->timerUserDefaultsForUUID(uuidOf("B"))->setExpectedEndingTime(ending);

    runner = FTChainRunner::initWithCommonDeps(world.deps);
    EXPECT_EQ(runner->resumePersistedTimers().join(u' ').toStdString(), uuidOf("B").toStdString());
    beginTimeline();
    runFor(10);
    // B ends 3 s later, C follows after its 1 s gap.
    EXPECT_EQ(starts.join(u' ').toStdString(), joined({"B@0", "C@4"}));
}

}  // namespace
