// The wakeness controller with the desktop's real D-Bus services (the screen saver, logind,
// notifications, the launcher badge) played by doubles on a private bus. The controller's
// queues run on virtual time; the D-Bus traffic is real and waited for with deadlines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/linux/DBusNotificationPresenter.h"
#include "tests/support/DbusTestSupport.h"
#include "settings/FTUserDefaults.h"
#include "device/FTWakenessControllerImpl.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "platform/linux/LogindSleepInhibitor.h"
#include "tests/support/RecordingWakeServices.h"
#include "core/RunLoopDispatchQueue.h"
#include "platform/api/ScheduledNotificationCenter.h"
#include "platform/linux/ScreenSaverIdleInhibitor.h"
#include "platform/linux/UnityLauncherBadge.h"
#include "core/VirtualRunLoop.h"

using namespace tarnwick;
using namespace tarnwick::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Reason keys: the controller keeps a wake request per key, and each test turns one on and off by
// it.
const QString kTimer = QStringLiteral("_simple_timer_");
const QString kSpeech = QStringLiteral("_speech_utterance_");

class WakenessDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        const QString address = testBusAddress(&why);
        // Without a reachable bus the test is skipped rather than failed.
        if (address.isEmpty()) GTEST_SKIP() << "needs a D-Bus bus: " << why.toStdString();
        doubles = std::make_unique<DoublesConnection>(address);
        logind = std::make_unique<LogindDouble>(doubles->connection());
        notifications = std::make_unique<NotificationsDouble>(doubles->connection());
        // Each double is served at its service's usual name and object path on the doubles' own
        // connection.
        ASSERT_TRUE(doubles->host(&screenSaver, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"));
        ASSERT_TRUE(doubles->host(logind.get(), "/org/freedesktop/login1", "org.freedesktop.login1"));
        ASSERT_TRUE(doubles->host(notifications.get(), "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications"));
        // Records the launcher badge updates the controller emits.
        badgeListener = std::make_unique<LauncherEntryListener>(doubles->connection());
        // A reply to GetId on the same connection comes after the earlier registrations have been
        // handled, so the services exist before the controller starts.
        ASSERT_TRUE(roundTrip(doubles->connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "GetId"));

        // Set before create, so the controller sees it from the start.
        defaults->setKeepScreenOnDuringCountdown(true);
        auto presenter = std::make_shared<DBusNotificationPresenter>();
        FTWakenessEnvironment env;
        env.userDefaults = defaults;
        // Both queues run on the one virtual loop, so each runDueTasks drives the main and audio
        // work together.
        env.mainQueue = std::make_shared<RunLoopDispatchQueue>(QStringLiteral("main"), *loop);
        env.audioQueue = std::make_shared<RunLoopDispatchQueue>(QString::fromLatin1(kAudioPlaybackQueueLabel), *loop);
        env.audioSession = std::make_shared<RecordingAudioSession>();
        env.idleInhibitor = std::make_shared<ScreenSaverIdleInhibitor>();
        // Kept as a member so tests can query its lock and connection.
        sleepInhibitor = std::make_shared<LogindSleepInhibitor>();
        env.sleepInhibitor = sleepInhibitor;
        env.applicationState = appState;
        env.notificationCenter = std::make_shared<ScheduledNotificationCenter>(*loop, presenter);
        env.badge = std::make_shared<UnityLauncherBadge>();
        controller = FTWakenessControllerImpl::create(std::move(env));
        // Runs work that create posted to the queues.
        loop->runDueTasks();
    }

    void TearDown() override {
        // The controller and inhibitor go first, while the doubles still answer their last calls;
        // drainBus then clears what is left on the bus.
        controller.reset();
        sleepInhibitor.reset();
        if (doubles) drainBus();
    }

    // Waits for `done()` while the controller's virtual-time queues and the D-Bus traffic run.
    bool settleUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        // Each poll first runs due tasks, since D-Bus replies can post more work to the queues.
        return eventually(
            [&] {
                loop->runDueTasks();
                return done();
            },
            std::chrono::milliseconds(timeoutMs));
    }
    // Runs the queues, then lets everything sent so far reach the doubles.
    void settle() {
        loop->runDueTasks();
        ASSERT_TRUE(roundTrip(QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver",
                              "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "GetActive"));
        ASSERT_TRUE(roundTrip(sleepInhibitor->connection(), "org.freedesktop.login1", "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager", "CanSuspend"));
    }

    std::unique_ptr<DoublesConnection> doubles;
    ScreenSaverDouble screenSaver;
    std::unique_ptr<LogindDouble> logind;
    std::unique_ptr<NotificationsDouble> notifications;
    std::unique_ptr<LauncherEntryListener> badgeListener;
    std::shared_ptr<VirtualRunLoop> loop = std::make_shared<VirtualRunLoop>(5000.0);
    std::shared_ptr<FTUserDefaults> defaults =
        FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());
    // The application starts active, which the screen rule needs.
    std::shared_ptr<SettableApplicationState> appState = std::make_shared<SettableApplicationState>(true);
    std::shared_ptr<LogindSleepInhibitor> sleepInhibitor;
    std::shared_ptr<FTWakenessControllerImpl> controller;
};

TEST_F(WakenessDesktopTest, TheScreenSaverIsInhibitedExactlyWhileTheRuleHolds) {
    // Each of the six steps flips the rule, so each adds exactly one screen saver call,
    // alternating Inhibit and UnInhibit.
    controller->setScreenAwake(true, kTimer);
    ASSERT_TRUE(settleUntil([&] { return screenSaver.calls.size() == 1; }));
    appState->setActive(false);
    ASSERT_TRUE(settleUntil([&] { return screenSaver.calls.size() == 2; }));
    appState->setActive(true);
    ASSERT_TRUE(settleUntil([&] { return screenSaver.calls.size() == 3; }));
    controller->setKeepScreenAwakeEnabled(false);
    ASSERT_TRUE(settleUntil([&] { return screenSaver.calls.size() == 4; }));
    controller->setKeepScreenAwakeEnabled(true);
    ASSERT_TRUE(settleUntil([&] { return screenSaver.calls.size() == 5; }));
    controller->setScreenAwake(false, kTimer);
    ASSERT_TRUE(settleUntil([&] { return screenSaver.calls.size() == 6; }));
    settle();
    EXPECT_THAT(screenSaver.calls,
                ElementsAre("Inhibit 7", "UnInhibit 7", "Inhibit 8", "UnInhibit 8", "Inhibit 9", "UnInhibit 9"));
    EXPECT_THAT(screenSaver.activeCookies, IsEmpty());
}

TEST_F(WakenessDesktopTest, TheSleepLockIsHeldWhileAwakeAndLetGoAfterTheGracePeriod) {
    controller->setProcessAwake(true, kSpeech, false, false, nullptr, {});
    ASSERT_TRUE(settleUntil([&] { return logind->locks.size() == 1 && logind->isHeld(0); }));
    // The sleep inhibitor takes a delay lock for sleep.
    EXPECT_EQ(logind->locks[0].what, "sleep");
    EXPECT_EQ(logind->locks[0].mode, "delay");

    controller->setProcessAwake(false, kSpeech, false, false, nullptr, {});
    // 0.099 s and then 0.001 s bring the virtual time to the 0.1 s grace period: held just before
    // it, released once it passes.
    loop->advanceBy(0.099);
    settle();
    EXPECT_TRUE(logind->isHeld(0)) << "within the grace period";
    loop->advanceBy(0.001);
    EXPECT_TRUE(settleUntil([&] { return !logind->isHeld(0); }));
    // Still one lock: the release does not take a new one.
    EXPECT_EQ(logind->locks.size(), 1u);
}

TEST_F(WakenessDesktopTest, PrepareForSleepWhileAwakePostsTheSuspensionNotification) {
    controller->setProcessAwake(true, kTimer, false, false, nullptr, {});
    ASSERT_TRUE(settleUntil([&] { return sleepInhibitor->holdsLock(); }));

    // The sleep signal comes while the process is awake for the timer.
    logind->sendPrepareForSleep(true);
    ASSERT_TRUE(settleUntil([&] { return notifications->notifications.size() == 1; }));
    const auto& shown = notifications->notifications[0];
    EXPECT_EQ(shown.summary, "Voice Reminders Silenced");
    EXPECT_EQ(shown.body, "But the timer will keep ticking. To restore voice reminders, tap to open the app.");
    EXPECT_EQ(shown.hints.value("urgency").toInt(), 2);
    // Both the notification and the lock release are expected here.
    EXPECT_TRUE(settleUntil([&] { return !logind->isHeld(0); })) << "the lock goes so that sleep can proceed";
    // The badge shows one pending item after the notification.
    ASSERT_TRUE(settleUntil([&] { return badgeListener->updates.size() == 1; }));
    EXPECT_EQ(badgeListener->updates[0].properties.value("count").toLongLong(), 1);

    // Waking takes a fresh lock, so the doubles see a second one at index 1.
    logind->sendPrepareForSleep(false);
    EXPECT_TRUE(settleUntil([&] { return logind->locks.size() == 2 && logind->isHeld(1); }))
        << "awake again: the lock is taken again";
}

TEST_F(WakenessDesktopTest, PrepareForSleepWithoutReasonsPostsNothing) {
    controller->setProcessAwake(true, kTimer, false, false, nullptr, {});
    // Off again right away; the 1 s advance moves well past the grace period so no reason is left.
    controller->setProcessAwake(false, kTimer, false, false, nullptr, {});
    loop->advanceBy(1.0);
    settle();
    logind->sendPrepareForSleep(true);
    // The predicate is always false, so this just runs the queues for 300 ms while the signal is
    // handled.
    eventually(
        [&] {
            loop->runDueTasks();
            return false;
        },
        std::chrono::milliseconds(300));
    // Messages on a connection stay in order, so any notification sent before this call would
    // already have arrived.
    ASSERT_TRUE(roundTrip(QDBusConnection::sessionBus(), "org.freedesktop.Notifications",
                          "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "GetCapabilities"));
    EXPECT_THAT(notifications->notifications, IsEmpty());
    EXPECT_THAT(badgeListener->updates, IsEmpty());
}

}  // namespace
