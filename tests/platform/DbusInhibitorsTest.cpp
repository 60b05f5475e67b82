// The screen saver's idle inhibitor and logind's sleep inhibitor over D-Bus, against doubles of
// both services on a private bus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/linux/DBusSupport.h"
#include "tests/support/DbusTestSupport.h"
#include "platform/linux/LogindSleepInhibitor.h"
#include "platform/linux/ScreenSaverIdleInhibitor.h"

using namespace tarnwick;
using namespace tarnwick::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Well-known names and paths of the two services; the doubles are hosted under them and round
// trips call them.
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// Shared fixture: finds a test bus, skipping the test if there is none, and opens the connection
// that hosts the doubles.
class DbusTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        address = testBusAddress(&why);
        if (address.isEmpty()) GTEST_SKIP() << "needs a D-Bus bus: " << why.toStdString();
        doubles = std::make_unique<DoublesConnection>(address);
        // Reset before each test, since several tests count the lines written on stderr.
        forgetLoggedOnce();
    }
    void TearDown() override {
        // doubles is null when SetUp skipped, so there is nothing to drain then.
        if (doubles) drainBus();
    }

    // Everything the session-bus connection sent so far has reached the screen saver double.
    void syncScreenSaver() {
        // Messages from one connection reach a given destination in order, so once this call's
        // reply is back every earlier message on the session bus has arrived.
        ASSERT_TRUE(roundTrip(QDBusConnection::sessionBus(), kScreenSaver, kScreenSaverPath, kScreenSaver,
                              QStringLiteral("GetActive")));
    }

    QString address;
    std::unique_ptr<DoublesConnection> doubles;
};

// ---- Idle inhibitor -----------------------------------------------------------------------------

class IdleInhibitorTest : public DbusTest {
protected:
    void SetUp() override {
        DbusTest::SetUp();
        // A skipped base SetUp leaves doubles null, so hosting must not be tried.
        if (IsSkipped()) return;
        ASSERT_TRUE(doubles->host(&screenSaver, kScreenSaverPath, kScreenSaver));
    }
    ScreenSaverDouble screenSaver;
};

// The double hands out cookies 7, 8 and so on; a repeated setIdleInhibited(true) must not take a
// second cookie.
TEST_F(IdleInhibitorTest, TakesACookieOnceAndGivesItBack) {
    ScreenSaverIdleInhibitor inhibitor;
    inhibitor.setIdleInhibited(true);
    ASSERT_TRUE(eventually([&] { return !screenSaver.calls.isEmpty(); }));
    inhibitor.setIdleInhibited(true);
    // Syncing first ensures a duplicate Inhibit, had one been sent, would already be in calls.
    syncScreenSaver();
    EXPECT_THAT(screenSaver.calls, ElementsAre("Inhibit 7")) << "repeating the state changes nothing";
    EXPECT_EQ(screenSaver.lastApplication, "Tarnwick");

    inhibitor.setIdleInhibited(false);
    syncScreenSaver();
    EXPECT_THAT(screenSaver.calls, ElementsAre("Inhibit 7", "UnInhibit 7"));

    inhibitor.setIdleInhibited(true);
    ASSERT_TRUE(eventually([&] { return screenSaver.calls.size() == 3; }));
    // A new inhibition after a release takes a fresh cookie.
    EXPECT_EQ(screenSaver.calls.last(), "Inhibit 8");
}

// The release comes before the Inhibit reply; the inhibitor must wait for the cookie and then give
// that cookie back.
TEST_F(IdleInhibitorTest, AReleaseBeforeTheCookieArrivesUndoesItWhenItDoes) {
    ScreenSaverIdleInhibitor inhibitor;
    inhibitor.setIdleInhibited(true);
    inhibitor.setIdleInhibited(false);
    ASSERT_TRUE(eventually([&] { return screenSaver.calls.size() == 2; }));
    EXPECT_THAT(screenSaver.calls, ElementsAre("Inhibit 7", "UnInhibit 7"));
    EXPECT_THAT(screenSaver.activeCookies, IsEmpty());
}

TEST_F(IdleInhibitorTest, DestroyingTheInhibitorGivesTheCookieBack) {
    {
        ScreenSaverIdleInhibitor inhibitor;
        inhibitor.setIdleInhibited(true);
        ASSERT_TRUE(eventually([&] { return !screenSaver.activeCookies.isEmpty(); }));
    }
    // Syncing after destruction ensures the destructor's UnInhibit has reached the double.
    syncScreenSaver();
    EXPECT_THAT(screenSaver.activeCookies, IsEmpty());
}

// ---- Sleep inhibitor ----------------------------------------------------------------------------

class SleepInhibitorTest : public DbusTest {
protected:
    void SetUp() override {
        DbusTest::SetUp();
        if (IsSkipped()) return;
        // Built on the doubles' connection, which it needs to send signals from the logind name.
        logind = std::make_unique<LogindDouble>(doubles->connection());
        ASSERT_TRUE(doubles->host(logind.get(), kLoginPath, kLogin));
        // Created only after logind is hosted, so its first calls find the double.
        inhibitor = std::make_unique<LogindSleepInhibitor>();
        ASSERT_TRUE(inhibitor->connection().isConnected()) << "TARNWICK_SYSTEM_BUS_ADDRESS points at the test bus";
    }
    void TearDown() override {
        // Destroyed first, so whatever it sends on destruction goes out before the bus is drained.
        inhibitor.reset();
        DbusTest::TearDown();
    }
    void syncLogind() {
        ASSERT_TRUE(roundTrip(inhibitor->connection(), kLogin, kLoginPath, kManager, QStringLiteral("CanSuspend")));
    }
    std::unique_ptr<LogindDouble> logind;
    std::unique_ptr<LogindSleepInhibitor> inhibitor;
};

TEST_F(SleepInhibitorTest, HoldsASleepDelayLockUntilReleased) {
    inhibitor->acquire();
    // holdsLock turns true only when logind's reply with the lock arrives.
    ASSERT_TRUE(eventually([&] { return inhibitor->holdsLock(); }));
    inhibitor->acquire();
    syncLogind();
    ASSERT_EQ(logind->locks.size(), 1u) << "acquiring again while held changes nothing";
    EXPECT_EQ(logind->locks[0].what, "sleep");
    EXPECT_EQ(logind->locks[0].mode, "delay");
    EXPECT_EQ(logind->locks[0].who, "Tarnwick");
    // isHeld tells whether the double still sees an open copy of the lock's descriptor.
    EXPECT_TRUE(eventually([&] { return logind->isHeld(0); }));

    inhibitor->release();
    EXPECT_TRUE(eventually([&] { return !logind->isHeld(0); })) << "every copy of the descriptor is closed";
}

// The release comes before the lock arrives; the inhibitor must close the lock as soon as it is
// delivered.
TEST_F(SleepInhibitorTest, AReleaseBeforeTheLockArrivesClosesItWhenItDoes) {
    inhibitor->acquire();
    inhibitor->release();
    ASSERT_TRUE(eventually([&] { return logind->locks.size() == 1; }));
    EXPECT_TRUE(eventually([&] { return !logind->isHeld(0); }));
    EXPECT_FALSE(inhibitor->holdsLock());
}

TEST_F(SleepInhibitorTest, PrepareForSleepReachesTheHandler) {
    std::vector<bool> seen;
    inhibitor->setSleepHandler([&](bool sleeping) { seen.push_back(sleeping); });
    syncLogind();  // the inhibitor's match rule for the signal is in place
    // Entering then leaving sleep, which the handler must receive in that order.
    logind->sendPrepareForSleep(true);
    logind->sendPrepareForSleep(false);
    EXPECT_TRUE(eventually([&] { return seen.size() == 2; }));
    EXPECT_THAT(seen, ElementsAre(true, false));
}

// ---- Absent services ----------------------------------------------------------------------------

TEST_F(DbusTest, AbsentServicesAreReportedInOneLineEachAndNothingElseHappens) {
    ::testing::internal::CaptureStderr();
    // No double is hosted in this fixture, so both services are absent on the bus.
    ScreenSaverIdleInhibitor idle;
    LogindSleepInhibitor sleep;
    for (int i = 0; i < 3; ++i) {
        idle.setIdleInhibited(true);
        idle.setIdleInhibited(false);
        sleep.acquire();
        sleep.release();
        // An always-false predicate, used as a 200 ms wait for the error replies.
        eventually([] { return false; }, std::chrono::milliseconds(200));
    }
    const QStringList lines =
        QString::fromStdString(::testing::internal::GetCapturedStderr()).split('\n', Qt::SkipEmptyParts);
    // Two lines in all for three rounds: one for each absent service.
    EXPECT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_THAT(lines.join('\n').toStdString(), HasSubstr("cannot keep the screen on"));
    EXPECT_THAT(lines.join('\n').toStdString(), HasSubstr("cannot hold off sleep"));
    EXPECT_FALSE(sleep.holdsLock());
}

}  // namespace
