/*
 * Exercises FTAdvancedTimersCollection inside a CollectionWorld. The world supplies the
 * collection, per-timer profiles, the stored UUID list, a loop clock the test advances, the custom
 * timers controller and an event log. Cases cover creation defaults, duplication, reordering,
 * deletion by position, editing while a timer runs, the stop, resume and clear cycle, several
 * timers running at once, and resuming persisted timers on load. Most cases also compare the
 * stored list with the in-memory list to show they stay in step.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "collections/FTTimerEditingRules.h"
#include "tests/support/CollectionTestSupport.h"

namespace tarnwick {
namespace {

using testing::CollectionWorld;

TEST(AdvancedTimersCreationTest, NewTimersTakeTheDefaultsInTurn) {
    CollectionWorld world;
    auto& collection = *world.collection;
    QStringList emojis, names;
    for (int i = 0; i < 6; ++i) {
        const QString uuid =
            collection.addTimer(i == 1 ? FTTimingModeByEndingTime : FTTimingModeByDuration);
        emojis << world.profile(uuid)->timerEmoji();
        names << world.profile(uuid)->timerName();
    }
    // Five emojis cycle, so the sixth timer takes the first again; names are numbered by position.
    EXPECT_EQ(emojis, QStringList({"😊", "😀", "😄", "😁", "🙂", "😊"}));
    EXPECT_EQ(names,
              QStringList({"Timer 1", "Timer 2", "Timer 3", "Timer 4", "Timer 5", "Timer 6"}));

    const QString byDuration = collection.timerUUIDs().at(0),
                  byTime = collection.timerUUIDs().at(1);
    // A duration timer defaults to 1800 s; an ending-time timer defaults to 32400.
    EXPECT_EQ(world.profile(byDuration)->timerFaceValue(), 1800);
    EXPECT_FALSE(world.profile(byDuration)->storage()->objectForKey("TimingMode").isValid())
        << "mode 0 is left to the default";
    EXPECT_EQ(world.profile(byTime)->timingMode(), FTTimingModeByEndingTime);
    EXPECT_EQ(world.profile(byTime)->timerFaceValue(), 32400);
    // Uppercase hex in UUID form, with version 4 and variant 8 to B.
    EXPECT_TRUE(
        QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$")
            .match(byDuration)
            .hasMatch())
        << byDuration.toStdString();
    EXPECT_EQ(world.storedList(), collection.timerUUIDs());
}

TEST(AdvancedTimersCreationTest, TheNumberInTheNameIsTheListLengthEvenIfTakenAlready) {
    CollectionWorld world;
    auto& collection = *world.collection;
    for (int i = 0; i < 4; ++i) collection.addTimer(FTTimingModeByDuration);
    // After four timers with the first renamed "Timer 5", the fifth still gets "Timer 5": the
    // number is the list length after adding, and duplicate names are allowed.
    collection.setName(collection.timerUUIDs().at(0), "Timer 5");
    const QString fifth = collection.addTimer(FTTimingModeByDuration);
    EXPECT_EQ(world.profile(fifth)->timerName(), "Timer 5");
}

TEST(AdvancedTimersCreationTest, DuplicateCopiesTheSettingsButNotTheRunningState) {
    CollectionWorld world;
    auto& collection = *world.collection;
    const QString first = collection.addTimer(FTTimingModeByDuration);
    const QString second = collection.addTimer(FTTimingModeByDuration);
    collection.setEmoji(first, "🍵");
    // "3:00" is read as minutes and seconds, giving 180 s.
    collection.setTimeFaceValue(first, "3:00");
    world.profile(first)->setReminderSpeed(4);
    collection.didTapStart(first);
    ASSERT_TRUE(world.profile(first)->expectedEndingTime())
        << "a running timer persists its ending time";

    const auto copy = collection.duplicateTimer(first);
    ASSERT_TRUE(copy);
    EXPECT_EQ(collection.timerUUIDs(), QStringList({first, *copy, second}))
        << "right after the original";
    const auto profile = world.profile(*copy);
    // The copy is named Timer 3 because the list now holds three timers; the original's name is
    // not copied.
    EXPECT_EQ(profile->timerName(), "Timer 3");
    EXPECT_EQ(profile->timerEmoji(), "🍵");
    EXPECT_EQ(profile->timerFaceValue(), 180);
    EXPECT_EQ(profile->reminderSpeed(), 4u);
    EXPECT_FALSE(profile->expectedEndingTime())
        << "the copy does not resume as running at the next start";
    EXPECT_FALSE(collection.activeTimerForUUID(*copy));
    EXPECT_FALSE(collection.duplicateTimer("NOT-LISTED"));
}

TEST(AdvancedTimersArrangingTest, MovesKeepTheListAndTheStoreInStep) {
    struct Row {
        const char* label;
        int timer;  // position of the timer whose button is tapped
        bool (FTAdvancedTimersCollection::*move)(const QString&);
        QList<int> expected;  // the original positions, in their new order
        bool moved;
    };
    // Moves at an edge, and moveToFirst on the first timer, return false and leave the list, the
    // store and the change signal untouched. Each row builds a fresh world, so rows do not affect
    // each other.
    const Row rows[] = {
        {"first towards the front", 0, &FTAdvancedTimersCollection::moveFront, {0, 1, 2, 3}, false},
        {"last towards the back", 3, &FTAdvancedTimersCollection::moveBack, {0, 1, 2, 3}, false},
        {"second towards the front", 1, &FTAdvancedTimersCollection::moveFront, {1, 0, 2, 3}, true},
        {"second towards the back", 1, &FTAdvancedTimersCollection::moveBack, {0, 2, 1, 3}, true},
        {"third to the first", 2, &FTAdvancedTimersCollection::moveToFirst, {2, 0, 1, 3}, true},
        {"second to the last", 1, &FTAdvancedTimersCollection::moveToLast, {0, 2, 3, 1}, true},
        {"first to the first", 0, &FTAdvancedTimersCollection::moveToFirst, {0, 1, 2, 3}, false},
    };
    for (const Row& row : rows) {
        CollectionWorld world;
        auto& collection = *world.collection;
        QStringList original;
        for (int i = 0; i < 4; ++i) original << collection.addTimer(FTTimingModeByDuration);
        QList<FTCollectionChange> changes;
        auto subscription =
            collection.changeSignal().subscribe([&](const FTCollectionChange& c) { changes << c; });
        EXPECT_EQ((collection.*row.move)(original.at(row.timer)), row.moved) << row.label;
        QStringList expected;
        for (int position : row.expected) expected << original.at(position);
        EXPECT_EQ(collection.timerUUIDs(), expected) << row.label;
        EXPECT_EQ(world.storedList(), expected) << row.label;
        // Each successful move emits exactly one change.
        EXPECT_EQ(changes.size(), row.moved ? 1 : 0) << row.label;
    }
}

TEST(AdvancedTimersDeleteTest, DeletesAtTheCapturedPositionOnlyWhileItIsInTheList) {
    CollectionWorld world;
    auto& collection = *world.collection;
    const QString a = collection.addTimer(FTTimingModeByDuration);
    const QString b = collection.addTimer(FTTimingModeByDuration);
    collection.setName(b, "Egg");
    EXPECT_EQ(collection.deleteConfirmationMessage(b),
              "Delete the timer named \"Egg\"? The action can't be undone.");
    collection.didTapStart(b);
    ASSERT_EQ(world.deps.customTimersController->activeTimerCount(), 1);

    // The index is captured before deleting. After the deletion only one timer remains, so index 1
    // is out of range and the second delete fails.
    const int captured = collection.indexOf(b);
    ASSERT_TRUE(collection.deleteTimerAtIndex(captured));
    EXPECT_EQ(collection.timerUUIDs(), QStringList({a}));
    EXPECT_EQ(world.storedList(), QStringList({a}));
    EXPECT_EQ(world.deps.customTimersController->activeTimerCount(), 0)
        << "the deleted timer stops";
    EXPECT_FALSE(world.deps.customTimersController->talvanoModelForID(b, false));
    EXPECT_EQ(world.profile(b)->timerName(), "Egg")
        << "the profile stays until the launch clean-up";
    EXPECT_FALSE(collection.deleteTimerAtIndex(captured))
        << "the position is no longer inside the list";
    EXPECT_EQ(collection.count(), 1);
}

TEST(AdvancedTimersEditingTest, EditorsAreRefusedWhileATimerIsAttached) {
    CollectionWorld world;
    auto& collection = *world.collection;
    const QString uuid = collection.addTimer(FTTimingModeByDuration);
    // "5" gives a timer short enough that advancing the loop by 6 s ends it.
    collection.setTimeFaceValue(uuid, "5");
    ASSERT_TRUE(collection.didTapStart(uuid));

    EXPECT_EQ(collection.setName(uuid, "Tea"), FTEditResult::RefusedWhileRunning);
    EXPECT_EQ(collection.setEmoji(uuid, "🍵"), FTEditResult::RefusedWhileRunning);
    EXPECT_EQ(collection.setTimeFaceValue(uuid, "10"), FTEditResult::RefusedWhileRunning);
    EXPECT_EQ(collection.editingUnavailableMessage(),
              "Editing is unavailable while the timer is running.");
    EXPECT_EQ(world.profile(uuid)->timerName(), "Timer 1");

    // The timer ends by itself: the card lets go of it and the editors open again.
    world.loop->advanceBy(6);
    EXPECT_FALSE(collection.activeTimerForUUID(uuid));
    // Surrounding spaces and the newline are trimmed before the name is stored.
    EXPECT_EQ(collection.setName(uuid, "  Tea \n"), FTEditResult::Stored);
    EXPECT_EQ(world.profile(uuid)->timerName(), "Tea");
    // A plain word is refused as an emoji, so the default 😊 remains.
    EXPECT_EQ(collection.setEmoji(uuid, "tea"), FTEditResult::Invalid);
    EXPECT_EQ(world.profile(uuid)->timerEmoji(), "😊");
    EXPECT_EQ(collection.setName("NOT-LISTED", "x"), FTEditResult::NoSuchTimer);
}

TEST(AdvancedTimersRunningTest, StopKeepsAPausedStateThatStartResumesOrClearForgets) {
    CollectionWorld world;
    auto& collection = *world.collection;
    const QString uuid = collection.addTimer(FTTimingModeByDuration);
    collection.setTimeFaceValue(uuid, "1:00");
    QList<unsigned> answers;  // what the installed question answers, in turn
    QStringList asked;
    // The installed prompt records which timer it was asked about and answers with the next queued
    // value: 0 cancels, 1 resumes, 2 starts over.
    collection.setStartOrResumePrompt(
        [&](const QString& timer, std::function<void(unsigned)> answer) {
            asked << timer;
            answer(answers.takeFirst());
        });

    auto model = collection.didTapStart(uuid);
    ASSERT_TRUE(model);
    EXPECT_TRUE(asked.isEmpty()) << "nothing to resume: no question";
    // 20 of the 60 s run, so the paused state holds 40 s.
    world.loop->advanceBy(20);
    collection.didTapStop(uuid);
    EXPECT_FALSE(collection.activeTimerForUUID(uuid));
    EXPECT_FALSE(world.deps.customTimersController->talvanoModelForID(uuid, false))
        << "a stop drops the pair";
    // The stop keeps a restorable state in memory, which is what makes the next start ask the
    // prompt.
    ASSERT_TRUE(world.profile(uuid)->inMemoryRestorableState);

    answers = {0};
    EXPECT_FALSE(collection.didTapStart(uuid)) << "cancel starts nothing";
    answers = {1};
    model = collection.didTapStart(uuid);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->snapshot().timeRemaining, 40) << "resume";
    collection.didTapStop(uuid);
    answers = {2};
    model = collection.didTapStart(uuid);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->snapshot().timeRemaining, 60) << "start over";
    collection.didTapStop(uuid);

    collection.didTapClear(uuid);
    EXPECT_FALSE(world.profile(uuid)->inMemoryRestorableState);
    // Four taps of start, the cancelled one included, give four events.
    EXPECT_EQ(world.eventCount("start_advanced"), 4);
}

TEST(AdvancedTimersRunningTest, StartingOneTimerLeavesTheOthersRunning) {
    CollectionWorld world;
    auto& collection = *world.collection;
    const QString a = collection.addTimer(FTTimingModeByDuration);
    const QString b = collection.addTimer(FTTimingModeByDuration);
    collection.didTapStart(a);
    world.loop->advanceBy(10);
    collection.didTapStart(b);
    // a has run 10 of its 1800 s and b has just started; starting b did not reset a.
    EXPECT_EQ(collection.activeTimerForUUID(a)->snapshot().timeRemaining, 1790);
    EXPECT_EQ(collection.activeTimerForUUID(b)->snapshot().timeRemaining, 1800);
    EXPECT_EQ(collection.firstCountingDownTimer(), collection.activeTimerForUUID(a));
    collection.moveToFirst(b);
    EXPECT_EQ(collection.firstCountingDownTimer(), collection.activeTimerForUUID(b))
        << "the first in list order";
    // The name lookup ignores case.
    EXPECT_EQ(collection.startTimerByName("TIMER 1"), a);
    EXPECT_FALSE(collection.startTimerByName("Nobody"));
}

TEST(AdvancedTimersLoadTest, TheLoadResumesPersistedTimersOnceAndAttachesThem) {
    CollectionWorld world;
    const double now = world.loop->now();
    // The number and the empty string are dropped from the stored list.
    world.global->setCustomTimerUUIDs({"A", "B", 42, ""});
    // A ends 100 s from now and B ended 100 s ago, so only A is resumed.
    world.profile("A")->setExpectedEndingTime(Clock::dateFromReferenceSeconds(now + 100));
    world.profile("B")->setExpectedEndingTime(Clock::dateFromReferenceSeconds(now - 100));
    auto collection = FTAdvancedTimersCollection::initWithCommonDeps(world.deps);
    EXPECT_EQ(collection->timerUUIDs(), QStringList({"A", "B"}))
        << "entries that are no UUID are left out";

    EXPECT_EQ(collection->loadPersistedActiveTimers(), QStringList({"A"}));
    ASSERT_TRUE(collection->activeTimerForUUID("A"));
    EXPECT_EQ(collection->activeTimerForUUID("A")->snapshot(), (FTTimerSnapshot{100, 0, 3}));
    world.loop->advanceBy(30);
    EXPECT_TRUE(collection->loadPersistedActiveTimers().isEmpty())
        << "a second load resumes nothing";
    // A keeps counting after the second load: 100 minus the 30 s advanced leaves 70.
    EXPECT_EQ(collection->activeTimerForUUID("A")->snapshot().timeRemaining, 70);
}

}  // namespace
}  // namespace tarnwick
