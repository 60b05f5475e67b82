/*
 * Tests the chain collection end to end: building, duplicating, arranging and deleting timers and
 * chains, repeat choices and tail buttons, running chains on virtual time, resuming after a
 * restart, and exporting and importing chain files. The fixture opens a collection in its
 * constructor and notes every announced change as a short text, so a test can compare a whole run
 * as one string. layout() and storedSizes() render the chains on screen and the stored
 * "TimerChains" list in a form tests compare directly. runFor drives the loop and finishes all
 * speech at each step, so spoken reminders never hold up a hand-over.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "collections/FTTimerChainsCollection.h"
#include "tests/support/CollectionTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The chains collection over the real registries, runner and speech queue on virtual time;
// every change it announces is noted as "Kind:name" (name of the timer, when there is one).
class TimerChainsCollectionTest : public ::testing::Test {
  protected:
    // Each test starts with a collection that is already subscribed, so changes from the very
    // first call are noted.
    TimerChainsCollectionTest() { open(); }

    // Also called after the collection has been reset, to build a fresh collection over the same
    // world as a new process would.
    void open() {
        chains = FTTimerChainsCollection::initWithCommonDeps(world.deps);
        subscription = chains->changeSignal().subscribe([this](const FTChainsChange& change) {
            // Indexed by the kind's integer value, so the order here must follow the declaration
            // order of FTChainsChange::Kind.
            static const char* kinds[] = {"Reloaded", "Tails", "HandOver", "Active"};
            QString note = QString::fromLatin1(kinds[int(change.kind)]);
            // A change without a uuid is noted by its kind alone, e.g. "Reloaded".
            if (!change.uuid.isEmpty()) note += u':' + nameOf(change.uuid);
            // A hand-over also names the next timer and the gap, e.g. "HandOver:A>B+2" for A
            // handing over to B with a gap of 2.
            if (change.kind == FTChainsChange::Kind::HandOver)
                note += QStringLiteral(">%1+%2").arg(nameOf(change.nextUUID)).arg(change.gap);
            changes << note;
        });
    }

    // Adds a duration timer to the chain at `section` and gives it a name, face value and end.
    QString add(int section, const QString& name, int64_t seconds = 60,
                uint64_t endType = FTTimerEndedReminderTypeRingingSound) {
        // The returned uuid is optional; EXPECT_TRUE records a failure without stopping the test.
        const auto uuid = chains->addTimer(section, FTTimingModeByDuration);
        EXPECT_TRUE(uuid);
        // The name set here is what layout(), uuidOf() and the change notes show.
        auto profile = world.profile(*uuid);
        profile->setTimerName(name);
        profile->setTimerFaceValue(seconds);
        profile->setTimerEndedReminderType(endType);
        return *uuid;
    }
    QString nameOf(const QString& uuid) const { return world.profile(uuid)->timerName(); }
    // Scans chains and timers in order and returns the first match, or an empty string when no
    // timer has that name; tests keep names unique.
    QString uuidOf(const QString& name) const {
        for (const auto& chain : chains->chains())
            for (const QString& uuid : chain->timerUUIDs)
                if (nameOf(uuid) == name) return uuid;
        return {};
    }
    // Every chain's timers by name, chains separated by " | ".
    std::string layout() const {
        // The trailing empty slot renders as an empty section, which is why most layouts end in "
        // | ", e.g. "A B | ".
        QStringList sections;
        for (const auto& chain : chains->chains()) {
            QStringList names;
            for (const QString& uuid : chain->timerUUIDs) names << nameOf(uuid);
            sections << names.join(u' ');
        }
        return sections.join(QStringLiteral(" | ")).toStdString();
    }
    // "TimerChains" as stored: the number of timers of each stored chain.
    std::string storedSizes() const {
        // The empty slot is stored too, so one chain of two timers reads "2 0".
        QStringList sizes;
        for (const QVariant& chain : world.global->timerChains())
            sizes << QString::number(chain.toList().size());
        return sizes.join(u' ').toStdString();
    }
    // Runs the loop for `seconds` in half-second steps, speech finishing at once.
    void runFor(double seconds) {
        const double end = world.loop->now() + seconds;
        // The small tolerance stops drift from repeated half-second additions from adding an extra
        // step: runFor(10) takes exactly 20 steps.
        while (world.loop->now() < end - 1e-9) {
            world.loop->advanceBy(0.5);
            // Speech is finished before due tasks run, so tasks waiting on speech end in the same
            // step.
            for (const auto& synthesizer : world.platform->synthesizers())
                synthesizer->finishSpeaking();
            world.loop->runDueTasks();
        }
    }
    std::string activeNames() const {
        QStringList names;
        for (const QString& uuid : world.deps.chainTimersController->activeUUIDs())
            names << nameOf(uuid);
        // Sorted so the result does not depend on the controller's order, e.g. "A X".
        names.sort();
        return names.join(u' ').toStdString();
    }

    // Members are destroyed in reverse order: the changes, the subscription and the collection go
    // before the world they depend on.
    CollectionWorld world;
    std::shared_ptr<FTTimerChainsCollection> chains;
    Subscription subscription;
    QStringList changes;
};

// Building ------------------------------------------------------------------------------------

TEST_F(TimerChainsCollectionTest, AddingToTheEmptySlotStartsAChainAndANewSlotFollows) {
    // A new collection holds only the empty slot.
    ASSERT_EQ(chains->chainCount(), 1);  // the empty slot only
    const auto first = chains->addTimer(0, FTTimingModeByDuration);
    const auto second = chains->addTimer(0, FTTimingModeByEndingTime);
    ASSERT_TRUE(first && second);
    // Timers added without a name get "Step n", and filling the slot appends a new empty one.
    EXPECT_EQ(layout(), "Step 1 Step 2 | ");
    EXPECT_EQ(storedSizes(), "2 0");
    // One repeat count is stored for each stored chain, the empty slot included.
    EXPECT_EQ(world.global->chainRepeatCounts().size(), 2);
    const auto profile = world.profile(*first);
    EXPECT_EQ(profile->timerEndedReminderType(), uint64_t(FTTimerEndedReminderTypeRingingSound));
    // Defaults of a new duration timer: a ringing sound and a face value of 1800.
    EXPECT_EQ(profile->timerFaceValue(), 1800);
    EXPECT_FALSE(profile->timerEmoji().isEmpty());
    EXPECT_EQ(world.profile(*second)->timingMode(), uint64_t(FTTimingModeByEndingTime));
    // Section 5 does not exist with only two chains, so nothing is added.
    EXPECT_FALSE(chains->addTimer(5, FTTimingModeByDuration));
}

TEST_F(TimerChainsCollectionTest, ThirtyChainsLeaveNoSlotUntilOneIsDeleted) {
    for (int section = 0; section < FTChainList::kMaxChainsFromScreen; ++section)
        add(section, QStringLiteral("T%1").arg(section));
    // Once the thirtieth chain gets a timer, no empty slot is appended, so the last chain is a
    // real one.
    EXPECT_EQ(chains->chainCount(), 30);
    EXPECT_FALSE(chains->chains().last()->timerUUIDs.isEmpty());

    ASSERT_TRUE(chains->deleteChainAt(4));
    // Deleting a chain brings the empty slot back, keeping the count at 30.
    EXPECT_EQ(chains->chainCount(), 30);
    EXPECT_TRUE(chains->chains().last()->timerUUIDs.isEmpty());
}

TEST_F(TimerChainsCollectionTest, DuplicateCopiesTheProfileRightAfterAndDoesNotRun) {
    const QString a = add(0, QStringLiteral("A"), 90, FTTimerEndedReminderTypeDefault);
    add(0, QStringLiteral("B"));
    world.profile(a)->setTimerEmoji(QStringLiteral("🐢"));
    // The original is running when copied, which the copy must not inherit.
    ASSERT_TRUE(chains->didTapStart(a));
    const auto copy = chains->duplicateTimer(a);
    ASSERT_TRUE(copy);
    // The copy goes right after the original and gets the next default name, "Step 3", as the
    // third timer made.
    EXPECT_EQ(layout(), "A Step 3 B | ");
    const auto profile = world.profile(*copy);
    EXPECT_EQ(profile->timerFaceValue(), 90);
    EXPECT_EQ(profile->timerEmoji(), QStringLiteral("🐢"));
    EXPECT_EQ(profile->timerEndedReminderType(), uint64_t(FTTimerEndedReminderTypeDefault));
    // No expected ending time means the copy is not running.
    EXPECT_FALSE(profile->expectedEndingTime());
    // A uuid that belongs to no chain yields no copy.
    EXPECT_FALSE(chains->duplicateTimer(QStringLiteral("not-a-chain-timer")));
}

// Arranging ---------------------------------------------------------------------------------

TEST_F(TimerChainsCollectionTest, CardMoveButtonsStayWithinTheChain) {
    // Each row gives a button, the timer it acts on, whether it reports a move, and the layout
    // after; a move at the chain's edge reports false and changes nothing.
    const struct {
        const char* button;
        const char* timer;
        bool moved;
        const char* after;
    } rows[] = {
        {"front", "B", true, "B A C | X Y | "},   {"front", "A", false, "A B C | X Y | "},
        {"back", "B", true, "A C B | X Y | "},    {"back", "C", false, "A B C | X Y | "},
        {"first", "C", true, "C A B | X Y | "},   {"first", "A", false, "A B C | X Y | "},
        {"last", "A", true, "B C A | X Y | "},    {"last", "X", true, "A B C | Y X | "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.button) + " " + row.timer);
        // Each row starts from an empty store reloaded into the collection, so rows do not affect
        // one another.
        world.global->setTimerChains({});
        chains->reloadAllChains();
        for (const char* name : {"A", "B", "C"}) add(0, QString::fromLatin1(name));
        for (const char* name : {"X", "Y"}) add(1, QString::fromLatin1(name));
        const QString uuid = uuidOf(QString::fromLatin1(row.timer));
        const std::string button = row.button;
        // "front" and "back" move one place, "first" and "last" go to the ends, always within the
        // timer's own chain.
        const bool moved = button == "front"  ? chains->moveFront(uuid)
                           : button == "back" ? chains->moveBack(uuid)
                           : button == "first" ? chains->moveToFirst(uuid)
                                               : chains->moveToLast(uuid);
        EXPECT_EQ(moved, row.moved);
        EXPECT_EQ(layout(), row.after);
        // What the screen shows is what is stored.
        FTChainList stored(world.global);
        stored.reloadAllChains();
        EXPECT_EQ(stored.timerChains().at(0)->timerUUIDs, chains->chains().at(0)->timerUUIDs);
    }
}

TEST_F(TimerChainsCollectionTest, MovingChainsToTopAndBottom) {
    add(0, QStringLiteral("A"));
    // The only real chain: nothing moves, but the list is saved.
    world.global->setTimerChains({});
    chains->moveChainToBottom(0);
    EXPECT_EQ(layout(), "A | ");
    EXPECT_EQ(storedSizes(), "1 0");

    add(1, QStringLiteral("B"));
    add(2, QStringLiteral("C"));
    chains->moveChainToBottom(0);
    // The empty slot stays last: moving chain 0 to the bottom puts A after C, not after the slot.
    EXPECT_EQ(layout(), "B | C | A | ");
    chains->moveChainToTop(2);
    EXPECT_EQ(layout(), "A | B | C | ");
}

TEST_F(TimerChainsCollectionTest, DeletingUsesTheCapturedPositionAndStopsRunningTimers) {
    const QString a = add(0, QStringLiteral("A"));
    add(0, QStringLiteral("B"));
    add(1, QStringLiteral("X"));
    chains->didTapStart(a);
    chains->didTapStart(uuidOf(QStringLiteral("X")));
    EXPECT_EQ(activeNames(), "A X");

    // A sheet opened for position 1, which no longer exists when it is confirmed.
    ASSERT_TRUE(chains->deleteTimerAt(0, 1));
    // After B was removed, chain 0 holds only A, so position 1 no longer exists and the second
    // delete fails.
    EXPECT_FALSE(chains->deleteTimerAt(0, 1));
    EXPECT_EQ(layout(), "A | X | ");

    ASSERT_TRUE(chains->deleteChainAt(0));
    // Deleting a chain stops its running timers but leaves the other chain's timer running.
    EXPECT_EQ(activeNames(), "X");
    EXPECT_EQ(layout(), "X | ");
    EXPECT_EQ(storedSizes(), "1 0");
    // The profile stays until the launch clean-up.
    EXPECT_EQ(world.profile(a)->timerName(), QStringLiteral("A"));
}

// Repeating ------------------------------------------------------------------------------------

TEST(TimerChainsRepeatChoices, ValuesAndTexts) {
    const QVariantList values = FTTimerChainsCollection::repeatChoiceValues();
    const QStringList texts = FTTimerChainsCollection::repeatChoiceTexts();
    // 101 choices: index 0 is 0 ("Don't Repeat"), index 1 is -1 ("Repeat Forever"), and each index
    // i from 2 on is i - 1, shown as "Repeat i Times", e.g. index 100 is 99, "Repeat 100 Times".
    ASSERT_EQ(values.size(), 101);
    ASSERT_EQ(texts.size(), 101);
    const struct {
        int index;
        int value;
        const char* text;
    } rows[] = {{0, 0, "Don't Repeat"},
                {1, -1, "Repeat Forever"},
                {2, 1, "Repeat 2 Times"},
                {100, 99, "Repeat 100 Times"}};
    for (const auto& row : rows) {
        EXPECT_EQ(values.at(row.index).toInt(), row.value) << row.index;
        EXPECT_EQ(texts.at(row.index).toStdString(), row.text) << row.index;
    }
    // Any negative value reads as forever, not only -1.
    EXPECT_EQ(FTTimerChainsCollection::repeatChoiceText(-5).toStdString(), "Repeat Forever");
}

TEST(TimerChainsTailCell, ButtonsByEditingAndLastChain) {
    const struct {
        bool editing, last;
        FTChainTailButtons shown;
    } rows[] = {
        {false, false, {true, true, false, true, false}},
        {false, true, {true, false, true, true, false}},
        {true, false, {false, false, false, false, true}},
        {true, true, {false, false, false, false, false}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FTChainTailButtons::forState(row.editing, row.last), row.shown)
            << row.editing << row.last;
}

// Running ----------------------------------------------------------------------------------------

TEST_F(TimerChainsCollectionTest, RunningAChainAnnouncesHandOversAndPasses) {
    add(0, QStringLiteral("A"), 3, FTTimerEndedReminderTypeDefault);
    add(0, QStringLiteral("B"), 2, FTTimerEndedReminderTypeRingingSound);
    add(0, QStringLiteral("C"), 1, FTTimerEndedReminderTypeNone);
    // One repeat means two cycles in all, so the counter reads "0 / 2" before starting.
    chains->setRepeats(0, 1);
    EXPECT_EQ(chains->repeatCounterText(0), QStringLiteral("0 / 2"));
    changes.clear();

    ASSERT_TRUE(chains->didTapStart(uuidOf(QStringLiteral("A"))));
    EXPECT_EQ(world.analyticsSink->eventNames().count(QStringLiteral("start_chain")), 1);
    // A, B and C take 3, 2 and 1 seconds plus the gaps, so one cycle is over within 10 seconds.
    runFor(10);
    EXPECT_EQ(chains->repeatCounterText(0), QStringLiteral("1 / 2"));
    EXPECT_EQ(chains->repeatCounterAccessibilityValue(0),
              QStringLiteral("Repeat 2 Times. Repeated 1 times so far."));
    // The second cycle ends well inside 30 seconds; with no repeats left, nothing stays active.
    runFor(30);
    EXPECT_EQ(chains->repeatCounterText(0), QStringLiteral("2 / 2"));
    EXPECT_EQ(activeNames(), "");
    // The second cycle has no hand-over from C, because the chain stops after two cycles.
    EXPECT_EQ(changes.join(u' ').toStdString(),
              "Tails:A Active:A Tails:A "
              "HandOver:A>B+2 Active:B HandOver:B>C+1 Active:C Tails:C HandOver:C>A+1 Active:A "
              "HandOver:A>B+2 Active:B HandOver:B>C+1 Active:C Tails:C");

    // Back to "Don't Repeat": the count stays.
    chains->setRepeats(0, 0);
    // Switching back to no repeats keeps the count of cycles done; only the counter text becomes
    // "- / -".
    EXPECT_EQ(chains->chainAtSection(0)->repeatedCyclesSoFar(), 2);
    EXPECT_EQ(chains->repeatCounterText(0), QStringLiteral("- / -"));
}

TEST_F(TimerChainsCollectionTest, StartByNameTakesTheFirstChainTimerIgnoringCase) {
    add(0, QStringLiteral("Tea"));
    add(1, QStringLiteral("Warm up"));
    add(1, QStringLiteral("tea"));
    // Matching ignores case and takes the first chain in order, so "TEA" starts "Tea" in chain 0,
    // not "tea" in chain 1.
    const auto started = chains->startTimerByName(QStringLiteral("TEA"));
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, chains->chainAtSection(0)->timerUUIDs.at(0));
    EXPECT_EQ(activeNames(), "Tea");
    // No match returns nothing and leaves the running set as it was.
    EXPECT_FALSE(chains->startTimerByName(QStringLiteral("Coffee")));
    EXPECT_EQ(activeNames(), "Tea");
}

TEST_F(TimerChainsCollectionTest, AChainKilledMidTimerResumesThatTimerOnceAndGoesOn) {
    add(0, QStringLiteral("A"), 3);
    add(0, QStringLiteral("B"), 5);
    add(0, QStringLiteral("C"), 2);
    chains->didTapStart(uuidOf(QStringLiteral("A")));
    runFor(6);  // B started at 4 and has 3 s left
    ASSERT_EQ(activeNames(), "B");
    const QString b = uuidOf(QStringLiteral("B"));
    const auto ending = world.profile(b)->expectedEndingTime();
    ASSERT_TRUE(ending);
    // A killed process keeps only the stored ending time; a new one builds everything again.
    subscription.dispose();
    chains.reset();
    world.deps.createTimerRegistries([] { return true; });
    // Only the stored ending time carries over to the rebuilt registries.
    world.profile(b)->setExpectedEndingTime(ending);
    open();

    EXPECT_EQ(chains->loadPersistedActiveTimers(), QStringList{b});
    // Restoring happens once: a second call finds nothing left to load.
    EXPECT_TRUE(chains->loadPersistedActiveTimers().isEmpty());
    EXPECT_EQ(activeNames(), "B");
    // With 3 seconds left on B and a 1-second gap, 4.5 seconds is enough for C to start.
    runFor(4.5);  // B ends 3 s later, C follows after its 1 s gap
    EXPECT_EQ(activeNames(), "C");
}

// Sharing ------------------------------------------------------------------------------------------

TEST_F(TimerChainsCollectionTest, ExportedFileImportsTwiceBeforeTheSlot) {
    QTemporaryDir dir;
    add(0, QStringLiteral("A"), 30);
    add(0, QStringLiteral("B"), 20);
    // One repeat is set so the imported copy can be checked for it.
    chains->setRepeats(0, 1);
    QString error;
    const auto path = chains->writeExportFile(0, dir.path(), &error);
    ASSERT_TRUE(path) << error.toStdString();
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("Timer-Chain-")));
    EXPECT_TRUE(path->endsWith(QStringLiteral(".json")));

    // Each import is put before the empty slot; the returned numbers 1 and 2 match the sections
    // the copies take in the layout.
    EXPECT_EQ(chains->importFile(*path), 1);
    EXPECT_EQ(chains->importFile(*path), 2);
    EXPECT_EQ(layout(), "A B | A B | A B | ");
    EXPECT_EQ(storedSizes(), "2 2 2 0");
    EXPECT_EQ(chains->chainAtSection(2)->repeats(), 1);
    QSet<QString> uuids;
    for (const auto& chain : chains->chains())
        for (const QString& uuid : chain->timerUUIDs) uuids.insert(uuid);
    // Six distinct uuids: every import gets new timers rather than reusing the exported ones.
    EXPECT_EQ(uuids.size(), 6);
}

TEST_F(TimerChainsCollectionTest, AFileThatIsNotAChainDocumentChangesNothing) {
    QTemporaryDir dir;
    add(0, QStringLiteral("A"));
    const QVariantList before = world.global->timerChains();
    // Invalid JSON, a top-level array, timers that are not an array, a timer that is not an
    // object, and fields of the wrong type must all be refused.
    const char* documents[] = {
        "{not json",
        "[1, 2]",
        R"({"repeats": 0, "timers": {"TimerName": "x"}})",
        R"({"repeats": 0, "timers": [{"TimerName": "ok"}, 5]})",
        R"({"repeats": "twice", "timers": []})",
        R"({"repeats": 0, "timers": [{"TimerName": "ok"}, {"TimerFaceValue": "sixty"}]})",
        R"({"repeats": 0, "timers": [{"expectedEndingTime": "2025-01-01"}]})",
    };
    for (const char* document : documents) {
        const QString path = dir.filePath(QStringLiteral("bad.json"));
        QFile file(path);
        // Truncate makes each document replace the previous one in the same file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(document);
        file.close();
        changes.clear();
        QString error;
        EXPECT_FALSE(chains->importFile(path, &error)) << document;
        EXPECT_FALSE(error.isEmpty()) << document;
        EXPECT_EQ(world.global->timerChains(), before) << document;
        EXPECT_EQ(layout(), "A | ") << document;
        // Even documents whose first timer is valid add nothing and announce nothing, so a refused
        // import leaves no partial chain.
        EXPECT_TRUE(changes.isEmpty()) << document;
    }
    // A file that does not exist is refused too.
    EXPECT_FALSE(chains->importFile(dir.filePath(QStringLiteral("missing.json"))));
}

}  // namespace
