// Notifications and the launcher badge over D-Bus, against a double of the notification server
// on a private bus; and the time-up notification of a running timer, scheduled on virtual time
// and shown over D-Bus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/linux/DBusNotificationPresenter.h"
#include "platform/linux/DBusSupport.h"
#include "tests/support/DbusTestSupport.h"
#include "engine/FTRemainingTimeInterpreter.h"
#include "engine/FTTimerModel.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "platform/api/ScheduledNotificationCenter.h"
#include "platform/linux/UnityLauncherBadge.h"
#include "core/VirtualRunLoop.h"

using namespace tarnwick;
using namespace tarnwick::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Builds a request whose body is the title plus " body"; by default it is critical and carries a
// sound name.
NotificationRequest request(const QString& identifier, const QString& title, bool critical = true,
                            const QString& sound = QStringLiteral("alarm-clock-elapsed")) {
    NotificationRequest r;
    r.identifier = identifier;
    r.title = title;
    r.body = title + QStringLiteral(" body");
    r.critical = critical;
    r.soundName = sound;
    return r;
}

class NotificationsTest : public ::testing::Test {
protected:
    // The double is hosted before the presenter is made, so its first calls find the server;
    // responses collect "identifier key" strings.
    void SetUp() override {
        QString why;
        address = testBusAddress(&why);
        if (address.isEmpty()) GTEST_SKIP() << "needs a D-Bus bus: " << why.toStdString();
        doubles = std::make_unique<DoublesConnection>(address);
        server = std::make_unique<NotificationsDouble>(doubles->connection());
        ASSERT_TRUE(doubles->host(server.get(), kPath, kService));
        forgetLoggedOnce();
        presenter = std::make_shared<DBusNotificationPresenter>();
        presenter->setResponseHandler([this](const QString& identifier, const QString& key) {
            responses << identifier + QStringLiteral(" ") + key;
        });
    }

    void TearDown() override {
        // The presenter goes first, so whatever it sends on destruction leaves before the bus is
        // drained.
        presenter.reset();
        if (doubles) drainBus();
    }

    // Everything the session-bus connection sent so far has reached the server double.
    void sync() {
        ASSERT_TRUE(roundTrip(QDBusConnection::sessionBus(), kService, kPath, kService,
                              QStringLiteral("GetCapabilities")));
    }
    // At least, not exactly, count notifications; tests that need an exact number check the size
    // afterwards.
    bool waitForNotifications(int count) {
        return eventually([&] { return server->notifications.size() >= count; });
    }

    QString address;
    std::unique_ptr<DoublesConnection> doubles;
    std::unique_ptr<NotificationsDouble> server;
    std::shared_ptr<DBusNotificationPresenter> presenter;
    QStringList responses;
};

TEST_F(NotificationsTest, PresentSendsTheApplicationHintsAndUrgency) {
    presenter->present(request("QuickTimer", "Time is up."));
    // Non-critical with an empty sound name, so it should get normal urgency and no sound hint.
    presenter->present(request("Other", "Quiet", false, QString()));
    ASSERT_TRUE(waitForNotifications(2));

    const auto& critical = server->notifications[0];
    EXPECT_EQ(critical.app, "Tarnwick");
    EXPECT_EQ(critical.replacesId, 0u);
    EXPECT_EQ(critical.summary, "Time is up.");
    EXPECT_EQ(critical.body, "Time is up. body");
    EXPECT_TRUE(critical.actions.contains("default"));
    // The type is checked as well as the value, because the hint must travel as a D-Bus byte.
    EXPECT_EQ(critical.hints.value("urgency").metaType(), QMetaType::fromType<uchar>()) << "urgency is a BYTE";
    EXPECT_EQ(critical.hints.value("urgency").toInt(), 2);
    EXPECT_EQ(critical.hints.value("sound-name").toString(), "alarm-clock-elapsed");
    EXPECT_EQ(critical.hints.value("desktop-entry").toString(), "tarnwick");

    const auto& normal = server->notifications[1];
    EXPECT_EQ(normal.hints.value("urgency").toInt(), 1);
    EXPECT_FALSE(normal.hints.contains("sound-name"));
}

TEST_F(NotificationsTest, PresentingAnIdentifierAgainReplacesItsNotification) {
    presenter->present(request("QuickTimer", "First"));
    ASSERT_TRUE(waitForNotifications(1));
    presenter->present(request("QuickTimer", "Second"));
    presenter->present(request("UUID-1", "Another"));
    ASSERT_TRUE(waitForNotifications(3));
    // Finds a notification by summary; each summary used here is known to have arrived.
    auto named = [&](const char* summary) {
        return *std::find_if(server->notifications.begin(), server->notifications.end(),
                             [&](const auto& n) { return n.summary == summary; });
    };
    EXPECT_EQ(named("Second").replacesId, named("First").id);
    EXPECT_EQ(named("Another").replacesId, 0u);
}

// Three requests for one identifier before any id is back: the second is dropped and the third
// goes out once the first's id arrives, replacing it.
TEST_F(NotificationsTest, RequestsForOneIdentifierGoOutInOrderEachWithThePreviousId) {
    // Sent before any answer came back: the later ones must wait for the id of the first.
    presenter->present(request("QuickTimer", "First"));
    presenter->present(request("QuickTimer", "Second"));
    presenter->present(request("QuickTimer", "Third"));
    ASSERT_TRUE(waitForNotifications(2));
    sync();
    // An always-false predicate used as a 100 ms wait, so a late extra Notify would have arrived
    // before the count.
    eventually([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(server->notifications.size(), 2) << "the second is superseded while the first is out";
    EXPECT_EQ(server->notifications[1].summary, "Third");
    EXPECT_EQ(server->notifications[1].replacesId, server->notifications[0].id);
}

TEST_F(NotificationsTest, WithdrawClosesTheNotificationAlsoWhenItsIdIsStillOnItsWay) {
    presenter->present(request("A", "Shown"));
    ASSERT_TRUE(waitForNotifications(1));
    // A's id is known by now, but B is withdrawn before its id arrives and is closed as soon as it
    // does; Unknown was never shown and sends nothing.
    presenter->withdraw("A");
    presenter->present(request("B", "Withdrawn at once"));
    presenter->withdraw("B");
    presenter->withdraw("Unknown");
    ASSERT_TRUE(eventually([&] { return server->closed.size() == 2; }));
    sync();
    EXPECT_THAT(server->closed, ElementsAre(server->notifications[0].id, server->notifications[1].id));

    presenter->present(request("A", "New"));
    ASSERT_TRUE(waitForNotifications(3));
    // After a withdrawal the presenter forgets the id, so the next notification for A is new.
    EXPECT_EQ(server->notifications[2].replacesId, 0u) << "a withdrawn notification is not replaced";
}

TEST_F(NotificationsTest, ClicksOnOurNotificationsReachTheHandlerOthersDoNot) {
    presenter->present(request("QuickTimer", "Time is up."));
    ASSERT_TRUE(waitForNotifications(1));
    const uint ours = server->notifications[0].id;
    // An id the presenter never received is ignored; only our own id maps back to "QuickTimer
    // default".
    server->sendActionInvoked(999, "default");
    server->sendActionInvoked(ours, "default");
    ASSERT_TRUE(eventually([&] { return !responses.isEmpty(); }));
    eventually([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_THAT(responses, ElementsAre("QuickTimer default"));
}

TEST_F(NotificationsTest, ANotificationClosedOnTheDesktopIsNotReplacedButShownAnew) {
    presenter->present(request("QuickTimer", "First"));
    ASSERT_TRUE(waitForNotifications(1));
    // A close for an unknown id is ignored; a close for ours makes the presenter forget its id.
    server->sendNotificationClosed(12345, 2);
    server->sendNotificationClosed(server->notifications[0].id, 2);
    // The signals come from another connection than our next call goes: give them time.
    eventually([] { return false; }, std::chrono::milliseconds(300));
    presenter->present(request("QuickTimer", "Second"));
    ASSERT_TRUE(waitForNotifications(2));
    EXPECT_EQ(server->notifications[1].replacesId, 0u);
    sync();
    // The presenter only forgot the id and never sent a close of its own.
    EXPECT_THAT(server->closed, IsEmpty());
}

TEST_F(NotificationsTest, ARefusingServerIsReportedOnceAndLaterRequestsStillGoOut) {
    // The double rejects every Notify while refuse is set.
    server->refuse = true;
    ::testing::internal::CaptureStderr();
    presenter->present(request("A", "Refused"));
    presenter->present(request("B", "Refused too"));
    sync();
    eventually([] { return false; }, std::chrono::milliseconds(200));
    const std::string log = ::testing::internal::GetCapturedStderr();
    // One line for two refused requests.
    EXPECT_EQ(QString::fromStdString(log).count('\n'), 1) << log;
    EXPECT_THAT(log, HasSubstr("cannot show notifications"));

    server->refuse = false;
    presenter->present(request("A", "Accepted"));
    ASSERT_TRUE(waitForNotifications(1));
    // Refused requests left no id behind, so A is shown anew.
    EXPECT_EQ(server->notifications[0].replacesId, 0u);
}

TEST_F(NotificationsTest, AbsentServerIsReportedOnce) {
    // Dropping the doubles' connection removes the server's name from the bus.
    doubles.reset();
    ::testing::internal::CaptureStderr();
    presenter->present(request("A", "Nobody"));
    presenter->present(request("A", "Nobody again"));
    presenter->withdraw("A");
    eventually([] { return false; }, std::chrono::milliseconds(500));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(QString::fromStdString(log).count('\n'), 1) << log;
    // Three failed calls, one line, naming the D-Bus ServiceUnknown error.
    EXPECT_THAT(log, HasSubstr("ServiceUnknown"));
}

TEST_F(NotificationsTest, TheBadgeIsALauncherEntryUpdate) {
    LauncherEntryListener listener(doubles->connection());
    // The listener's match rule is in place once the bus has answered what followed it.
    ASSERT_TRUE(roundTrip(doubles->connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "GetId"));
    UnityLauncherBadge badge;
    // A count of 3 and then 0: the first update must show the count and the second hide it.
    badge.setBadgeCount(3);
    badge.setBadgeCount(0);
    ASSERT_TRUE(eventually([&] { return listener.updates.size() == 2; }));
    EXPECT_EQ(listener.updates[0].uri, "application://tarnwick.desktop");
    // The count must be sent as a 64-bit integer.
    EXPECT_EQ(listener.updates[0].properties.value("count").metaType(), QMetaType::fromType<qint64>());
    EXPECT_EQ(listener.updates[0].properties.value("count").toLongLong(), 3);
    EXPECT_EQ(listener.updates[0].properties.value("count-visible").toBool(), true);
    EXPECT_EQ(listener.updates[1].properties.value("count-visible").toBool(), false);
}

// ---- The time-up notification of a running timer ------------------------------------------------

class TimeUpNotificationTest : public NotificationsTest {
protected:
    void SetUp() override {
        NotificationsTest::SetUp();
        if (IsSkipped()) return;
        // The center schedules on the virtual loop and shows through the fixture's presenter.
        center = std::make_shared<ScheduledNotificationCenter>(*loop, presenter);
        auto interpreter = std::make_shared<FTRemainingTimeInterpreter>(defaults);
        timer = FTTimerModel::initWithInputs(inputs.signal(), interpreter, QStringLiteral("_simple_timer_"), nullptr,
                                             QString(), QString(), defaults,
                                             FTTimerEnvironment{loop.get(), loop, center, nullptr});
    }
    void TearDown() override {
        // The timer goes before the center it schedules on, and both before the presenter the base
        // tears down.
        timer.reset();
        center.reset();
        NotificationsTest::TearDown();
    }

    // Moves virtual time on; then nothing more is on its way to the server.
    void advance(double seconds) {
        // Runs every virtual timer up to the new time; the sync then makes sure all they sent has
        // reached the server.
        loop->advanceBy(seconds);
        sync();
    }
    QString clockText(double secondsFromStart) const {
        // Clock text as shown in the body: hours and minutes of the virtual start plus the offset.
        return Clock::dateFromReferenceSeconds(kStart + secondsFromStart).toString(QStringLiteral("HH:mm"));
    }

    static constexpr double kStart = 700000000.0;
    // The virtual loop starts at kStart, so clock times in the body are the same on every run.
    std::shared_ptr<VirtualRunLoop> loop = std::make_shared<VirtualRunLoop>(kStart);
    std::shared_ptr<FTUserDefaults> defaults =
        FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(), loop);
    std::shared_ptr<ScheduledNotificationCenter> center;
    Subject<int64_t> inputs;
    std::shared_ptr<FTTimerModel> timer;
};

TEST_F(TimeUpNotificationTest, IsShownTwoSecondsAfterTheEndIncludingTheInitialDelay) {
    // 60 s with the initial delay: the countdown ends 62 s after the start; shown at 64 s.
    timer->updateTimeManuallyTo(60);
    // Just short of 64 s: nothing may be shown yet.
    advance(63.9);
    EXPECT_THAT(server->notifications, IsEmpty());
    advance(0.1);
    // The body names 62 s, the countdown's end, not 64 s, the time it was shown.
    ASSERT_TRUE(waitForNotifications(1));
    const auto& shown = server->notifications[0];
    EXPECT_EQ(shown.summary, "Time is up.");
    EXPECT_EQ(shown.body, QStringLiteral("The quick timer ended at %1.").arg(clockText(62)));
    EXPECT_EQ(shown.hints.value("urgency").toInt(), 2);
    EXPECT_EQ(shown.hints.value("sound-name").toString(), "alarm-clock-elapsed");
}

TEST_F(TimeUpNotificationTest, ARestartReschedulesItAndAStopRemovesIt) {
    defaults->setEnableInitialDelay(false);
    timer->updateTimeManuallyTo(60);
    advance(10);
    timer->updateTimeManuallyTo(0);
    timer->updateTimeManuallyTo(30);  // now due at 10 + 30 + 2 = 42 s
    // 10 + 31.9 = 41.9 s, just before the new due time.
    advance(31.9);
    EXPECT_THAT(server->notifications, IsEmpty());
    advance(0.1);
    ASSERT_TRUE(waitForNotifications(1));
    // To 72 s, past the 62 s the first schedule would have fired at; still only one notification.
    advance(30);
    EXPECT_EQ(server->notifications.size(), 1) << "the first schedule was replaced, not kept";

    // Restarted after it was shown: the next one replaces it on the desktop.
    timer->updateTimeManuallyTo(0);
    timer->updateTimeManuallyTo(5);
    // 5 s countdown plus the 2 s wait.
    advance(7);
    ASSERT_TRUE(waitForNotifications(2));
    EXPECT_EQ(server->notifications[1].replacesId, server->notifications[0].id);

    // Stopped before the end: nothing is shown.
    timer->updateTimeManuallyTo(0);
    timer->updateTimeManuallyTo(20);
    // Stopped at 5 of 20 s, before the end; the following 100 s show nothing.
    advance(5);
    timer->updateTimeManuallyTo(0);
    advance(100);
    EXPECT_EQ(server->notifications.size(), 2);

    // Becoming active removes what was delivered: closed on the desktop.
    center->removeAllDeliveredNotifications();
    // Only the second notification, the one still on the desktop, is closed.
    ASSERT_TRUE(eventually([&] { return server->closed.size() == 1; }));
    EXPECT_EQ(server->closed[0], server->notifications[1].id);
}

}  // namespace
