// The wakeness controller's logic on virtual time, with recording doubles of the session,
// the inhibitors, the badge and the location service that write into one call log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "settings/FTUserDefaults.h"
#include "device/FTWakenessControllerImpl.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "tests/support/RecordingAnalyticsSink.h"
#include "tests/support/RecordingNotificationPresenter.h"
#include "tests/support/RecordingWakeServices.h"
#include "core/RunLoopDispatchQueue.h"
#include "platform/api/ScheduledNotificationCenter.h"
#include "core/VirtualRunLoop.h"
#include "tests/support/QStringPrinting.h"

using namespace tarnwick;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Analytics events go into the call log as "event <name>".
std::shared_ptr<AnalyticsSink> loggingAnalyticsSink(const std::shared_ptr<CallLog>& log) {
    // Logging events by name lets a test assert the order of analytics events and device calls in
    // one list.
    auto sink = std::make_shared<tarnwick::testing::RecordingAnalyticsSink>();
    sink->onEvent = [log](const tarnwick::testing::RecordingAnalyticsSink::Event& event) {
        log->append(QStringLiteral("event ") + event.name);
    };
    return sink;
}

// Reasons are counted by string, so two different strings are needed to hold two reasons at once.
const QString kSpeech = QStringLiteral("_speech_utterance_");
const QString kTimer = QStringLiteral("_simple_timer_");

// Builds the controller on one virtual loop. Every double writes to log except the location
// service, which writes to locationLog so the location tests can read it on its own.
class WakenessTest : public ::testing::Test {
protected:
    void SetUp() override { create(); }

    // The controller is rebuilt with the current defaults and activation state. The creation calls
    // are moved into creationCalls, so each test begins with an empty log.
    void create(bool active = true) {
        controller.reset();
        appState = std::make_shared<SettableApplicationState>(active);
        analytics.setSink(loggingAnalyticsSink(log));
        FTWakenessEnvironment env;
        env.userDefaults = defaults;
        env.analytics = &analytics;
        // Both the main and the audio queue run on the same virtual loop, so settle() executes
        // work posted to either of them.
        env.mainQueue = std::make_shared<RunLoopDispatchQueue>(QStringLiteral("main"), *loop);
        env.audioQueue = std::make_shared<RunLoopDispatchQueue>(QString::fromLatin1(kAudioPlaybackQueueLabel), *loop);
        env.audioSession = session;
        env.idleInhibitor = idle;
        env.sleepInhibitor = sleep;
        env.applicationState = appState;
        env.notificationCenter = notifications;
        env.badge = std::make_shared<RecordingApplicationBadge>(log);
        env.locationService = std::make_shared<RecordingLocationService>(locationLog);
        // Captures this, so a test can change authorizationStatus between steps and the controller
        // reads the new value when it asks.
        env.notificationAuthorizationStatus = [this] { return authorizationStatus; };
        env.keepScreenOnChanges = keepScreenOn.signal();
        controller = FTWakenessControllerImpl::create(std::move(env));
        settle();
        creationCalls = log->take();
    }

    // Runs what is due now, including what that posts for now.
    void settle() { loop->runDueTasks(); }
    // The calls since the last look.
    QStringList calls() {
        // Settles first so that work still queued on the dispatch queues is in the log before it
        // is taken.
        settle();
        return log->take();
    }
    void processAwake(bool on, const QString& reason, bool duck = false, bool useLocation = false) {
        // Passes no completion queue and no handler.
        controller->setProcessAwake(on, reason, duck, useLocation, nullptr, {});
    }

    std::shared_ptr<VirtualRunLoop> loop = std::make_shared<VirtualRunLoop>(1000.0);
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<CallLog> locationLog = std::make_shared<CallLog>();
    std::shared_ptr<FTUserDefaults> defaults =
        FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());
    FTAnalytics analytics;
    std::shared_ptr<RecordingAudioSession> session = std::make_shared<RecordingAudioSession>(log);
    std::shared_ptr<RecordingIdleInhibitor> idle = std::make_shared<RecordingIdleInhibitor>(log);
    std::shared_ptr<RecordingSleepInhibitor> sleep = std::make_shared<RecordingSleepInhibitor>(log);
    std::shared_ptr<SettableApplicationState> appState;
    std::shared_ptr<RecordingNotificationPresenter> presenter = std::make_shared<RecordingNotificationPresenter>();
    std::shared_ptr<ScheduledNotificationCenter> notifications =
        std::make_shared<ScheduledNotificationCenter>(*loop, presenter);
    Subject<bool> keepScreenOn;
    // In the sleep test, statuses 2 and 3 lead to the suspension-notification event, while 1 sets
    // the promotion flag instead.
    int64_t authorizationStatus = 2;
    std::shared_ptr<FTWakenessControllerImpl> controller;
    QStringList creationCalls;
};

// The starting order with the default sound and no ducking: load the player, set the category,
// activate the session, play, then hold the sleep inhibitor. kStopDefault reverses it.
const QStringList kStartDefault = {"load default", "category mix", "activate", "play default", "sleep acquire"};
const QStringList kStopDefault = {"stop default", "deactivate", "sleep release"};

// ---- Reasons and the grace period ---------------------------------------------------------------

TEST_F(WakenessTest, CreationSetsTheMixingCategoryAndNothingElse) {
    // Only the mixing category is set at creation: no player, no session activation and no
    // inhibitor.
    EXPECT_EQ(creationCalls, QStringList({"category mix"}));
}

TEST_F(WakenessTest, ReasonsCountOncePerStringAndStopAfterTheGracePeriod) {
    // The second request with the same string counts once. Releasing kSpeech while kTimer is held
    // stops nothing, and after the last release the stop waits exactly 0.1 s: nothing at 0.099,
    // everything at 0.1.
    processAwake(true, kSpeech);
    processAwake(true, kSpeech);
    EXPECT_EQ(calls(), kStartDefault);

    processAwake(true, kTimer);
    processAwake(false, kSpeech);
    loop->advanceBy(1.0);
    EXPECT_THAT(calls(), IsEmpty()) << "another reason is still held";

    processAwake(false, kTimer);
    loop->advanceBy(0.099);
    EXPECT_THAT(calls(), IsEmpty()) << "within the 0.1 s grace period";
    loop->advanceBy(0.001);
    EXPECT_EQ(calls(), kStopDefault);

    processAwake(false, kTimer);
    loop->advanceBy(1.0);
    EXPECT_THAT(calls(), IsEmpty()) << "releasing an absent reason changes nothing";
}

TEST_F(WakenessTest, ARequestWithinTheGracePeriodKeepsTheSoundWithoutAGap) {
    struct Case {
        double rerequestAfter;
        QStringList expected;
    };
    // Re-requesting at 0.05 or 0.09 s falls within the grace period, so the pending stop is
    // cancelled and nothing is logged. At 0.11 the stop has run, and the restart has no load step
    // because the default player is still loaded.
    const Case cases[] = {
        {0.05, {}},
        {0.09, {}},
        {0.11, kStopDefault + QStringList{"category mix", "activate", "play default", "sleep acquire"}},
    };
    // Each row ends by releasing kSpeech and moving past the grace period, so the next row starts
    // from the stopped state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rerequestAfter);
        processAwake(true, kTimer);
        calls();
        processAwake(false, kTimer);
        loop->advanceBy(c.rerequestAfter);
        processAwake(true, kSpeech);
        loop->advanceBy(1.0);
        EXPECT_EQ(calls(), c.expected);
        processAwake(false, kSpeech);
        loop->advanceBy(1.0);
        calls();
    }
}

TEST_F(WakenessTest, CompletionHandlerRunsOnTheNamedQueueAfterTheAudioWork) {
    // A queue labelled kVoiceQueueLabel on the same loop; isCurrent inside the handler shows the
    // handler ran on it.
    RunLoopDispatchQueue speechQueue(QString::fromLatin1(kVoiceQueueLabel), *loop);
    bool ranOnSpeechQueue = false;
    auto done = [&] {
        ranOnSpeechQueue = speechQueue.isCurrent();
        log->append("done");
    };
    controller->setProcessAwake(true, kSpeech, true, false, &speechQueue, done);
    // "done" follows "sleep acquire", so the handler is posted only after the audio work.
    EXPECT_EQ(calls(), QStringList({"load default", "category duck", "activate", "play default", "sleep acquire", "done"}));
    EXPECT_TRUE(ranOnSpeechQueue);

    // Same reason again: only the handler, since the ducking is unchanged.
    controller->setProcessAwake(true, kSpeech, true, false, &speechQueue, done);
    EXPECT_EQ(calls(), QStringList({"done"}));
}

TEST_F(WakenessTest, ChangingDuckingWhileAwakeRestartsTheSessionOnce) {
    // Switching to ducking sets the category before stopping, deactivating, reactivating and
    // playing, with no reload and no sleep calls. A release that still leaves a reason applies its
    // ducking flag, here switching back to mix, while the last release only stops.
    processAwake(true, kTimer, false);
    calls();
    processAwake(true, kSpeech, true);
    EXPECT_EQ(calls(), QStringList({"category duck", "stop default", "deactivate", "activate", "play default"}));
    processAwake(true, kSpeech, true);
    EXPECT_THAT(calls(), IsEmpty()) << "already ducking";
    processAwake(false, kSpeech, false);
    EXPECT_EQ(calls(), QStringList({"category mix", "stop default", "deactivate", "activate", "play default"}));
    processAwake(false, kTimer, true);
    loop->advanceBy(0.2);
    EXPECT_EQ(calls(), kStopDefault) << "ducking is not changed on the way out";
}

TEST_F(WakenessTest, LocationStartsWithKeepingAwakeWhenAskedAndStopsWhenItEnds) {
    struct Case {
        bool useLocation;
        QStringList started;
    };
    for (const Case& c : {Case{true, {"location start"}}, Case{false, {}}}) {
        SCOPED_TRACE(c.useLocation);
        // Only the request that starts keeping awake decides location: a later kSpeech asking for
        // it starts nothing.
        processAwake(true, kTimer, false, c.useLocation);
        settle();
        EXPECT_EQ(locationLog->take(), c.started);
        processAwake(true, kSpeech, false, true);
        settle();
        EXPECT_THAT(locationLog->take(), IsEmpty()) << "only the start of keeping awake counts";
        processAwake(false, kSpeech);
        processAwake(false, kTimer);
        // The location stop comes on settle alone, without waiting for the 0.1 s grace period that
        // the audio stop waits for.
        settle();
        EXPECT_EQ(locationLog->take(), QStringList({"location stop"}));
        // Moving past the grace period and draining the log lets the next row start stopped.
        loop->advanceBy(1.0);
        calls();
    }
}

// ---- Screen -----------------------------------------------------------------------------------

TEST_F(WakenessTest, ScreenIsKeptOnOnlyWhenActiveEnabledAndAReasonIsPresent) {
    struct Case {
        // The screen is kept on only when the application is active, the setting is on and a
        // reason is held; releasing the last reason always allows idle again.
        bool active, enabled, reason, inhibited;
    };
    const Case cases[] = {
        {true, true, true, true},    {true, true, false, false},  {true, false, true, false},
        {false, true, true, false},  {false, false, true, false}, {false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "active " << c.active << " enabled " << c.enabled << " reason " << c.reason);
        defaults->setKeepScreenOnDuringCountdown(c.enabled);
        // Rebuilding applies the setting and the activation state as they are at creation.
        create(c.active);
        if (c.reason) controller->setScreenAwake(true, kTimer);
        settle();
        EXPECT_EQ(idle->inhibited(), c.inhibited);
        controller->setScreenAwake(false, kTimer);
        settle();
        EXPECT_FALSE(idle->inhibited());
        log->take();
    }
}

TEST_F(WakenessTest, ScreenFollowsActivationAndTheSettingWhileReasonsRemain) {
    // Screen reasons are counted by string, independently of the process reasons. The setting then
    // arrives through the keepScreenOn subject and applies at once.
    controller->setScreenAwake(true, kTimer);
    controller->setScreenAwake(true, "UUID-2");
    EXPECT_THAT(calls(), IsEmpty()) << "keeping the screen on is off by default";

    keepScreenOn.send(true);
    EXPECT_EQ(calls(), QStringList({"idle inhibit"})) << "enabling it applies at once";
    EXPECT_TRUE(controller->keepScreenAwakeEnabled());

    // Deactivation allows idle and reactivation inhibits again while reasons remain.
    appState->setActive(false);
    EXPECT_EQ(calls(), QStringList({"idle allow"}));
    appState->setActive(true);
    EXPECT_EQ(calls(), QStringList({"idle inhibit"}));

    controller->setScreenAwake(false, kTimer);
    EXPECT_THAT(calls(), IsEmpty()) << "another reason remains";
    controller->setScreenAwake(false, "UUID-2");
    EXPECT_EQ(calls(), QStringList({"idle allow"}));
}

TEST_F(WakenessTest, TheSettingsValueAtCreationIsTaken) {
    // The stored setting is read when the controller is created, without any value sent on the
    // subject.
    defaults->setKeepScreenOnDuringCountdown(true);
    create();
    EXPECT_TRUE(controller->keepScreenAwakeEnabled());
    controller->setScreenAwake(true, kTimer);
    EXPECT_EQ(calls(), QStringList({"idle inhibit"}));
}

// ---- Sounds -----------------------------------------------------------------------------------

TEST_F(WakenessTest, TickingSettingTakesEffectAtTheNextStartOnly) {
    // Changing the setting while playing leaves the sound alone. At the next start the default
    // player is stopped before tick-tock is loaded.
    processAwake(true, kTimer);
    EXPECT_EQ(calls(), kStartDefault);

    defaults->setPlayTickingSound(true);
    loop->advanceBy(5.0);
    EXPECT_THAT(calls(), IsEmpty()) << "the playing sound is not touched";

    processAwake(false, kTimer);
    loop->advanceBy(0.2);
    calls();
    processAwake(true, kTimer);
    EXPECT_EQ(calls(), QStringList({"stop default", "load tick-tock", "category mix", "activate", "play tick-tock",
                                    "sleep acquire"}));
}

TEST_F(WakenessTest, RecoveryAfterAnInterruptionPicksUpTheTickingSetting) {
    processAwake(true, kTimer);
    calls();
    defaults->setPlayTickingSound(true);
    // Recovery at the interruption's end reloads with the new ticking setting and logs the recover
    // event after play. The retries scheduled at 1 s and 3 s then find the sound playing and log
    // nothing.
    session->interrupt(AudioInterruption::Began);
    session->interrupt(AudioInterruption::Ended);
    EXPECT_EQ(calls(), QStringList({"event audio_interrupt_begin", "event audio_interrupt_end", "stop default",
                                    "load tick-tock", "category mix", "activate", "play tick-tock",
                                    "event audio_interrupt_recover"}));
    loop->advanceBy(5.0);
    EXPECT_THAT(calls(), IsEmpty()) << "the retries find the sound playing";
}

// ---- Interruptions ------------------------------------------------------------------------------

TEST_F(WakenessTest, InterruptionIsRetriedAtOnceAfterOneAndThreeSecondsThenRecoveredWhenItEnds) {
    // On Began the controller tries at once, then 1 s and 3 s after the begin (0.999 + 0.001, then
    // 1.999 + 0.001 more). Each attempt sets the category, activates, plays and logs the recover
    // event.
    processAwake(true, kTimer, true);
    calls();
    session->interrupt(AudioInterruption::Began);
    // An attempt has no load step, since the player stays loaded through the interruption.
    const QStringList attempt = {"category duck", "activate", "play default", "event audio_interrupt_recover"};
    EXPECT_EQ(calls(), QStringList({"event audio_interrupt_begin"}) + attempt);
    loop->advanceBy(0.999);
    EXPECT_THAT(calls(), IsEmpty());
    loop->advanceBy(0.001);
    EXPECT_EQ(calls(), attempt);
    loop->advanceBy(1.999);
    EXPECT_THAT(calls(), IsEmpty());
    loop->advanceBy(0.001);
    EXPECT_EQ(calls(), attempt);
    loop->advanceBy(60);
    EXPECT_THAT(calls(), IsEmpty()) << "no attempts after the third";

    session->interrupt(AudioInterruption::Ended);
    // The end of the interruption brings one recovery without the recover event, and the sleep
    // inhibitor stays held throughout.
    EXPECT_EQ(calls(), QStringList({"event audio_interrupt_end", "category duck", "activate", "play default"}))
        << "recovered once, without the recover event";
    EXPECT_TRUE(sleep->held());
}

TEST_F(WakenessTest, InterruptionWithoutReasonsOnlyLogs) {
    // Once the grace period has stopped everything, an interruption logs only its begin and end
    // events, with no attempts.
    processAwake(true, kTimer);
    processAwake(false, kTimer);
    loop->advanceBy(0.2);
    calls();
    session->interrupt(AudioInterruption::Began);
    loop->advanceBy(5.0);
    session->interrupt(AudioInterruption::Ended);
    loop->advanceBy(5.0);
    EXPECT_EQ(calls(), QStringList({"event audio_interrupt_begin", "event audio_interrupt_end"}));
}

TEST_F(WakenessTest, StoppingWhileInterruptedStillDeactivatesAndReleases) {
    // While interrupted there is no "stop default", but the session is still deactivated and sleep
    // released.
    processAwake(true, kTimer, true);
    calls();
    session->interrupt(AudioInterruption::Began);
    calls();
    processAwake(false, kTimer);
    loop->advanceBy(0.2);
    EXPECT_EQ(calls(), QStringList({"deactivate", "sleep release"}))
        << "other applications must not stay lowered, nor sleep held, by a stopped player";
}

TEST_F(WakenessTest, BecomingActiveRecoversAStoppedSound) {
    processAwake(true, kTimer);
    session->interrupt(AudioInterruption::Began);
    loop->advanceBy(5);
    // The interruption ends without a word: only the next recovery finds out.
    session->interrupt(AudioInterruption::Ended, false);
    loop->advanceBy(5);
    calls();
    // Becoming inactive changes nothing; becoming active again replays category, activation and
    // play, and sleep is still held.
    appState->setActive(false);
    EXPECT_THAT(calls(), IsEmpty());
    appState->setActive(true);
    EXPECT_EQ(calls(), QStringList({"category mix", "activate", "play default"}));
    EXPECT_TRUE(sleep->held());
}

// ---- Failures -----------------------------------------------------------------------------------

TEST_F(WakenessTest, APlayerThatCannotLoadIsLoggedAndTriedAgainAtTheNextRecovery) {
    // The load failure goes only to stderr, which is captured to check the message.
    session->failLoad = true;
    ::testing::internal::CaptureStderr();
    processAwake(true, kTimer);
    settle();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("Error init audio player: cannot open :/sounds/default.wav"));
    // Nothing is logged at all, not even the sleep acquire, because everything else waits on a
    // loaded player.
    EXPECT_THAT(calls(), IsEmpty()) << "no session work and no inhibitor without a player";

    session->failLoad = false;
    // A deactivate and reactivate cycle is the next recovery, and it now runs the full start.
    appState->setActive(false);
    appState->setActive(true);
    EXPECT_EQ(calls(), kStartDefault);
}

TEST_F(WakenessTest, ACategoryFailureIsLoggedAndPlaybackGoesOn) {
    session->failCategory = true;
    ::testing::internal::CaptureStderr();
    // The failure is logged to stderr and the category entry is missing, but activation, play and
    // sleep acquire still follow.
    processAwake(true, kTimer, true);
    settle();
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Error setting audio session category: category refused"));
    EXPECT_EQ(calls(), QStringList({"load default", "activate", "play default", "sleep acquire"}));
}

// ---- Imminent sleep -----------------------------------------------------------------------------

TEST_F(WakenessTest, SleepWhileAwakePostsTheSuspensionNotificationOrThePromotion) {
    struct Case {
        int64_t status;
        QStringList events;
        bool promo;
    };
    // Every status presents the critical notification. 2 and 3 also log app_suspension_notif; 1
    // sets the promotion flag instead. Each row then logs the badge and releases sleep.
    const Case cases[] = {
        {2, {"event app_suspension", "event app_suspension_notif"}, false},
        {3, {"event app_suspension", "event app_suspension_notif"}, false},
        {1, {"event app_suspension"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The promotion flag and the presented list are reset each row, so every check sees only
        // this row.
        defaults->setNeedsToShowNotificationPromo(false);
        presenter->presented.clear();
        authorizationStatus = c.status;
        processAwake(true, kTimer);
        calls();
        sleep->sendSleep(true);
        EXPECT_EQ(calls(), c.events + QStringList({"badge 1", "sleep release"}));
        EXPECT_EQ(defaults->needsToShowNotificationPromo(), c.promo);
        ASSERT_EQ(presenter->presented.size(), 1);
        const NotificationRequest& shown = presenter->presented.first();
        EXPECT_EQ(shown.identifier, "ReminderRelatedNotification");
        EXPECT_EQ(shown.title, "Voice Reminders Silenced");
        EXPECT_EQ(shown.body, "But the timer will keep ticking. To restore voice reminders, tap to open the app.");
        EXPECT_TRUE(shown.critical);
        EXPECT_FALSE(shown.soundName.isEmpty());

        // Reasons and player are left as they were; waking up takes the inhibitor again.
        sleep->sendSleep(false);
        // Reasons and player are untouched by sleep, so waking only reacquires the inhibitor, and
        // a later release still runs kStopDefault.
        EXPECT_EQ(calls(), QStringList({"sleep acquire"}));
        processAwake(false, kTimer);
        loop->advanceBy(0.2);
        EXPECT_EQ(calls(), kStopDefault);
    }
}

TEST_F(WakenessTest, SleepWithoutReasonsPostsNoNotification) {
    // Within the grace period the inhibitor is still held while no reason is.
    processAwake(true, kTimer);
    // Within the grace period, sleep logs the suspension event and releases the inhibitor without
    // a notification or badge.
    processAwake(false, kTimer);
    calls();
    sleep->sendSleep(true);
    EXPECT_EQ(calls(), QStringList({"event app_suspension", "sleep release"}));
    loop->advanceBy(0.2);
    // When the grace period ends, the stop has no "sleep release" because sleep was already
    // released.
    EXPECT_EQ(calls(), QStringList({"stop default", "deactivate"}));

    // Nothing held at all: sleep is none of our business.
    sleep->sendSleep(true);
    sleep->sendSleep(false);
    loop->advanceBy(1);
    // With nothing held, sleep and wake log nothing, present nothing and leave the promotion flag
    // off.
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_THAT(presenter->presented, IsEmpty());
    EXPECT_FALSE(defaults->needsToShowNotificationPromo());
}

}  // namespace
