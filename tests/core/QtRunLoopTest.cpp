#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "core/QtRunLoop.h"

using namespace tarnwick;

namespace {

constexpr qint64 kDayMilliseconds = 86400LL * 1000;

// The intervals a chain of timers takes for a wait of `milliseconds`, each timer firing on time.
QList<int> chainedIntervals(qint64 milliseconds, int longest = kLongestTimerMilliseconds) {
    QList<int> intervals;
    for (int next; (next = nextWaitMilliseconds(milliseconds, longest)) > 0; milliseconds -= next) intervals << next;
    return intervals;
}

TEST(QtRunLoopWaits, AWaitIsSplitIntoIntervalsOneTimerCanTake) {
    constexpr int kLongest = std::numeric_limits<int>::max();
    struct Row {
        qint64 milliseconds;
        QList<int> intervals;
    };
    const Row rows[] = {
        {-5, {}},
        {0, {}},
        {1500, {1500}},
        {kLongest, {kLongest}},
        {qint64(kLongest) + 1, {kLongest, 1}},
        // About 24.86 days is the most one timer takes: 25 and 30 days are chained.
        {25 * kDayMilliseconds, {kLongest, int(25 * kDayMilliseconds - kLongest)}},
        {30 * kDayMilliseconds, {kLongest, int(30 * kDayMilliseconds - kLongest)}},
        {100 * kDayMilliseconds, {kLongest, kLongest, kLongest, kLongest, int(100 * kDayMilliseconds - 4LL * kLongest)}},
    };
    for (const Row& row : rows) EXPECT_EQ(chainedIntervals(row.milliseconds), row.intervals) << row.milliseconds << " ms";
}

// A real Qt event loop on this thread.
struct QtRunLoopTest : ::testing::Test {
    QtRunLoopTest() {
        static int argc = 1;
        static char name[] = "core_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app.emplace(argc, argv);
        previousHandler = qInstallMessageHandler(&QtRunLoopTest::recordMessage);
        messages().clear();
    }
    ~QtRunLoopTest() override { qInstallMessageHandler(previousHandler); }

    static QStringList& messages() {
        static QStringList list;
        return list;
    }
    static void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) { messages() << message; }

    std::optional<QCoreApplication> app;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(QtRunLoopTest, AThirtyDayWaitIsScheduledAndStaysPending) {
    QtRunLoop loop;
    bool ran = false;
    loop.postAfter(30.0 * 86400, [&] { ran = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    EXPECT_EQ(loop.pendingDelayedTaskCount(), 1);
    EXPECT_FALSE(ran);
}

TEST_F(QtRunLoopTest, AChainedWaitRunsOnceWhenItsDeadlineHasPassed) {
    // Timers of at most 10 ms carry a 45 ms wait.
    QtRunLoop loop(10);
    const QDeadlineTimer due(45, Qt::PreciseTimer);
    QEventLoop events;
    int runs = 0;
    bool dueWhenRun = false;
    loop.postAfter(0.045, [&] {
        ++runs;
        dueWhenRun = due.hasExpired();
        events.quit();
    });
    QTimer::singleShot(10000, &events, &QEventLoop::quit);  // a bound, not a measurement
    events.exec();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(dueWhenRun) << "never before its deadline";
    EXPECT_EQ(loop.pendingDelayedTaskCount(), 0);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

// A task may end the loop it runs on (the program's teardown runs as such a task); its timer
// and context then go after it, through the event loop. A loop ended outside its tasks takes
// its waiting timers with it at once (under LeakSanitizer, the thirty-day wait above).
TEST_F(QtRunLoopTest, ALoopEndedByOneOfItsOwnTasksGoesOnceThatTaskHasReturned) {
    struct Row {
        const char* name;
        std::function<void(QtRunLoop&, std::function<void()>)> schedule;
    };
    const Row rows[] = {
        {"post", [](QtRunLoop& loop, std::function<void()> task) { loop.post(std::move(task)); }},
        {"postAfter", [](QtRunLoop& loop, std::function<void()> task) { loop.postAfter(0.001, std::move(task)); }},
        {"repeating",
         [](QtRunLoop& loop, std::function<void()> task) {
             static std::shared_ptr<RepeatingTimer> timer;
             timer = loop.scheduleRepeating(0.001, [task = std::move(task)] {
                 timer.reset();
                 task();
             });
         }},
    };
    for (const Row& row : rows) {
        auto loop = std::make_unique<QtRunLoop>();
        QEventLoop events;
        bool ended = false;
        row.schedule(*loop, [&] {
            loop.reset();
            ended = true;
            events.quit();
        });
        QTimer::singleShot(10000, &events, &QEventLoop::quit);  // a bound, not a measurement
        events.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(ended) << row.name;
    }
}

}  // namespace
