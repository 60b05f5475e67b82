/*
 * Tests ScheduledNotificationCenter on a VirtualRunLoop, where time moves only when the test
 * advances it. A RecordingNotificationPresenter keeps what was presented and withdrawn. request()
 * builds a request with a fixed title, sound and critical flag. identifiers() sorts names so
 * comparisons do not depend on order. The fixture's advanceBy steps time in quarter seconds and
 * notes the loop time of each new presentation. Cases cover delivery timing, immediate requests,
 * removal and replacement by identifier, withdrawing delivered notifications, destroying the
 * center, and one run on the real Qt loop with a month-long interval.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>

#include "core/QtRunLoop.h"
#include "tests/support/RecordingNotificationPresenter.h"
#include "platform/api/ScheduledNotificationCenter.h"
#include "core/VirtualRunLoop.h"

using namespace tarnwick;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Only identifier, body and interval vary; fromLatin1 suits the ASCII literals passed in.
NotificationRequest request(const char* identifier, double seconds,
                            const char* body = "Time is up.") {
    NotificationRequest r;
    r.identifier = QString::fromLatin1(identifier);
    r.title = QStringLiteral("Quick Timer");
    r.body = QString::fromLatin1(body);
    r.soundName = QStringLiteral("complete");
    r.critical = true;
    // Seconds counted from when the request is added, not from loop time zero.
    r.timeInterval = seconds;
    return r;
}

// Sorting makes the comparison independent of delivery or storage order.
QStringList identifiers(const QList<NotificationRequest>& requests) {
    QStringList list;
    for (const auto& r : requests) list << r.identifier;
    list.sort();
    return list;
}

// A notification center on virtual time whose presenter records what was shown.
struct ScheduledNotificationCenterTest : ::testing::Test {
    // Declared before center, so center is destroyed first, while the loop it was built on still
    // exists.
    VirtualRunLoop loop;
    std::shared_ptr<RecordingNotificationPresenter> presenter =
        std::make_shared<RecordingNotificationPresenter>();
    std::unique_ptr<ScheduledNotificationCenter> center =
        std::make_unique<ScheduledNotificationCenter>(loop, presenter);
    std::vector<double> presentedAt;

    // Advances second by second (in small steps) noting when each presentation happened.
    void advanceBy(double seconds) {
        // end is fixed once. The loop overshoots it if seconds is not a multiple of 0.25; for
        // example, 5 from time 0 runs 20 steps.
        const double end = loop.now() + seconds;
        while (loop.now() < end) {
            // Presentations appearing during a step are stamped with that step's end time. A
            // request due at 10 is stamped 10.0, since 10 is a step boundary.
            const qsizetype before = presenter->presented.size();
            loop.advanceBy(0.25);
            for (qsizetype i = before; i < presenter->presented.size(); ++i)
                presentedAt.push_back(loop.now());
        }
    }
};

TEST_F(ScheduledNotificationCenterTest, DeliversAtTheTimeIntervalWithEveryField) {
    const NotificationRequest timerDone = request("QuickTimer", 302.0);
    center->addRequest(timerDone);
    EXPECT_EQ(center->pendingRequests(), QList<NotificationRequest>{timerDone});

    // 0.01 short of the 302-second interval, then exactly reaching it.
    loop.advanceBy(301.99);
    EXPECT_THAT(presenter->presented, IsEmpty());

    loop.advanceBy(0.01);
    EXPECT_THAT(presenter->presented, ElementsAre(timerDone));
    EXPECT_THAT(center->pendingRequests(), IsEmpty());
    EXPECT_EQ(center->deliveredNotifications(), QList<NotificationRequest>{timerDone});

    // Running every remaining task must not present the request a second time.
    loop.runUntilIdle();
    EXPECT_EQ(presenter->presented.size(), 1);
}

TEST_F(ScheduledNotificationCenterTest, ImmediateRequestIsDeliveredWhenTheLoopRuns) {
    // An interval of 0 is not presented inside addRequest; it waits for the loop to run its due
    // tasks.
    center->addRequest(request("ReminderRelatedNotification", 0));
    EXPECT_THAT(presenter->presented, IsEmpty());
    loop.runDueTasks();
    ASSERT_EQ(presenter->presented.size(), 1);
    EXPECT_EQ(presenter->presented[0].identifier, QStringLiteral("ReminderRelatedNotification"));
}

TEST_F(ScheduledNotificationCenterTest, RemovingPendingBeforeDuePreventsDelivery) {
    center->addRequest(request("TimerA", 10));
    center->addRequest(request("TimerB", 10));
    center->addRequest(request("TimerC", 20));
    advanceBy(5);
    // An identifier with no pending request is ignored.
    center->removePendingRequests({QStringLiteral("TimerA"), QStringLiteral("Unknown")});
    EXPECT_EQ(identifiers(center->pendingRequests()), (QStringList{"TimerB", "TimerC"}));

    advanceBy(30);
    EXPECT_EQ(identifiers(presenter->presented), (QStringList{"TimerB", "TimerC"}));
    // TimerB at 10 and TimerC at 20, both on quarter-second boundaries.
    EXPECT_THAT(presentedAt, ElementsAre(10.0, 20.0));

    // Removing a pending request that was already delivered changes nothing.
    center->removePendingRequests({QStringLiteral("TimerB")});
    // The delivered list is untouched by a pending-only removal.
    EXPECT_EQ(identifiers(center->deliveredNotifications()), (QStringList{"TimerB", "TimerC"}));
}

TEST_F(ScheduledNotificationCenterTest, ReAddingTheSameIdentifierReplacesThePendingRequest) {
    struct Case {
        const char* name;
        double first, second;
    };
    const Case cases[] = {
        {"replacement due earlier", 60, 30},
        {"replacement due later", 30, 60},
        {"replacement due at the same time", 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own loop, presenter and center, so the cases do not share time or
        // state.
        VirtualRunLoop loop;
        auto presenter = std::make_shared<RecordingNotificationPresenter>();
        ScheduledNotificationCenter center(loop, presenter);
        center.addRequest(request("Chain", c.first, "old"));
        loop.advanceBy(1);
        // The replacement is added at time 1, so its interval counts from there. With 60 then 30
        // it is due at 31, and the old request would have been due at 61.
        center.addRequest(request("Chain", c.second, "new"));
        EXPECT_EQ(center.pendingRequests().size(), 1);
        EXPECT_EQ(center.pendingRequests()[0].body, QStringLiteral("new"));

        // Stops half a second before the replacement is due: 29.5 seconds after it was added in
        // the 30-second cases.
        loop.advanceBy(c.second - 0.5);
        EXPECT_THAT(presenter->presented, IsEmpty()) << "nothing before the replacement is due";
        loop.advanceBy(0.5);
        ASSERT_EQ(presenter->presented.size(), 1);
        EXPECT_EQ(presenter->presented[0].body, QStringLiteral("new"));
        // Covers the old request's due time in every case, which at the latest is 61.
        loop.advanceBy(120);
        EXPECT_EQ(presenter->presented.size(), 1) << "the replaced request never shows";
        EXPECT_EQ(center.deliveredNotifications().size(), 1);
    }
}

TEST_F(ScheduledNotificationCenterTest, RemoveAllDeliveredWithdrawsThemAndKeepsPending) {
    center->addRequest(request("TimerA", 1));
    center->addRequest(request("TimerB", 2));
    center->addRequest(request("TimerC", 100));
    // By time 3, TimerA (due 1) and TimerB (due 2) are delivered and TimerC (due 100) is pending.
    advanceBy(3);
    ASSERT_EQ(identifiers(center->deliveredNotifications()), (QStringList{"TimerA", "TimerB"}));

    center->removeAllDeliveredNotifications();
    EXPECT_THAT(center->deliveredNotifications(), IsEmpty());
    // ElementsAre checks order: withdrawn in delivery order, A then B.
    EXPECT_THAT(presenter->withdrawn, ElementsAre("TimerA", "TimerB"));
    EXPECT_EQ(identifiers(center->pendingRequests()), QStringList{"TimerC"});

    center->removeAllDeliveredNotifications();  // nothing left to withdraw
    EXPECT_EQ(presenter->withdrawn.size(), 2);
    // Time reaches 103, past TimerC's 100. The withdrawals did not stop it, and the presenter's
    // record still lists A and B.
    advanceBy(100);
    EXPECT_EQ(identifiers(presenter->presented), (QStringList{"TimerA", "TimerB", "TimerC"}));
}

TEST_F(ScheduledNotificationCenterTest, RemoveDeliveredByIdentifier) {
    center->addRequest(request("TimerA", 1));
    center->addRequest(request("TimerB", 1));
    advanceBy(2);
    // An unknown identifier is skipped without a withdrawal.
    center->removeDeliveredNotifications({QStringLiteral("TimerB"), QStringLiteral("Unknown")});
    EXPECT_THAT(presenter->withdrawn, ElementsAre("TimerB"));
    EXPECT_EQ(identifiers(center->deliveredNotifications()), QStringList{"TimerA"});
}

TEST_F(ScheduledNotificationCenterTest, DeliveringAgainUnderOneIdentifierKeepsOneDeliveredEntry) {
    center->addRequest(request("QuickTimer", 1, "first"));
    advanceBy(2);
    // Added after the first delivery, so it is a new request that gets presented again.
    center->addRequest(request("QuickTimer", 1, "second"));
    advanceBy(2);
    EXPECT_EQ(presenter->presented.size(), 2);
    // Two presentations, but the delivered list keeps one entry per identifier, holding the latest
    // body.
    ASSERT_EQ(center->deliveredNotifications().size(), 1);
    EXPECT_EQ(center->deliveredNotifications()[0].body, QStringLiteral("second"));
}

TEST_F(ScheduledNotificationCenterTest, NothingIsDeliveredAfterTheCenterIsGone) {
    center->addRequest(request("QuickTimer", 5));
    // Destroying the center before the request is due must cancel its delivery.
    center.reset();
    loop.advanceBy(10);
    EXPECT_THAT(presenter->presented, IsEmpty());
}

// On the program's Qt loop: a timer of a month (longer than one Qt timer can wait) still gets
// its time-up notification scheduled.
TEST(ScheduledNotificationCenterOnQt, ATimeUpNotificationAMonthAheadStaysScheduled) {
    // Static, because QCoreApplication keeps references to argc and argv, which must outlive it.
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;
    // Creates an application only if none exists yet; the optional destroys it when the test ends.
    if (!QCoreApplication::instance()) app.emplace(argc, argv);
    // Static, because the captureless lambda becomes a plain function pointer and can only reach
    // static storage.
    static QStringList warnings;
    warnings.clear();
    // Collects Qt messages during scheduling; the previous handler is restored before checking.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) { warnings << message; });

    QtRunLoop loop;
    auto presenter = std::make_shared<RecordingNotificationPresenter>();
    ScheduledNotificationCenter center(loop, presenter);
    // 30 days plus 2 s is 2,592,002 s, or 2,592,002,000 ms. That is more than the largest int
    // millisecond count, 2,147,483,647.
    center.addRequest(request("QuickTimer", 30.0 * 86400 + 2));
    // Lets queued events run, so any warning from arming a timer would be caught here.
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    // Exactly one delayed task is waiting, and nothing has been presented.
    EXPECT_EQ(loop.pendingDelayedTaskCount(), 1);
    EXPECT_EQ(center.pendingRequests().size(), 1);
    EXPECT_THAT(presenter->presented, IsEmpty());
}

}  // namespace
