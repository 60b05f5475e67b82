/*
 * Tests of ApplicationLifecycle driven by a VirtualRunLoop, so notification delays and deferred
 * work happen only when the test advances time. Each lifecycle reads and writes the fixture's one
 * FTUserDefaults over in-memory storage, so a second lifecycle in a test sees what the first
 * stored. Analytics events, presented and withdrawn notifications, and badge calls are recorded by
 * doubles and checked afterwards. Notifications pass through a ForegroundSuppressingPresenter
 * reading the same application state the lifecycle sets, which is how being active hides due
 * notifications. The authentication tests add a fake owner check that answers on the same loop.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "app/ApplicationLifecycle.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "tests/support/FakeDeviceOwnerAuthentication.h"
#include "tests/support/RecordingAnalyticsSink.h"
#include "tests/support/RecordingNotificationPresenter.h"
#include "tests/support/RecordingWakeServices.h"
#include "platform/api/ScheduledNotificationCenter.h"
#include "app/ShellDecorators.h"
#include "core/VirtualRunLoop.h"

using namespace tarnwick;

namespace {

class Lifecycle : public ::testing::Test {
protected:
    // Notifications are created here rather than at their declaration because they need
    // `presenter` and `state` from the fields below.
    Lifecycle() {
        analytics.setSink(sink);
        notifications = std::make_shared<ScheduledNotificationCenter>(
            loop, std::make_shared<ForegroundSuppressingPresenter>(presenter, state));
    }

    // Every lifecycle built here shares `global`, `loop`, `notifications` and `badge`, so launches
    // in one test add up in the same storage.
    ApplicationLifecycle makeLifecycle(std::shared_ptr<DeviceOwnerAuthentication> authentication = nullptr) {
        return ApplicationLifecycle({global, &analytics, &loop, notifications, badge, state, nullptr, authentication});
    }
    // Every event as "name" or "name label=value", in order.
    QStringList labelledEvents() const { return sink->labelledEvents(QStringLiteral(" label="), QString()); }
    // A request under the identifier "QuickTimer" that falls due `seconds` after it is added.
    NotificationRequest timeUp(double seconds) {
        return NotificationRequest{"QuickTimer", "Time is up.", "The quick timer ended.", "alarm-clock-elapsed", true,
                                   seconds};
    }

    VirtualRunLoop loop{1000.0};
    std::shared_ptr<InMemoryUserDefaultsStorage> storage = std::make_shared<InMemoryUserDefaultsStorage>();
    // The aliasing constructor with an empty owner makes a pointer to `loop` that owns nothing, so
    // `loop` must outlive `global`; declaring `loop` first ensures that.
    std::shared_ptr<FTUserDefaults> global =
        FTUserDefaults::initWithStorage(storage, std::shared_ptr<const Clock>(std::shared_ptr<void>(), &loop));
    std::shared_ptr<tarnwick::testing::RecordingAnalyticsSink> sink =
        std::make_shared<tarnwick::testing::RecordingAnalyticsSink>();
    FTAnalytics analytics;
    std::shared_ptr<RecordingNotificationPresenter> presenter = std::make_shared<RecordingNotificationPresenter>();
    // The application starts inactive.
    std::shared_ptr<SettableApplicationState> state = std::make_shared<SettableApplicationState>(false);
    std::shared_ptr<ScheduledNotificationCenter> notifications;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    // The badge writes each change into `log` as "badge N".
    std::shared_ptr<RecordingApplicationBadge> badge = std::make_shared<RecordingApplicationBadge>(log);
};

TEST_F(Lifecycle, EachColdLaunchCountsOnceAndTheFirstBuildStays) {
    {
        // The inner scope ends the first lifecycle before the second is made, as two separate
        // launches.
        ApplicationLifecycle first = makeLifecycle();
        first.willFinishLaunching("7");
        first.didFinishLaunching(false);
        // Coming back from the tray is no launch.
        first.applicationDidEnterBackground();
        first.applicationWillEnterForeground();
        first.applicationDidBecomeActive();
    }
    EXPECT_EQ(global->launchCount(), 1);
    // The build passed at the first cold launch is stored once.
    EXPECT_EQ(global->firstColdLaunchBuild(), "7");
    ApplicationLifecycle second = makeLifecycle();
    second.willFinishLaunching("8");
    second.didFinishLaunching(false);
    EXPECT_EQ(global->launchCount(), 2);
    // A later launch with build "8" leaves the first build unchanged.
    EXPECT_EQ(global->firstColdLaunchBuild(), "7");
    EXPECT_EQ(sink->lastUserProperties().value("LaunchCount"), "2");
}

TEST_F(Lifecycle, StatesAreLoggedAndBecomingActiveClearsWhatWasDelivered) {
    ApplicationLifecycle lifecycle = makeLifecycle();
    lifecycle.applicationDidBecomeActive();
    ASSERT_TRUE(state->isActive());

    // While the window is active, a notification that falls due is not shown.
    notifications->addRequest(timeUp(3));
    // Advancing exactly the three seconds makes the request due.
    loop.advanceBy(3);
    EXPECT_TRUE(presenter->presented.isEmpty());

    // Inactive: shown. The tab in front is remembered.
    global->setPreferredTabIndex(3);
    // The index passed on resigning, 0, replaces the stored 3.
    lifecycle.applicationWillResignActive(0);
    EXPECT_EQ(global->preferredTabIndex(), 0);
    lifecycle.applicationDidEnterBackground();
    notifications->addRequest(timeUp(2));
    loop.advanceBy(2);
    ASSERT_EQ(presenter->presented.size(), 1);

    // Back in front: delivered notifications are withdrawn and the badge is cleared.
    log->take();
    lifecycle.applicationWillEnterForeground();
    lifecycle.applicationDidBecomeActive();
    // Delivered notifications are withdrawn by their identifier.
    EXPECT_EQ(presenter->withdrawn, QStringList{"QuickTimer"});
    EXPECT_TRUE(notifications->deliveredNotifications().isEmpty());
    EXPECT_EQ(log->take(), QStringList{"badge 0"});

    EXPECT_EQ(labelledEvents(), (QStringList{"app_active", "app_inactive", "app_background",
                                         "app_foreground", "app_active"}));
}

TEST_F(Lifecycle, TheStoredTabIsSelectedOnlyWhenItExists) {
    ApplicationLifecycle lifecycle = makeLifecycle();
    struct Row {
        int64_t stored;
        int tabCount;
        int selected;
    };
    // Each row is the stored index, the tab count and the expected choice; the stored index is
    // kept only for 0 up to tabCount - 1, so 7, -1 and 1 with a single tab all fall back to 0,
    // while 3 and 4 of five tabs are kept.
    for (const Row& row : {Row{7, 1, 0}, Row{0, 1, 0}, Row{-1, 1, 0}, Row{1, 1, 0}, Row{3, 5, 3}, Row{4, 5, 4}}) {
        SCOPED_TRACE(row.stored);
        global->setPreferredTabIndex(row.stored);
        EXPECT_EQ(lifecycle.initialTabIndex(row.tabCount), row.selected);
    }
}

TEST_F(Lifecycle, BadgeShowsACountAboveZeroOnlyWhenCountsAreShown) {
    // A count shows only when counts are on and it is above zero; otherwise the text is empty.
    EXPECT_EQ(ApplicationLifecycle::badgeText(true, 1), "1");
    EXPECT_EQ(ApplicationLifecycle::badgeText(true, 12), "12");
    EXPECT_EQ(ApplicationLifecycle::badgeText(true, 0), "");
    EXPECT_EQ(ApplicationLifecycle::badgeText(false, 3), "");
}

TEST_F(Lifecycle, LaunchLogsThePreferences) {
    // Type 13 is reported below as custom_end_reminder_1, while type 11 is reported as itself.
    global->setTimerEndedReminderType(13);  // a custom type above the fixed ones
    global->setPreferredButtonUnit(1);
    global->setMinuteButtonConfig({1, 2, 3, 4, 5, 6, 7, 8, 9});
    global->setKeepScreenOnDuringCountdown(true);
    global->setUserPreferredVoiceLanguage("fr");
    ApplicationLifecycle lifecycle = makeLifecycle();
    lifecycle.didFinishLaunching(true);

    const QStringList events = labelledEvents();
    // Entries the test did not set come from the defaults of an empty store; the nine minute
    // buttons are logged in three groups of three joined by " / ".
    for (const char* expected :
         {"app_coldlaunch", "frequency_config label=10,30,60,300,600,1800", "speed_2", "custom_end_reminder_1",
          "initial_delay_1", "language_override_1", "voice_override_0", "per_second label=10", "time_unit_seconds",
          "autorepeat_0", "overtime_interval_0", "keep_awake_1", "ducks_other_0", "preferred_tab_index_0",
          "play_ticking_sound_0", "theme_0", "minute_customization label=1, 2, 3 / 4, 5, 6 / 7, 8, 9"}) {
        EXPECT_TRUE(events.contains(expected)) << expected << " in " << events.join(" | ").toStdString();
    }
    // The cold-launch event comes before all preference events.
    EXPECT_EQ(events.first(), "app_coldlaunch");
    EXPECT_FALSE(events.join('|').contains("second_customization"));
    EXPECT_EQ(sink->lastUserProperties().value("PreferredScreenOn"), "1");
    EXPECT_EQ(sink->lastUserProperties().value("VoiceOverRunning"), "1");
    // Crash values are keyed by the defaults class and property name.
    EXPECT_EQ(sink->crashValues().value("FTUserDefaults.userPreferredVoiceLanguage").toString(), "fr");

    // An end type among the fixed ones is reported as it is; an unknown button unit not at all.
    sink->clearEvents();
    global->setTimerEndedReminderType(11);
    global->setPreferredButtonUnit(2);
    lifecycle.logUserPreferences(false);
    EXPECT_TRUE(labelledEvents().contains("custom_end_reminder_11"));
    // Button unit 2 produces no time_unit event at all.
    EXPECT_FALSE(labelledEvents().join('|').contains("time_unit"));
}

TEST_F(Lifecycle, ProfilesOfDeletedTimersGoFiveSecondsAfterLaunch) {
    storage->setObject(QVariantMap{{"TimerName", "Kept"}}, "Timer_A");
    storage->setObject(QVariantMap{{"TimerName", "In a chain"}}, "Timer_B");
    storage->setObject(QVariantMap{{"TimerName", "Deleted"}}, "Timer_C");
    // A is kept as a custom timer and B as part of a chain; C is referenced by neither.
    global->setCustomTimerUUIDs({"A"});
    global->setTimerChains({QVariantList{"B"}});
    ApplicationLifecycle lifecycle = makeLifecycle();
    lifecycle.didFinishLaunching(false);
    // At 4.9 seconds the cleanup has not yet run.
    loop.advanceBy(4.9);
    EXPECT_TRUE(storage->objectForKey("Timer_C").isValid());
    // The extra 0.1 reaches five seconds, and only C's profile is removed.
    loop.advanceBy(0.1);
    EXPECT_FALSE(storage->objectForKey("Timer_C").isValid());
    EXPECT_TRUE(storage->objectForKey("Timer_A").isValid());
    EXPECT_TRUE(storage->objectForKey("Timer_B").isValid());
}

// The owner is asked on becoming active while `requiresAuthentication` is on; the double
// answers 8 s of virtual time later.
class LifecycleAuthentication : public Lifecycle {
protected:
    LifecycleAuthentication() { global->setRequiresAuthentication(true); }

    // `reasons` records the text of each prompt; `outcome` and `canEvaluate` set how the double
    // answers.
    std::shared_ptr<tarnwick::testing::FakeDeviceOwnerAuthentication> authentication =
        std::make_shared<tarnwick::testing::FakeDeviceOwnerAuthentication>(loop);
};

TEST_F(LifecycleAuthentication, AsksOncePerBecomingActiveUntilTheBackgroundClearsTheFlag) {
    ApplicationLifecycle lifecycle = makeLifecycle(authentication);
    lifecycle.applicationDidBecomeActive();
    ASSERT_EQ(authentication->reasons, QStringList{"Authentication required to modify the timers."});
    EXPECT_TRUE(lifecycle.isAuthenticationPending());

    // The dialog is still open: a second becoming active does not ask again.
    loop.advanceBy(4);
    lifecycle.applicationWillResignActive(0);
    lifecycle.applicationDidBecomeActive();
    EXPECT_EQ(authentication->reasons.size(), 1);

    // Eight seconds in total: the answer arrives as a success, setting the flag and ending the
    // pending state.
    loop.advanceBy(4);
    EXPECT_TRUE(lifecycle.authenticatedSinceEnteringForeground());
    EXPECT_FALSE(lifecycle.isAuthenticationPending());
    lifecycle.applicationWillResignActive(0);
    lifecycle.applicationDidBecomeActive();
    EXPECT_EQ(authentication->reasons.size(), 1) << "authenticated: not asked while in the foreground";

    lifecycle.applicationWillResignActive(0);
    // Entering the background clears the flag, so the next activation asks again.
    lifecycle.applicationDidEnterBackground();
    EXPECT_FALSE(lifecycle.authenticatedSinceEnteringForeground());
    lifecycle.applicationWillEnterForeground();
    lifecycle.applicationDidBecomeActive();
    EXPECT_EQ(authentication->reasons.size(), 2);
}

TEST_F(LifecycleAuthentication, AnythingButSuccessLeavesTheFlagClearAndAsksAgain) {
    for (DeviceOwnerAuthenticationOutcome outcome :
         {DeviceOwnerAuthenticationOutcome::failed, DeviceOwnerAuthenticationOutcome::cancelled,
          DeviceOwnerAuthenticationOutcome::unavailable}) {
        SCOPED_TRACE(int(outcome));
        // Clearing `reasons` makes the count below cover only this outcome.
        authentication->reasons.clear();
        authentication->outcome = outcome;
        ApplicationLifecycle lifecycle = makeLifecycle(authentication);
        lifecycle.applicationDidBecomeActive();
        // Ten seconds is past the double's eight-second answer.
        loop.advanceBy(10);
        EXPECT_FALSE(lifecycle.authenticatedSinceEnteringForeground());
        EXPECT_FALSE(lifecycle.isAuthenticationPending());
        // Back in front without passing through the background: asked again.
        lifecycle.applicationWillResignActive(0);
        lifecycle.applicationDidBecomeActive();
        // Two prompts: one at the first activation and one after the failed answer.
        EXPECT_EQ(authentication->reasons.size(), 2);
    }
}

TEST_F(LifecycleAuthentication, NotAskedWhenOffUnavailableOrAuthenticatedInTheSettings) {
    struct Case {
        const char* name;
        bool requiresAuthentication;
        bool canEvaluate;
        bool authenticatedInSettings;
    };
    // Each case stops the prompt differently: the setting is off, the policy cannot be evaluated,
    // or the flag is already set.
    for (const Case& c : {Case{"setting off", false, true, false}, Case{"policy unavailable", true, false, false},
                          Case{"authenticated in the settings", true, true, true}}) {
        SCOPED_TRACE(c.name);
        authentication->reasons.clear();
        global->setRequiresAuthentication(c.requiresAuthentication);
        authentication->canEvaluate = c.canEvaluate;
        ApplicationLifecycle lifecycle = makeLifecycle(authentication);
        // Sets the flag directly, as if authentication had already happened in the settings.
        if (c.authenticatedInSettings) lifecycle.setAuthenticatedSinceEnteringForeground(true);
        lifecycle.applicationDidBecomeActive();
        EXPECT_TRUE(authentication->reasons.isEmpty());
        EXPECT_FALSE(lifecycle.isAuthenticationPending());
        EXPECT_EQ(lifecycle.authenticatedSinceEnteringForeground(), c.authenticatedInSettings);
    }
}

// The lifecycle is destroyed while its prompt is still open; its answer must not reach it.
TEST_F(LifecycleAuthentication, AReplyAfterTheLifecycleEndedIsDropped) {
    {
        ApplicationLifecycle lifecycle = makeLifecycle(authentication);
        lifecycle.applicationDidBecomeActive();
    }
    // Advancing past the answer time delivers the reply after the lifecycle is gone.
    loop.advanceBy(10);
    EXPECT_EQ(authentication->reasons.size(), 1);
}

TEST(OsMajorVersion, NameAndFirstVersionPart) {
    // Joins the name and the version part before the first dot with '_'; "12" has no dot and is
    // kept whole, while "24.04" gives 24.
    EXPECT_EQ(ApplicationLifecycle::osMajorVersion("debian", "12"), "debian_12");
    EXPECT_EQ(ApplicationLifecycle::osMajorVersion("ubuntu", "24.04"), "ubuntu_24");
}

}  // namespace
