#include "core/QtRunLoop.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace tarnwick {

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
    QtRepeatingTimer(QObject* context, double intervalSeconds, int longestMilliseconds, std::function<void()> tick)
        : timer_(new QTimer(context)) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(
            std::max(nextWaitMilliseconds(millisecondsForSeconds(intervalSeconds), longestMilliseconds), 1));
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(tick));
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
void runAtDeadline(QObject* context, QDeadlineTimer deadline, int longestMilliseconds, std::function<void()> task) {
    auto* timer = new QTimer(context);
    timer->setObjectName(QString::fromLatin1(kDelayedTaskTimerName));
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, longestMilliseconds, task = std::move(task)] {
        const int next = nextWaitMilliseconds(deadline.remainingTime(), longestMilliseconds);
        if (next > 0) {
            timer->start(next);
            return;
        }
        timer->deleteLater();
        task();
    });
    timer->start(nextWaitMilliseconds(deadline.remainingTime(), longestMilliseconds));
}

}  // namespace

int nextWaitMilliseconds(qint64 remainingMilliseconds, int longestMilliseconds) {
    if (remainingMilliseconds <= 0) return 0;
    return int(std::min<qint64>(remainingMilliseconds, std::max(longestMilliseconds, 1)));
}

QtRunLoop::QtRunLoop(int longestTimerMilliseconds)
    : context_(new QObject), longestTimerMilliseconds_(longestTimerMilliseconds) {}

QtRunLoop::~QtRunLoop() { context_->deleteLater(); }

void QtRunLoop::post(std::function<void()> task) {
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

void QtRunLoop::postAfter(double seconds, std::function<void()> task) {
    // The deadline is taken now, on the calling thread; the timer must be made on the
    // context's thread, so hop there first.
    const QDeadlineTimer deadline(millisecondsForSeconds(seconds), Qt::PreciseTimer);
    QObject* context = context_;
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
