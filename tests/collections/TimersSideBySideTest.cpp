/*
 * Tests how timers in one world share speech: timers ending in the same second must each be heard
 * announcing their end, with voices overlapping or one at a time; a timer's own overtime reminder
 * may still cut off its end; and reminders waiting behind speech keep only a timer's newest.
 * asTimerUtterance gives access to each utterance's timer, text and end flag, and runWithSpeech
 * steps the loop while finishing all speech at each step.
 */
#include <gtest/gtest.h>

#include "tests/support/CollectionTestSupport.h"

namespace tarnwick {
namespace {

using testing::CollectionWorld;

const FTSpeechUtterance& asTimerUtterance(const std::shared_ptr<const SpeechUtterance>& utterance) {
    // Everything our synthesizers are given comes from FTSpeechSynthesizer.
    return static_cast<const FTSpeechUtterance&>(*utterance);
}

// Runs the world in quarter seconds; whatever a synthesizer says is over by the next step.
void runWithSpeech(CollectionWorld& world, double seconds) {
    // Six seconds take 24 quarter-second steps; each timer set to "3" ends well within them.
    for (double t = 0; t < seconds; t += 0.25) {
        world.loop->advanceBy(0.25);
        for (const auto& synthesizer : world.platform->synthesizers())
            synthesizer->finishSpeaking();
        world.loop->runDueTasks();
    }
}

TEST(TimersSideBySideTest, TimersEndingInTheSameSecondAllAnnounceTheirEnd) {
    struct Row {
        const char* label;
        bool avoidOverlappingVoices;
        int timers;
    };
    const Row rows[] = {
        {"two timers, one voice at a time", true, 2},
        {"three timers, one voice at a time", true, 3},
        {"two timers, overlapping voices", false, 2},
        {"three timers, overlapping voices", false, 3},
    };
    for (const Row& row : rows) {
        CollectionWorld world;
        // With voices kept apart, every utterance must go to the first synthesizer, which the loop
        // below checks.
        world.global->setAvoidOverlappingVoices(row.avoidOverlappingVoices);
        QStringList uuids;
        for (int i = 0; i < row.timers; ++i) {
            const QString uuid = world.collection->addTimer(FTTimingModeByDuration);
            // The text "3" goes through the duration rules, so each timer runs 3 seconds.
            world.collection->setTimeFaceValue(uuid, "3");
            uuids << uuid;
        }
        for (const QString& uuid : uuids) world.collection->didTapStart(uuid);
        runWithSpeech(world, 6);
        ASSERT_EQ(world.deps.customTimersController->activeTimerCount(), 0) << row.label;

        QSet<QString> endsHeard;
        QSet<const SpeechUtterance*> cancelled;
        QSet<QString> speakingTimers;
        // Cancelled utterances are collected by pointer across all synthesizers, so an end counts
        // as heard only if spoken and not cancelled.
        for (const auto& synthesizer : world.platform->synthesizers())
            for (const auto& utterance : synthesizer->cancelledUtterances())
                cancelled.insert(utterance.get());
        for (size_t i = 0; i < world.platform->synthesizers().size(); ++i) {
            for (const auto& utterance : world.fakeSynthesizer(i)->spokenUtterances()) {
                const auto& spoken = asTimerUtterance(utterance);
                speakingTimers.insert(spoken.timerUUID);
                if (spoken.announcesEnd && !cancelled.contains(utterance.get()))
                    endsHeard.insert(spoken.timerUUID);
                if (row.avoidOverlappingVoices) {
                    EXPECT_EQ(i, 0u) << row.label << ": one synthesizer only";
                }
            }
        }
        EXPECT_EQ(endsHeard, QSet<QString>(uuids.begin(), uuids.end()))
            << row.label << ": every end heard in full";
        // Every timer spoke something, so no timer was silenced altogether.
        EXPECT_EQ(speakingTimers.size(), size_t(row.timers)) << row.label;
        EXPECT_TRUE(world.wakeness->reasons.isEmpty())
            << row.label << ": nothing keeps the process awake after";
    }
}

TEST(TimersSideBySideTest, ATimersOwnReminderStillCutsOffItsEnd) {
    // Only another timer's end is protected: a timer in overtime replaces its own end.
    CollectionWorld world;
    const QString uuid = world.collection->addTimer(FTTimingModeByDuration);
    world.collection->setTimeFaceValue(uuid, "2");
    // With a one-second overtime interval, a reminder follows the end while the end is still being
    // spoken.
    world.profile(uuid)->setOvertimeReminderInterval(1);
    world.collection->didTapStart(uuid);
    // Speech is never finished here, so the end is still in progress when the first overtime
    // reminder comes.
    world.loop->advanceBy(3.5);  // nothing finishes speaking meanwhile
    const auto cancelled = world.fakeSynthesizer(0)->cancelledUtterances();
    bool endCutOff = false;
    for (const auto& utterance : cancelled) endCutOff |= asTimerUtterance(utterance).announcesEnd;
    EXPECT_TRUE(endCutOff);
    // Stopping the timer and running due tasks leaves nothing pending when the world is destroyed.
    world.collection->didTapStop(uuid);
    world.loop->runDueTasks();
}

TEST(TimersSideBySideTest, WaitingRemindersOfATimerKeepOnlyTheNewest) {
    CollectionWorld world;
    const QString ending = world.collection->addTimer(FTTimingModeByDuration);
    const QString counting = world.collection->addTimer(FTTimingModeByDuration);
    world.collection->setTimeFaceValue(ending, "2");
    world.collection->setTimeFaceValue(counting, "8");
    world.collection->didTapStart(ending);
    world.collection->didTapStart(counting);
    // The end of the first timer is still being said while the second counts 6, 5, 4.
    world.loop->advanceBy(2.25);
    world.loop->advanceBy(3);
    world.fakeSynthesizer(0)->finishSpeaking();
    world.loop->runDueTasks();
    QStringList afterEnd;
    // The flag is set after the end is handled, so afterEnd holds only what was spoken after it.
    bool seenEnd = false;
    for (const auto& utterance : world.fakeSynthesizer(0)->spokenUtterances()) {
        const auto& spoken = asTimerUtterance(utterance);
        if (seenEnd) afterEnd << spoken.text;
        seenEnd |= spoken.announcesEnd && spoken.timerUUID == ending;
    }
    EXPECT_EQ(afterEnd, QStringList({"3"})) << "the stale 6, 5 and 4 are dropped";
    world.collection->didTapStop(counting);
    world.loop->runDueTasks();
}

}  // namespace
}  // namespace tarnwick
