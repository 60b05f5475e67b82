#include "core/QtRunLoop.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace tarnwick {

// The object the loop's tasks and timers live on. Thread: the loop's.
class QtRunLoopContext final : public QObject {
public:
    // Runs one task of the loop, counted in `running` while it runs.
    void run(const std::function<void()>& task) {
        ++running;
        task();
        --running;
    }
    int running = 0;
};

namespace {

// Marks the single-shot timers that carry postAfter() tasks among the context's children.
const char kDelayedTaskTimerName[] = "tarnwick-delayed-task";

qint64 millisecondsForSeconds(double seconds) {
    if (!(seconds > 0)) return 0;
    // About 127 years, longer than any wait of 32-bit seconds; a deadline's nanoseconds stay
    // within 64 bits.
    constexpr double kFarFuture = 4.0e12;
    return qint64(std::min(std::round(seconds * 1000.0), kFarFuture));
}

class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer(QtRunLoopContext* context, double intervalSeconds, int longestMilliseconds,
                     std::function<void()> tick)
        : timer_(new QTimer(context)) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(
            std::max(nextWaitMilliseconds(millisecondsForSeconds(intervalSeconds), longestMilliseconds), 1));
        QObject::connect(timer_, &QTimer::timeout, timer_,
                         [context, tick = std::move(tick)] { context->run(tick); });
        timer_->start();
    }
    ~QtRepeatingTimer() override { invalidate(); }

    void invalidate() override {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }
    bool isValid() const override { return !timer_.isNull(); }

private:
    QPointer<QTimer> timer_;
};

// Runs `task` once `deadline` has expired, waiting in steps of at most `longestMilliseconds`.
// Thread: the context's.
void runAtDeadline(QtRunLoopContext* context, QDeadlineTimer deadline, int longestMilliseconds,
                   std::function<void()> task) {
    auto* timer = new QTimer(context);
    timer->setObjectName(QString::fromLatin1(kDelayedTaskTimerName));
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [context, timer, deadline, longestMilliseconds, task = std::move(task)] {
                         const int next = nextWaitMilliseconds(deadline.remainingTime(), longestMilliseconds);
                         if (next > 0) {
                             timer->start(next);
                             return;
                         }
                         timer->deleteLater();
                         context->run(task);
                     });
    timer->start(nextWaitMilliseconds(deadline.remainingTime(), longestMilliseconds));
}

}  // namespace

int nextWaitMilliseconds(qint64 remainingMilliseconds, int longestMilliseconds) {
    if (remainingMilliseconds <= 0) return 0;
    return int(std::min<qint64>(remainingMilliseconds, std::max(longestMilliseconds, 1)));
}

QtRunLoop::QtRunLoop(int longestTimerMilliseconds)
    : context_(new QtRunLoopContext), longestTimerMilliseconds_(longestTimerMilliseconds) {}

QtRunLoop::~QtRunLoop() {
    // The context, its timers and the tasks they hold go now: a deferred delete would never
    // come once the event loop has ended (the program's teardown). Only from inside one of its
    // own tasks, or from another thread, is it left to the event loop.
    if (context_->running > 0 || context_->thread() != QThread::currentThread())
        context_->deleteLater();
    else
        delete context_;
}

void QtRunLoop::post(std::function<void()> task) {
    QtRunLoopContext* context = context_;
    QMetaObject::invokeMethod(
        context_, [context, task = std::move(task)] { context->run(task); }, Qt::QueuedConnection);
}

void QtRunLoop::postAfter(double seconds, std::function<void()> task) {
    // The deadline is taken now, on the calling thread; the timer must be made on the
    // context's thread, so hop there first.
    const QDeadlineTimer deadline(millisecondsForSeconds(seconds), Qt::PreciseTimer);
    QtRunLoopContext* context = context_;
    const int longest = longestTimerMilliseconds_;
    QMetaObject::invokeMethod(
        context_,
        [context, deadline, longest, task = std::move(task)]() mutable {
            runAtDeadline(context, deadline, longest, std::move(task));
        },
        Qt::QueuedConnection);
}

std::shared_ptr<RepeatingTimer> QtRunLoop::scheduleRepeating(double intervalSeconds,
                                                             std::function<void()> tick) {
    return std::make_shared<QtRepeatingTimer>(context_, intervalSeconds, longestTimerMilliseconds_, std::move(tick));
}

int QtRunLoop::pendingDelayedTaskCount() const {
    int count = 0;
    for (const QTimer* timer :
         context_->findChildren<QTimer*>(QString::fromLatin1(kDelayedTaskTimerName), Qt::FindDirectChildrenOnly))
        if (timer->isActive()) ++count;
    return count;
}

}  // namespace tarnwick
