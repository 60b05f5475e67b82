#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "voice/FTTalvanoModel.h"
#include "voice/FTVoiceModel.h"
#include "tests/support/RecordingDeviceEffects.h"
#include "core/ThreadDispatchQueue.h"
#include "tests/support/VoiceModelTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

const QString kSpeechReason = QStringLiteral("_speech_utterance_");

// One voice model fed snapshots by hand; every queue runs on the world's virtual loop.
struct VoiceModelTest : ::testing::Test, VoiceWorld {
    Subject<FTTimerSnapshot> snapshots;

    // Delivers a snapshot as the timer model would (a tick unless said otherwise) and runs
    // whatever that posted to the speech queue.
    void send(int32_t timeRemaining, int32_t delayState = 0, int32_t cause = FTTimerSnapshotCauseTick) {
        snapshots.send(FTTimerSnapshot{timeRemaining, delayState, cause});
        loop->runUntilIdle();
    }
    std::shared_ptr<const FTSpeechUtterance> lastUtterance() const {
        auto all = spokenUtterances();
        return all.empty() ? nullptr : all.back();
    }
};

// Per snapshot ------------------------------------------------------------------------------------

TEST_F(VoiceModelTest, SnapshotBetweenCyclesNeitherSpeaksNorStops) {
    // Cycles of 10 s with a 3-second gap: T = 11 … 13 lie in the gap (they would show 1 … 3,
    // seconds the per-second rule speaks).
    auto model = makeVoiceModel(snapshots, 10, 3);
    send(5);
    ASSERT_EQ(spokenTexts(), QStringList{"5"});
    ASSERT_TRUE(fakeSynthesizer(0)->isSpeaking());

    for (int32_t gap : {13, 12, 11}) send(gap);
    EXPECT_EQ(spokenTexts(), QStringList{"5"});
    EXPECT_EQ(fakeSynthesizer(0)->stopCount(), 0);
    EXPECT_TRUE(fakeSynthesizer(0)->isSpeaking());
}

TEST_F(VoiceModelTest, ManualStopStopsSpeechInEverySynthesizer) {
    global->setAvoidOverlappingVoices(false);
    auto model = makeVoiceModel(snapshots, 60);
    send(5);
    send(4);
    ASSERT_TRUE(fakeSynthesizer(0)->isSpeaking());
    ASSERT_TRUE(fakeSynthesizer(1)->isSpeaking());

    send(0, 0, FTTimerSnapshotCauseManual);
    EXPECT_FALSE(fakeSynthesizer(0)->isSpeaking());
    EXPECT_FALSE(fakeSynthesizer(1)->isSpeaking());
    EXPECT_EQ(fakeSynthesizer(0)->stopCount(), 1);
    EXPECT_EQ(fakeSynthesizer(1)->stopCount(), 1);
    EXPECT_EQ(spokenTexts(), (QStringList{"5", "4"}));  // the stop itself says nothing
    EXPECT_FALSE(wakeness->reasons.contains(kSpeechReason));
}

// A stop that comes while a reminder waits for the audio session (its process-awake request)
// cancels that reminder; one asked for after the stop is still spoken.
TEST_F(VoiceModelTest, StopCancelsTheReminderWaitingForTheAudioSession) {
    wakeness->holdCompletions = true;
    auto model = makeVoiceModel(snapshots, 60);
    send(5);
    send(0, 0, FTTimerSnapshotCauseManual);
    wakeness->releaseCompletions();
    loop->runUntilIdle();
    EXPECT_TRUE(spokenTexts().isEmpty());
    EXPECT_FALSE(wakeness->reasons.contains(kSpeechReason));  // nothing is left in flight

    // Stopped and started anew before the audio session answered.
    send(5);
    send(0, 0, FTTimerSnapshotCauseManual);
    send(30);
    wakeness->releaseCompletions();
    loop->runUntilIdle();
    EXPECT_EQ(spokenTexts(), QStringList{"30 seconds"});
    EXPECT_EQ(fakeSynthesizer(0)->stopCount(), 0);  // "5" never sounded, so nothing was cut off
    EXPECT_TRUE(wakeness->reasons.contains(kSpeechReason));
    finishAllSpeech();
    EXPECT_FALSE(wakeness->reasons.contains(kSpeechReason));
}

// Two timers share the speech queue: a timer made while another speaks (its first snapshot,
// at time 0) leaves that speech alone.
TEST_F(VoiceModelTest, NewTimerDoesNotCutOffAnotherTimersSpeech) {
    global->setAvoidOverlappingVoices(false);
    Subject<FTTimerSnapshot> otherTimer;
    auto first = makeVoiceModel(snapshots, 60);
    auto second = makeVoiceModel(otherTimer, 60);
    send(30);
    otherTimer.send({20, 0, FTTimerSnapshotCauseTick});
    loop->runUntilIdle();
    ASSERT_TRUE(fakeSynthesizer(0)->isSpeaking());
    ASSERT_TRUE(fakeSynthesizer(1)->isSpeaking());

    const QString uuid = QStringLiteral("6F1C2A3B-0000-4000-8000-000000000002");
    auto pair = FTTalvanoModel::initWithUUID(
        uuid, global->timerUserDefaultsForUUID(uuid), QString(), synthesizer, wakeness,
        FTTalvanoEnvironment{FTTimerEnvironment{loop.get(), loop, nullptr, &analytics}, environment()});
    loop->runUntilIdle();
    EXPECT_TRUE(fakeSynthesizer(0)->isSpeaking());
    EXPECT_TRUE(fakeSynthesizer(1)->isSpeaking());
    EXPECT_EQ(fakeSynthesizer(0)->stopCount() + fakeSynthesizer(1)->stopCount(), 0);
    EXPECT_TRUE(wakeness->reasons.contains(kSpeechReason));
}

// Two timers reminding in the same second.
TEST_F(VoiceModelTest, AvoidingOverlapTheLaterUtteranceCutsOffTheEarlier) {
    Subject<FTTimerSnapshot> otherTimer;
    auto first = makeVoiceModel(snapshots, 60);
    auto second = makeVoiceModel(otherTimer, 60);
    snapshots.send({30, 0, FTTimerSnapshotCauseTick});
    otherTimer.send({20, 0, FTTimerSnapshotCauseTick});
    loop->runUntilIdle();

    EXPECT_EQ(textsOf(0), (QStringList{"30 seconds", "20 seconds"}));
    EXPECT_TRUE(textsOf(1).isEmpty());
    // "30 seconds" was cut off: once "20 seconds" ends, nothing is left in flight.
    fakeSynthesizer(0)->finishSpeaking();
    loop->runUntilIdle();
    EXPECT_FALSE(wakeness->reasons.contains(kSpeechReason));
}

TEST_F(VoiceModelTest, WithoutAvoidingOverlapUtterancesAlternateBetweenSynthesizers) {
    global->setAvoidOverlappingVoices(false);
    Subject<FTTimerSnapshot> otherTimer;
    auto first = makeVoiceModel(snapshots, 60);
    auto second = makeVoiceModel(otherTimer, 60);
    snapshots.send({9, 0, FTTimerSnapshotCauseTick});
    otherTimer.send({8, 0, FTTimerSnapshotCauseTick});
    loop->runUntilIdle();
    EXPECT_TRUE(fakeSynthesizer(0)->isSpeaking());
    EXPECT_TRUE(fakeSynthesizer(1)->isSpeaking());  // both sound at once

    snapshots.send({7, 0, FTTimerSnapshotCauseTick});  // a third cuts off the one two steps back
    loop->runUntilIdle();
    EXPECT_EQ(textsOf(0), (QStringList{"9", "7"}));
    EXPECT_EQ(textsOf(1), QStringList{"8"});
    EXPECT_EQ(fakeSynthesizer(0)->stopCount(), 1);
    EXPECT_EQ(fakeSynthesizer(1)->stopCount(), 0);
}

// Effects -------------------------------------------------------------------------------------------

TEST_F(VoiceModelTest, RingingEndSaysNothingAndVibratesOncePerCycleEnd) {
    global->setTimerEndedReminderType(FTTimerEndedReminderTypeRingingSound);
    global->setEnableEndingVibration(true);
    global->setPerSecondReminderThreshold(3);
    auto model = makeVoiceModel(snapshots, 10, 3);
    // Two cycles of 10 s with a 3-second gap, ticked down from 24 to 0.
    for (int32_t t = 24; t >= 0; --t) send(t);

    EXPECT_EQ(effects->calls(), (QStringList{"ring", "vibrate", "ring", "vibrate"}));
    const QStringList oneCycle{"Quick Timer: 10 seconds", "3", "2", "1"};
    EXPECT_EQ(spokenTexts(), oneCycle + oneCycle);
}

TEST_F(VoiceModelTest, TorchFlashesForOneSecondOnlyInTheForeground) {
    struct Case {
        const char* what;
        bool torchPresent;
        bool torchLockable;
        bool active;
        bool flashes;
    } cases[] = {
        {"foreground", true, true, true, true},
        {"background", true, true, false, false},
        {"no torch (the desktop)", false, true, true, false},
        {"torch cannot be locked", true, false, true, false},
    };
    global->setEnableEndingFlashlight(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        effects = std::make_shared<RecordingDeviceEffects>(c.torchPresent, c.torchLockable);
        applicationActive = c.active;
        Subject<FTTimerSnapshot> timer;
        auto model = makeVoiceModel(timer, 10);
        timer.send({0, 0, FTTimerSnapshotCauseTick});  // the end of the countdown
        loop->advanceBy(0.999);
        EXPECT_EQ(effects->calls(), c.flashes ? (QStringList{"lock", "torch on"}) : QStringList{});
        loop->advanceBy(0.001);
        EXPECT_EQ(effects->calls(),
                  c.flashes ? (QStringList{"lock", "torch on", "torch off", "unlock"}) : QStringList{});
        loop->runUntilIdle();
    }
}

// Utterances ------------------------------------------------------------------------------------------

TEST_F(VoiceModelTest, RateFollowsSpeedAndPerSecondReminders) {
    struct Case {
        const char* what;
        uint64_t speed;
        int64_t perSecondThreshold;
        int32_t displayed;
        float rate;
        bool isCountdown;
    } cases[] = {
        {"per-second at normal speed", 2, 10, 5, 0.55f, true},
        {"end at normal speed", 2, 10, 0, 0.5f, true},
        {"end with threshold 0", 3, 0, 0, 0.55f, true},
        {"end without per-second reminders", 2, -1, 0, 0.5f, false},
        {"regular at normal speed", 2, 10, 30, 0.5f, false},
        {"regular very slow", 0, 10, 30, 0.3f, false},
        {"regular slow", 1, 10, 30, 0.4f, false},
        {"regular very fast", 4, 10, 30, 0.6f, false},
        {"per-second super fast", 5, 10, 5, 0.75f, true},
        {"unknown speed reads as normal", 9, 10, 30, 0.5f, false},
    };
    auto model = makeVoiceModel(snapshots, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        global->setReminderSpeed(c.speed);
        global->setPerSecondReminderThreshold(c.perSecondThreshold);
        const size_t before = spokenUtterances().size();
        send(c.displayed);
        ASSERT_EQ(spokenUtterances().size(), before + 1);
        EXPECT_FLOAT_EQ(lastUtterance()->rate, c.rate);
        EXPECT_EQ(lastUtterance()->isCountdown, c.isCountdown);
    }
}

TEST_F(VoiceModelTest, VolumeIsTheGlobalPercentageClampedToOne) {
    const std::pair<int64_t, float> cases[] = {{100, 1.0f}, {50, 0.5f}, {150, 1.0f}, {0, 0.0f}, {-20, 0.0f}};
    auto model = makeVoiceModel(snapshots, 60);
    for (const auto& [percentage, volume] : cases) {
        global->setVoiceVolumePercentage(percentage);
        send(30);
        EXPECT_FLOAT_EQ(lastUtterance()->volume, volume) << percentage;
    }
}

// Voice and phrases ---------------------------------------------------------------------------------------

TEST_F(VoiceModelTest, VoiceAndPhrasesAreLoadedAheadInTheBackground) {
    auto model = makeVoiceModel(snapshots, 60);
    loop->runUntilIdle();
    EXPECT_EQ(eventCount("locale_and_lang"), 1);  // before any reminder
    EXPECT_EQ(analyticsSink->labelledEvents().last(), "locale_and_lang(s=en,u=en-US,v=en-US,v!=en-US)");
    send(30);
    send(20);
    EXPECT_EQ(eventCount("locale_and_lang"), 1);
    EXPECT_EQ(analyticsSink->traceNames().count("voice_load"), 1);
    EXPECT_EQ(analyticsSink->traceNames().count("wait_for_voice"), 1);  // the first reminder only
}

TEST_F(VoiceModelTest, ReminderLanguageChangedWhileRunningReloadsVoiceAndPhrases) {
    auto model = makeVoiceModel(snapshots, 60);
    send(30);
    EXPECT_EQ(lastUtterance()->text, "30 seconds");
    EXPECT_EQ(lastUtterance()->voice.identifier, "fake/en-US");

    global->setUserPreferredVoiceLanguage(QStringLiteral("fr-FR"));
    send(20);
    EXPECT_EQ(lastUtterance()->text, "20 secondes");
    EXPECT_EQ(lastUtterance()->voice.identifier, "fake/fr-FR");
    send(0);
    EXPECT_EQ(lastUtterance()->text, QString::fromUtf8("Le temps est écoulé."));
    EXPECT_EQ(eventCount("locale_and_lang"), 2);
}

TEST_F(VoiceModelTest, VoiceChosenWhileRunningTakesEffectAtTheNextReminder) {
    auto voices = FakeSpeechPlatform::typicalVoices();
    voices << SpeechVoice{"en-US", "fake/en-US-2", "English, second voice"};
    platform->setVoices(voices);
    auto model = makeVoiceModel(snapshots, 60);
    send(30);
    EXPECT_EQ(lastUtterance()->voice.identifier, "fake/en-US");

    global->setReminderVoiceOverrides({{"en-US", "fake/en-US-2"}});
    send(20);
    EXPECT_EQ(lastUtterance()->voice.identifier, "fake/en-US-2");
    EXPECT_EQ(lastUtterance()->text, "20 seconds");
    EXPECT_EQ(eventCount("locale_and_lang"), 1);  // the provider was kept
}

TEST_F(VoiceModelTest, OverrideWhoseVoiceIsGoneClearsTheOverrides) {
    global->setReminderVoiceOverrides({{"en-US", "fake/uninstalled"}, {"fr-FR", "fake/fr-FR"}});
    auto model = makeVoiceModel(snapshots, 60);
    send(30);
    EXPECT_EQ(lastUtterance()->voice.identifier, "fake/en-US");
    EXPECT_EQ(lastUtterance()->text, "30 seconds");
    EXPECT_FALSE(global->objectForKey(QStringLiteral("ReminderVoiceOverrides"), QVariant()).isValid());
}

// Keeping the process awake for speech --------------------------------------------------------------------

TEST_F(VoiceModelTest, SpeechWaitsForTheProcessAwakeRequest) {
    wakeness->holdCompletions = true;
    auto model = makeVoiceModel(snapshots, 60);
    send(5);
    EXPECT_TRUE(wakeness->reasons.contains(kSpeechReason));
    EXPECT_TRUE(spokenTexts().isEmpty());

    wakeness->releaseCompletions();
    loop->runUntilIdle();
    EXPECT_EQ(spokenTexts(), QStringList{"5"});
    const auto requests = wakeness->callsFor(kSpeechReason);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].queueLabel, kVoiceQueueLabel);
}

TEST_F(VoiceModelTest, SpeechRequestIsWithdrawnWhenNothingIsInFlight) {
    global->setAvoidOverlappingVoices(false);
    auto model = makeVoiceModel(snapshots, 60);
    send(5);
    send(4);
    fakeSynthesizer(0)->finishSpeaking();
    loop->runUntilIdle();
    EXPECT_TRUE(wakeness->reasons.contains(kSpeechReason));  // "4" still speaks
    fakeSynthesizer(1)->finishSpeaking();
    loop->runUntilIdle();
    EXPECT_FALSE(wakeness->reasons.contains(kSpeechReason));
    EXPECT_EQ(wakeness->callsFor(kSpeechReason).size(), 3);  // two requests, one withdrawal
}

TEST_F(VoiceModelTest, CutOffUtteranceDoesNotWithdrawTheRequestOfItsSuccessor) {
    auto model = makeVoiceModel(snapshots, 60);
    send(5);
    send(4);  // cuts "5" off; its cancel arrives while "4" waits for the request to take effect
    EXPECT_TRUE(fakeSynthesizer(0)->isSpeaking());
    EXPECT_TRUE(wakeness->reasons.contains(kSpeechReason));
    fakeSynthesizer(0)->finishSpeaking();
    loop->runUntilIdle();
    EXPECT_FALSE(wakeness->reasons.contains(kSpeechReason));
}

TEST_F(VoiceModelTest, SpeechDucksOtherAudioAsConfigured) {
    struct Case {
        uint64_t ducksOtherAppVolume;
        int32_t displayed;
        bool ducksWhileSpeaking;
        bool ducksOnWithdrawal;  // the withdrawal speaks for the utterance that ended
    } cases[] = {
        {0, 5, false, false},  // never
        {1, 30, true, true},   // while a timer is active
        {2, 30, true, false},  // while speaking
        {2, 5, true, true},    // while speaking, and through a countdown
    };
    auto model = makeVoiceModel(snapshots, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.ducksOtherAppVolume << ", " << c.displayed << " s");
        global->setDucksOtherAppVolume(c.ducksOtherAppVolume);
        wakeness->calls.clear();
        send(c.displayed);
        finishAllSpeech();
        const auto calls = wakeness->callsFor(kSpeechReason);
        ASSERT_EQ(calls.size(), 2);
        EXPECT_TRUE(calls[0].awake);
        EXPECT_EQ(calls[0].ducksAudio, c.ducksWhileSpeaking);
        EXPECT_FALSE(calls[1].awake);
        EXPECT_EQ(calls[1].ducksAudio, c.ducksOnWithdrawal);
    }
}

// Lifetimes at exit --------------------------------------------------------------------------------------------

// The shell lets go of its queues before the timers' voice models end: a voice model keeps the
// queues it posts to.
TEST_F(VoiceModelTest, VoiceModelKeepsItsQueuesUntilItEnds) {
    global->setEnableEndingFlashlight(true);
    effects = std::make_shared<RecordingDeviceEffects>(true);
    // Queues allocated apart from their reference counts: a use after their end is a use after
    // free, which the address sanitizer reports.
    FTVoiceEnvironment shells = environment();
    shells.mainQueue.reset(new RunLoopDispatchQueue(QStringLiteral("main of the shell"), *loop));
    shells.backgroundQueue.reset(new RunLoopDispatchQueue(QStringLiteral("background of the shell"), *loop));
    std::weak_ptr<DispatchQueue> main = shells.mainQueue, background = shells.backgroundQueue;
    auto interpreter = std::make_shared<FTRemainingTimeInterpreter>(global);
    interpreter->resetWithSecondsPerCycle(60, 0);
    auto model = FTVoiceModel::initWithSnapshotSignal(snapshots.signal(), QString(), interpreter, synthesizer,
                                                      wakeness, global, QString(), global, std::move(shells));
    // The load posted to the background queue, the torch switched off on the main queue and
    // the withdrawal of the model's process-awake request all come after the shell let go.
    loop->runUntilIdle();
    EXPECT_EQ(eventCount("locale_and_lang"), 1);
    send(0);
    EXPECT_EQ(effects->calls(), (QStringList{"lock", "torch on", "torch off", "unlock"}));
    EXPECT_EQ(spokenTexts(), QStringList{"Time is up."});

    model.reset();
    EXPECT_EQ(wakeness->callsFor("_simple_timer_").last().queueLabel, "main of the shell");
    loop->runUntilIdle();  // the withdrawal's completion, posted to the main queue, has run
    EXPECT_TRUE(main.expired());
    EXPECT_TRUE(background.expired());
}

// The wakeness controller answers a process-awake request on the speech queue after the
// synthesizer that asked has gone (the shell drops it first at exit): the queue is still there.
TEST_F(VoiceModelTest, SpeechQueueOutlivesTheSynthesizerUntilItsRequestsAreAnswered) {
    wakeness->holdCompletions = true;
    std::shared_ptr<DispatchQueue> queue(new RunLoopDispatchQueue(QString::fromLatin1(kVoiceQueueLabel), *loop));
    std::weak_ptr<DispatchQueue> weakQueue = queue;
    auto speech = FTSpeechSynthesizer::initWithWakenessController(wakeness, global, platform, std::move(queue));
    speech->speakUtterance(FTSpeechUtterance::speechUtteranceWithString(QStringLiteral("5")));
    loop->runUntilIdle();
    ASSERT_EQ(wakeness->held.size(), 1u);

    speech.reset();
    ASSERT_FALSE(weakQueue.expired());
    wakeness->releaseCompletions();
    loop->runUntilIdle();
    EXPECT_TRUE(spokenTexts().isEmpty());
    EXPECT_TRUE(weakQueue.expired());
}

// Holds the speech queue inside its process-awake request until the test opens the gate, then
// answers on the completion queue. Thread: the speech queue.
class GatedProcessAwake final : public FTWakenessController {
public:
    void setScreenAwake(bool, const QString&) override {}
    void setProcessAwake(bool awake, const QString&, bool, bool, DispatchQueue* queue,
                         std::function<void()> completion) override {
        if (!awake) return;
        requested.set_value();
        gate.wait();
        if (queue && completion) queue->post(std::move(completion));
    }
    bool keepScreenAwakeEnabled() const override { return false; }
    void setKeepScreenAwakeEnabled(bool) override {}

    std::promise<void> requested;
    std::shared_future<void> gate;
};

// The shell drops the synthesizer while a task of its speech queue holds it: the synthesizer,
// and with it the queue, end on the speech queue's own thread.
TEST(SpeechQueueThread, LastReferenceToTheSynthesizerMayGoOnTheSpeechThread) {
    using namespace std::chrono_literals;
    VoiceWorld world;
    auto wakeness = std::make_shared<GatedProcessAwake>();
    std::promise<void> open;
    wakeness->gate = open.get_future().share();
    auto destroyedOnItsOwnThread = std::make_shared<std::promise<bool>>();
    std::shared_ptr<DispatchQueue> queue(new ThreadDispatchQueue(QString::fromLatin1(kVoiceQueueLabel)),
                                         [destroyedOnItsOwnThread](DispatchQueue* q) {
                                             const bool own = q->isCurrent();
                                             delete q;
                                             destroyedOnItsOwnThread->set_value(own);
                                         });
    auto speech = FTSpeechSynthesizer::initWithWakenessController(wakeness, world.global, world.platform, queue);
    queue.reset();
    speech->speakUtterance(FTSpeechUtterance::speechUtteranceWithString(QStringLiteral("5")));
    auto requested = wakeness->requested.get_future();
    ASSERT_EQ(requested.wait_for(10s), std::future_status::ready);

    speech.reset();
    open.set_value();
    auto destroyed = destroyedOnItsOwnThread->get_future();
    ASSERT_EQ(destroyed.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(destroyed.get());
    EXPECT_TRUE(world.spokenTexts().isEmpty());
}

// Timer pairs and whole timers ------------------------------------------------------------------------------

// The quick timer of the application: its timer model and voice model over the global store.
struct QuickTimer : VoiceWorld {
    QuickTimer() {
        auto interpreter = std::make_shared<FTRemainingTimeInterpreter>(global);
        timer = FTTimerModel::initWithInputs(taps.signal(), interpreter, QStringLiteral("_simple_timer_"), wakeness,
                                             QString(), QString(), global,
                                             FTTimerEnvironment{loop.get(), loop, nullptr, &analytics});
        voice = FTVoiceModel::initWithSnapshotSignal(timer->snapshotSignal(), QString(), interpreter, synthesizer,
                                                     wakeness, global, QString(), global, environment());
    }
    Subject<int64_t> taps;
    std::shared_ptr<FTTimerModel> timer;
    std::shared_ptr<FTVoiceModel> voice;
};

TEST(QuickTimerSpeech, SixtyFiveSecondsAreSpokenInOrder) {
    QuickTimer quick;
    const double start = quick.loop->now();
    quick.taps.send(65);  // with the initial delay: held two seconds, then counted down
    quick.loop->runUntil(start + 66.5);
    EXPECT_EQ(quick.spokenTexts().last(), "1");
    quick.loop->runUntilIdle();

    QStringList expected{"Quick Timer: 1 minute 5 seconds", "1 minute", "50 seconds", "40 seconds", "30 seconds",
                         "20 seconds"};
    for (int n = 10; n >= 1; --n) expected << QString::number(n);
    expected << "Time is up.";
    EXPECT_EQ(quick.spokenTexts(), expected);
    EXPECT_EQ(quick.eventCount("locale_and_lang"), 1);

    // The last words are in flight until they have been said.
    EXPECT_TRUE(quick.wakeness->reasons.contains(kSpeechReason));
    quick.finishAllSpeech();
    EXPECT_FALSE(quick.wakeness->reasons.contains(kSpeechReason));
}

// A busy main loop: every third tick comes 0.7 s late, so it takes two seconds off and the
// next, on time, takes none and delivers the same snapshot again. No second is said twice.
TEST(QuickTimerSpeech, ATickThatTakesNoSecondOffSaysNothingAgain) {
    QuickTimer quick;
    int firing = 0;
    quick.loop->setFiringDelay([&] { return ++firing % 3 == 0 ? 0.7 : 0.0; });
    const double start = quick.loop->now();
    quick.taps.send(65);
    quick.loop->runUntil(start + 70);
    quick.loop->runUntilIdle();

    const QStringList spoken = quick.spokenTexts();
    ASSERT_FALSE(spoken.isEmpty());
    for (qsizetype i = 1; i < spoken.size(); ++i)
        EXPECT_NE(spoken[i], spoken[i - 1]) << "said twice in a row at utterance " << i;
    EXPECT_EQ(spoken.count("Time is up."), 1);
}

TEST(QuickTimerSpeech, VoiceModelHoldsTheProcessAwakeUntilItEnds) {
    QuickTimer quick;
    quick.global->setDucksOtherAppVolume(1);
    quick.voice->setPlaybackOn(true, quick.global);
    EXPECT_TRUE(quick.wakeness->reasons.contains("_simple_timer_"));
    const auto on = quick.wakeness->callsFor("_simple_timer_");
    ASSERT_EQ(on.size(), 1);
    EXPECT_TRUE(on[0].ducksAudio);
    EXPECT_EQ(on[0].queueLabel, "main");

    quick.voice.reset();
    EXPECT_FALSE(quick.wakeness->reasons.contains("_simple_timer_"));
    const auto off = quick.wakeness->callsFor("_simple_timer_").last();
    EXPECT_FALSE(off.ducksAudio);
    EXPECT_FALSE(off.useLocation);
}

TEST(TalvanoModel, PairSpeaksAndKeepsTheProcessAwakeWhileCounting) {
    VoiceWorld world;
    const QString uuid = QStringLiteral("6F1C2A3B-0000-4000-8000-000000000001");
    auto settings = world.global->timerUserDefaultsForUUID(uuid);
    settings->setUserPreferredVoiceLanguage(QStringLiteral("en-US"));
    settings->setTimerName(QStringLiteral("Tea"));
    auto pair = FTTalvanoModel::initWithUUID(
        uuid, settings, QString(), world.synthesizer, world.wakeness,
        FTTalvanoEnvironment{FTTimerEnvironment{world.loop.get(), world.loop, nullptr, &world.analytics},
                             world.environment()});
    EXPECT_EQ(pair->timerUUID(), uuid);
    EXPECT_EQ(pair->voiceModel()->keepAwakeReason(), uuid);

    pair->timerModel()->updateTimeManuallyTo(30);
    world.loop->runDueTasks();
    EXPECT_TRUE(world.wakeness->reasons.contains(uuid));
    world.loop->runUntilIdle();
    EXPECT_FALSE(world.wakeness->reasons.contains(uuid));
    EXPECT_EQ(world.spokenTexts().first(), "Tea: 30 seconds");
    EXPECT_EQ(world.spokenTexts().last(), "Time is up.");

    // Nothing holds the pair but its owner.
    std::weak_ptr<FTVoiceModel> voice = pair->voiceModel();
    const auto callsBefore = world.wakeness->callsFor(uuid).size();
    pair.reset();
    EXPECT_TRUE(voice.expired());
    EXPECT_EQ(world.wakeness->callsFor(uuid).size(), callsBefore + 1);
    EXPECT_FALSE(world.wakeness->callsFor(uuid).last().awake);
}

}  // namespace
