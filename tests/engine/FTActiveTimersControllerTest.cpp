/*
 * Checks FTActiveTimersController, the registry that looks timers up by name and starts, resumes,
 * stops and counts them, over an in-memory settings store on a virtual run loop. RegistryWorld
 * builds two registries that share the global store, one pair factory and one input subject: one
 * over the advanced-timer list and one over the chain named TheOnlyChain. The factory counts the
 * pairs it makes, so a test can tell whether a call created one. Each test seeds profiles through
 * the store and calls a registry. It then reads the returned pair's snapshot, the active count, or
 * the count values that RegistryWorld records. Tests that need a fresh clock or store build a new
 * world for each table row.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTime>
#include <QVariantList>

#include "engine/FTActiveTimersController.h"
#include "tests/support/TimerTestSupport.h"

namespace tarnwick {
namespace {

using testing::RecordingWakenessController;

// A registered timer without a voice: the timer model alone.
class BarePair final : public FTTimerPair {
  public:
    BarePair(const QString& uuid, std::shared_ptr<FTTimerModel> model)
        : uuid_(uuid), model_(std::move(model)) {}
    // Both accessors return references to members, so what they return stays valid only while the
    // pair itself lives.
    const QString& timerUUID() const override { return uuid_; }
    const std::shared_ptr<FTTimerModel>& timerModel() const override { return model_; }

  private:
    QString uuid_;
    std::shared_ptr<FTTimerModel> model_;
};

// Both registries over one global store on virtual time; pairs are bare timer models.
struct RegistryWorld {
    // The sink is set first, before any model exists, so events from every model the factory later
    // builds reach analyticsSink.
    RegistryWorld() {
        analytics.setSink(analyticsSink);
        // Each call builds a new interpreter over the timer's own profile and a model fed by the
        // shared inputs subject, so one inputs.send reaches every model either registry has built
        // so far.
        auto factory = [this](const QString& uuid, std::shared_ptr<FTUserDefaults> profile,
                              const QString& chainID) -> std::shared_ptr<FTTimerPair> {
            // Counted so that a test can prove a call built no pair.
            ++pairsMade;
            auto interpreter = std::make_shared<FTRemainingTimeInterpreter>(profile);
            auto model = FTTimerModel::initWithInputs(
                inputs.signal(), interpreter, uuid, wakeness, uuid, chainID, profile,
                FTTimerEnvironment{loop.get(), loop, nullptr, &analytics});
            return std::make_shared<BarePair>(uuid, model);
        };
        // Both registries get the same factory and the same global store; only the second is
        // handed a chain identifier, which reaches the factory as chainID for each pair it builds.
        advanced = FTActiveTimersController::initWithPairFactory(factory, global);
        chains = FTActiveTimersController::initWithPairFactory(factory, global,
                                                               QStringLiteral("TheOnlyChain"));
        // The signal delivers the current count on subscription, which is why the recorded counts
        // begin with 0 before any timer starts.
        countSubscription = advanced->activeTimerCountSignal().subscribe(
            [this](const int64_t& n) { counts.append(n); });
    }

    // Lists the timers as advanced timers, each with a profile of the given name.
    void addAdvancedTimers(const QList<std::pair<QString, QString>>& uuidsAndNames) {
        // Starts from the stored list so repeated calls append rather than replace; the list is
        // written back once, after every name is set.
        QVariantList list = global->customTimerUUIDs();
        for (const auto& [uuid, name] : uuidsAndNames) {
            list.append(uuid);
            global->timerUserDefaultsForUUID(uuid)->setTimerName(name);
        }
        global->setCustomTimerUUIDs(list);
    }
    std::shared_ptr<FTUserDefaults> profile(const QString& uuid) {
        return global->timerUserDefaultsForUUID(uuid);
    }
    // Local time of day in whole seconds from the loop's clock, not the system clock: 12:00:05
    // gives 43205.
    int32_t secondsAfterMidnightNow() const {
        const QTime time = loop->localNow().time();
        return time.hour() * 3600 + time.minute() * 60 + time.second();
    }

    // Members are built in declaration order before the constructor body runs, so loop and storage
    // exist when global is built from them.
    std::shared_ptr<VirtualRunLoop> loop = std::make_shared<VirtualRunLoop>(800000000.0);
    std::shared_ptr<InMemoryUserDefaultsStorage> storage =
        std::make_shared<InMemoryUserDefaultsStorage>();
    std::shared_ptr<FTUserDefaults> global = FTUserDefaults::initWithStorage(storage, loop);
    std::shared_ptr<RecordingWakenessController> wakeness =
        std::make_shared<RecordingWakenessController>();
    std::shared_ptr<testing::RecordingAnalyticsSink> analyticsSink =
        std::make_shared<testing::RecordingAnalyticsSink>();
    FTAnalytics analytics;
    // One subject feeds every model that either registry builds.
    Subject<int64_t> inputs;
    int pairsMade = 0;
    std::shared_ptr<FTActiveTimersController> advanced;
    std::shared_ptr<FTActiveTimersController> chains;
    QList<int64_t> counts;
    // Declared last, so it is destroyed first, before counts and the registries go away.
    Subscription countSubscription;
};

TEST(ActiveTimersLookupTest, FindsTheFirstTimerOfTheCollectionWhoseNameMatchesIgnoringCase) {
    RegistryWorld world;
    // B and C differ only in case, so a search for EGG must resolve to B, the earlier one; D's ß
    // tests whether case folding expands it.
    world.addAdvancedTimers({{"A", "Tea"}, {"B", "Egg"}, {"C", "egg"}, {"D", "Straße"}});
    // The chains registry walks every chain in order, each chain's timers in order.
    world.global->setTimerChains({QVariantList{"X1", "X2"}, QVariantList{"Y1"}});
    // X1 is left without a name, so the walk must pass it and reach X2 before Y1, which also
    // matches run.
    world.global->timerUserDefaultsForUUID("X2")->setTimerName("Run");
    world.global->timerUserDefaultsForUUID("Y1")->setTimerName("run");

    struct Row {
        const char* name;
        bool chains;
        std::optional<QString> expected;
    };
    // The first match in collection order wins. No trimming happens, so "Tea " fails, and the
    // empty name matches nothing. Each registry searches only its own collection: tea fails in
    // chains although advanced timer A is named Tea.
    const Row rows[] = {
        {"tea", false, QStringLiteral("A")},
        {"TEA", false, QStringLiteral("A")},
        {"EGG", false, QStringLiteral("B")},
        {"STRASSE", false, std::nullopt},
        {"straße", false, QStringLiteral("D")},
        {"", false, std::nullopt},
        {"Tea ", false, std::nullopt},
        {"run", true, QStringLiteral("X2")},
        {"tea", true, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto& registry = row.chains ? world.chains : world.advanced;
        EXPECT_EQ(registry->timerUUIDForName(QString::fromUtf8(row.name)), row.expected)
            << "name \"" << row.name << "\"" << (row.chains ? " in chains" : "");
    }
    EXPECT_EQ(world.pairsMade, 0) << "a lookup creates no pair";
}

TEST(ActiveTimersStartTest, EndingTimeTimersRunUntilTheNextOccurrenceOfTheirClockTime) {
    struct Row {
        const char* label;
        int32_t offsetFromNow;  // the face value's clock time, relative to now
        int32_t expectedRemaining;
    };
    // The face value holds a clock time. A time one second past wraps to tomorrow, 86400 − 1 =
    // 86399. A time equal to now gives 0, and that timer does not count as active.
    const Row rows[] = {
        {"passed one second ago", -1, 86399},
        {"in one minute", 60, 60},
        {"now", 0, 0},
    };
    for (const Row& row : rows) {
        // A fresh world per row, so no timer, count or clock shift carries over.
        RegistryWorld world;
        // Keep away from midnight so that the offsets stay within the day.
        world.loop->advanceBy(3600.0 * 12 - world.secondsAfterMidnightNow());
        world.addAdvancedTimers({{"T", "Target"}});
        world.profile("T")->setTimingMode(FTTimingModeByEndingTime);
        world.profile("T")->setTimerFaceValue(world.secondsAfterMidnightNow() + row.offsetFromNow);
        auto pair = world.advanced->startTimerWithID("T", false, nullptr);
        ASSERT_TRUE(pair) << row.label;
        EXPECT_EQ(pair->timerModel()->snapshot().timeRemaining, row.expectedRemaining) << row.label;
        EXPECT_EQ(world.advanced->activeTimerCount(), row.expectedRemaining > 0 ? 1 : 0)
            << row.label;
    }
}

TEST(ActiveTimersStartTest, ResumeRequestedContinuesThePausedTimeInsteadOfTheFaceValue) {
    RegistryWorld world;
    world.addAdvancedTimers({{"D", "Duration"}});
    world.profile("D")->setTimerFaceValue(300);
    auto pair = world.advanced->startTimerWithID("D", false, nullptr);
    // 100 s of the 300 s timer pass before the stop, so the resumed pair must show 300 − 100 =
    // 200.
    world.loop->advanceBy(100);
    world.advanced->stopTalvanoModelForUUID("D");
    ASSERT_TRUE(world.profile("D")->inMemoryRestorableState) << "a stop keeps the paused state";
    EXPECT_EQ(world.advanced->talvanoModelForID("D", false), pair) << "a stop keeps the pair";

    // Resume true takes the paused state the stop kept; the same pair object is reused, so reading
    // the earlier pointer shows the result.
    world.advanced->startTimerWithID("D", true, nullptr);
    EXPECT_EQ(pair->timerModel()->snapshot().timeRemaining, 200);
    // This stop keeps a paused state again; the start below without resume must ignore it and load
    // the face value.
    world.advanced->stopTalvanoModelForUUID("D");
    world.advanced->startTimerWithID("D", false, nullptr);
    EXPECT_EQ(pair->timerModel()->snapshot().timeRemaining, 300)
        << "without resume: the face value";
}

TEST(ActiveTimersStartTest, DamagedProfilesRunWithDefaultsOrNotAtAll) {
    struct Row {
        const char* label;
        QVariant profile;  // stored under "Timer_T" as it stands
        int32_t expectedRemaining;
    };
    // Each row writes raw data under the profile's storage key, bypassing the typed setters. In
    // the first four rows the bad field falls back to a default and the timer runs for 60 s. The
    // last three rows hold values the registry will not run: the pair still exists, but nothing
    // counts.
    const Row rows[] = {
        {"face value of the wrong type: the default",
         QVariantMap{{"TimerFaceValue", QStringLiteral("ten")}}, 60},
        {"profile that is not a dictionary: all defaults", QVariant(QStringLiteral("garbage")), 60},
        {"ending time of the wrong type: not running",
         QVariantMap{{"expectedEndingTime", QStringLiteral("soon")}}, 60},
        {"timing mode of the wrong type: by duration", QVariantMap{{"TimingMode", QVariantList{1}}},
         60},
        {"negative face value: nothing", QVariantMap{{"TimerFaceValue", qlonglong(-5)}}, 0},
        {"face value beyond 32 bits: nothing", QVariantMap{{"TimerFaceValue", qlonglong(1) << 40}},
         0},
        {"unknown timing mode: nothing",
         QVariantMap{{"TimingMode", qulonglong(7)}, {"TimerFaceValue", qlonglong(60)}}, 0},
    };
    for (const Row& row : rows) {
        RegistryWorld world;
        // Only T is listed; its profile comes from the raw row alone.
        world.global->setCustomTimerUUIDs({QStringLiteral("T")});
        world.storage->setObject(row.profile, QStringLiteral("Timer_T"));
        // No row yields a resumable timer, not even the one whose ending time cannot be read.
        EXPECT_FALSE(world.advanced->hasPersistedUnexpiredTimer()) << row.label;
        EXPECT_FALSE(world.advanced->resumePersistedActiveTimerForUUID("T")) << row.label;
        // A start with resume requested returns a pair even when nothing can run; the active count
        // then stays 0.
        auto pair = world.advanced->startTimerWithID("T", true, nullptr);
        ASSERT_TRUE(pair) << row.label;
        EXPECT_EQ(pair->timerModel()->snapshot().timeRemaining, row.expectedRemaining) << row.label;
        EXPECT_EQ(world.advanced->activeTimerCount(), row.expectedRemaining > 0 ? 1 : 0)
            << row.label;
    }
}

TEST(ActiveTimersResumeTest, ResumesFromThePersistedEndingTimeWithoutMovingIt) {
    RegistryWorld world;
    world.addAdvancedTimers({{"A", "First"}, {"B", "Second"}, {"C", "Third"}});
    const double now = world.loop->now();
    // C's end is 90.4 s away and B's passed a second ago; A runs by duration with a 900 s face
    // value, so its remaining time and its cycle differ.
    world.profile("C")->setExpectedEndingTime(Clock::dateFromReferenceSeconds(now + 90.4));
    world.profile("A")->setExpectedEndingTime(Clock::dateFromReferenceSeconds(now + 600));
    world.profile("A")->setTimerFaceValue(900);
    world.profile("B")->setExpectedEndingTime(Clock::dateFromReferenceSeconds(now - 1));  // passed
    world.profile("C")->setTimingMode(FTTimingModeByEndingTime);

    ASSERT_TRUE(world.advanced->hasPersistedUnexpiredTimer());
    EXPECT_EQ(world.advanced->persistedTimersToResume(), QStringList({"A", "C"}))
        << "in collection order";

    // An expired ending time is refused and leaves no pair behind.
    EXPECT_FALSE(world.advanced->resumePersistedActiveTimerForUUID("B"));
    EXPECT_FALSE(world.advanced->talvanoModelForID("B", false)) << "an expired timer gets no pair";

    auto a = world.advanced->resumePersistedActiveTimerForUUID("A");
    auto c = world.advanced->resumePersistedActiveTimerForUUID("C");
    ASSERT_TRUE(a && c);
    // Both snapshots show the restored cause in the last field and a middle field of 0, meaning no
    // initial delay; C's 90.4 s rounds to 90.
    EXPECT_EQ(a->timerModel()->snapshot(), (FTTimerSnapshot{600, 0, 3}));
    EXPECT_EQ(c->timerModel()->snapshot(), (FTTimerSnapshot{90, 0, 3}))
        << "rounded to the nearest second";
    EXPECT_EQ(a->timerModel()->interpreter()->secondsPerCycle(), 900)
        << "a duration timer keeps its cycle";
    EXPECT_EQ(c->timerModel()->interpreter()->secondsPerCycle(), 90)
        << "an ending-time timer's cycle is what is left";
    EXPECT_EQ(world.profile("A")->expectedEndingTime(), Clock::dateFromReferenceSeconds(now + 600))
        << "a resume keeps the persisted ending time";
    EXPECT_EQ(world.advanced->activeTimerCount(), 2);
}

TEST(ActiveTimersCountTest, CountsTimersInOvertimeAndForgetsThoseStoppedOrRemoved) {
    RegistryWorld world;
    world.addAdvancedTimers({{"O", "Overtime"}, {"S", "Short"}, {"L", "Long"}});
    world.profile("O")->setTimerFaceValue(5);
    world.profile("O")->setOvertimeReminderInterval(10);
    world.profile("S")->setTimerFaceValue(5);
    world.profile("L")->setTimerFaceValue(600);
    // Each start raises the count by one: 1, 2, 3.
    for (const char* uuid : {"O", "S", "L"}) world.advanced->startTimerWithID(uuid, false, nullptr);
    EXPECT_EQ(world.advanced->activeTimerCount(), 3);

    // After 20 s, S (5 s, no overtime) has ended, O has passed zero into overtime, and L is still
    // counting.
    world.loop->advanceBy(20);
    EXPECT_LT(world.advanced->talvanoModelForID("O", false)->timerModel()->snapshot().timeRemaining,
              0);
    EXPECT_EQ(world.advanced->activeUUIDs(), QSet<QString>({"O", "L"}))
        << "the timer in overtime still counts; the one without overtime ended";

    world.advanced->removeTalvanoModelForUUID("O");
    EXPECT_FALSE(world.advanced->talvanoModelForID("O", false));
    EXPECT_EQ(world.advanced->activeTimerCount(), 1)
        << "removing stops the timer and it no longer counts";

    world.advanced->stopAllActiveTimers();
    EXPECT_EQ(world.advanced->activeTimerCount(), 0);
    EXPECT_TRUE(world.advanced->talvanoModelForID("L", false)) << "stopping all keeps the pairs";
    // The values are the initial 0, the three starts, S ending, the removal of O and the final
    // stop.
    EXPECT_EQ(world.counts, QList<int64_t>({0, 1, 2, 3, 2, 1, 0})) << "one value per change";
    EXPECT_EQ(world.chains->activeTimerCount(), 0) << "the registries count separately";
}

TEST(ActiveTimersCountTest, NextOccurrenceWrapsPastMidnight) {
    struct Row {
        int32_t target, now, expected;
    };
    // Each result is target minus now wrapped into 0..86399: 32400 − 32401 = −1 becomes 86399, and
    // 0 − 86399 = −86399 becomes 1.
    const Row rows[] = {{32400, 32400, 0},
                        {32400, 32399, 1},
                        {32400, 32401, 86399},
                        {0, 86399, 1},
                        {86399, 0, 86399}};
    for (const Row& row : rows)
        EXPECT_EQ(FTActiveTimersController::secondsUntilNextOccurrence(row.target, row.now),
                  row.expected)
            << row.target << " from " << row.now;
}

}  // namespace
}  // namespace tarnwick
