#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>

#include "PrivateBus.h"
#include "ProgramRunner.h"

using namespace tarnwick::testing;

namespace {

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon to start a private session bus";
    }
    PrivateBus bus;
    QTemporaryDir dataDirectory;
};

TEST_F(SingleInstance, ASecondStartForwardsItsLinkToTheRunningOne) {
    ProgramRunner primary(dataDirectory.path(), bus.address());
    primary.start({"--headless", "--no-audio", "600"});
    ASSERT_EQ(primary.waitForLine(isClockText, 20000), QString("10:00")) << primary.standardError().toStdString();

    // `tarnwick LINK` finds the running instance, hands the link over and exits 0.
    ProgramRunner second(dataDirectory.path(), bus.address());
    EXPECT_EQ(second.run({"ovrintalvano://setseconds/30"}, 20000), 0) << second.standardError().toStdString();
    EXPECT_TRUE(second.lines().isEmpty());
    // The running one restarts its quick timer with the link's thirty seconds.
    EXPECT_EQ(primary.waitForLine(isClockText, 10000), QString("00:30"));

    // So does a duration given to a second terminal mode.
    ProgramRunner third(dataDirectory.path(), bus.address());
    EXPECT_EQ(third.run({"--headless", "--no-audio", "1:30"}, 20000), 0);
    EXPECT_TRUE(third.standardError().contains("already running"));
    EXPECT_EQ(primary.waitForLine(isClockText, 10000), QString("01:30"));

    // A second terminal mode with nothing to hand over says so.
    ProgramRunner fourth(dataDirectory.path(), bus.address());
    EXPECT_EQ(fourth.run({"--headless", "--no-audio"}, 20000), 2);
    EXPECT_TRUE(fourth.standardError().contains("already running"));

    primary.sendSignal(SIGINT);
    EXPECT_EQ(primary.waitForExit(10000), 0);
}

TEST_F(SingleInstance, TheQuickTimerIntentsAreMethodsOnTheBus) {
    ProgramRunner primary(dataDirectory.path(), bus.address());
    primary.start({"--headless", "--no-audio", "600"});
    ASSERT_EQ(primary.waitForLine(isClockText, 20000), QString("10:00"));

    QDBusConnection connection = bus.connection();
    ASSERT_TRUE(connection.isConnected());
    QDBusMessage call = QDBusMessage::createMethodCall("me.ovrin.Talvano", "/me/ovrin/Talvano",
                                                       "me.ovrin.Talvano.QuickTimer", "StartForDuration");
    call << 42 << false;
    const QDBusMessage reply = connection.call(call, QDBus::Block, 5000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(primary.waitForLine(isClockText, 10000), QString("00:42"));

    // org.freedesktop.Application.Open takes links as a desktop launcher sends them.
    QDBusMessage open = QDBusMessage::createMethodCall("me.ovrin.Talvano", "/me/ovrin/Talvano",
                                                       "org.freedesktop.Application", "Open");
    open << QStringList{"ovrintalvano://setminutes/3"} << QVariantMap();
    EXPECT_EQ(connection.call(open, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(primary.waitForLine(isClockText, 10000), QString("03:00"));

    primary.sendSignal(SIGINT);
    EXPECT_EQ(primary.waitForExit(10000), 0);
}

TEST_F(SingleInstance, WithoutARunningOneALinkStartsTheProgram) {
    // No display here: the program runs the link in the terminal and ends with the timer.
    ProgramRunner program(dataDirectory.path(), bus.address());
    ASSERT_EQ(program.run({"ovrintalvano://setseconds/1"}, 30000), 0) << program.standardError().toStdString();
    EXPECT_TRUE(program.lines().contains("00:01")) << program.lines().join('|').toStdString();
    EXPECT_EQ(program.lines().last(), "say: Time is up.");
}

}  // namespace
