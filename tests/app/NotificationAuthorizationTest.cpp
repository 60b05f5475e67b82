/*
 * Tests NotificationAuthorization::request against a private D-Bus bus: one case registers a
 * minimal notification daemon and expects a grant, the other uses a bus with no daemon and then a
 * connection that never connected, and expects a denial. The fixture creates the process's single
 * QCoreApplication once per suite and points FTAnalytics at a recording sink. Its ask helper waits
 * up to ten seconds for the asynchronous callback. Each case then checks the answer, the static
 * status() value and the analytics event and user properties that were recorded.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <mutex>
#include <optional>

#include "tests/support/Eventually.h"
#include "core/analytics/FTAnalytics.h"
#include "app/NotificationAuthorization.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/RecordingAnalyticsSink.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A notification daemon that only tells its capabilities.
class NotificationDaemon final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public Q_SLOTS:
    // The only method the daemon object exports; ExportAllSlots below publishes it under the
    // notifications interface.
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

class Authorization : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "notification_authorization_tests";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, so it is created only if none exists. argc
        // and argv are static because QCoreApplication keeps referring to them for its whole
        // lifetime.
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    Authorization() { analytics.setSink(sink); }

    // Asks and waits (bounded) for the answer.
    std::optional<bool> ask(const QDBusConnection& connection) {
        std::optional<bool> granted;
        // The callback captures granted by reference. If it has not run within ten seconds,
        // granted stays empty and the comparison with true or false in the caller fails.
        NotificationAuthorization::request(connection, analytics, [&](bool answer) { granted = answer; });
        eventually([&] { return granted.has_value(); }, std::chrono::seconds(10));
        return granted;
    }

    std::shared_ptr<RecordingAnalyticsSink> sink = std::make_shared<RecordingAnalyticsSink>();
    FTAnalytics analytics;
};

TEST_F(Authorization, AnsweringDaemonMeansAuthorized) {
    PrivateBus bus(QStringLiteral("authorization-daemon"));
    // PrivateBus gives an empty address when no dbus-daemon can be started, so the case is skipped
    // instead of failing.
    if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection daemonSide = QDBusConnection::connectToBus(bus.address(), QStringLiteral("daemon-side"));
    NotificationDaemon daemon;
    ASSERT_TRUE(daemonSide.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(daemonSide.registerService(QStringLiteral("org.freedesktop.Notifications")));

    EXPECT_EQ(ask(bus.connection()), true);
    // The authorized case expects status 2; the denied case below expects 1.
    EXPECT_EQ(NotificationAuthorization::status(), 2);
    EXPECT_EQ(sink->eventNames(), QStringList{"notif_auth_status_authorized"});
    EXPECT_TRUE(sink->lastUserProperties().contains("PushNotificationEnabled"));
    // Releases the named daemon-side connection opened above.
    QDBusConnection::disconnectFromBus(QStringLiteral("daemon-side"));
}

TEST_F(Authorization, NoDaemonOrNoBusMeansDenied) {
    PrivateBus bus(QStringLiteral("authorization-empty"));
    // The empty-bus half runs only when a dbus-daemon is available; the unconnected half below
    // runs either way.
    if (!bus.address().isEmpty()) {
        EXPECT_EQ(ask(bus.connection()), false);
        EXPECT_EQ(NotificationAuthorization::status(), 1);
    }
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("no-bus"));
    ASSERT_FALSE(none.isConnected());
    EXPECT_EQ(ask(none), false);
    EXPECT_EQ(NotificationAuthorization::status(), 1);
    // last() is used because, with a bus, the sink may already hold the earlier denial event.
    EXPECT_EQ(sink->eventNames().last(), "notif_auth_status_denied");
}

}  // namespace

#include "NotificationAuthorizationTest.moc"
