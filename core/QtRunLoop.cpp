#include "QtRunLoop.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace tarnwick {

namespace {

class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer(QObject* context, double intervalSeconds, std::function<void()> tick)
        : timer_(new QTimer(context)) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(int(intervalSeconds * 1000.0 + 0.5));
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

}  // namespace

QtRunLoop::QtRunLoop() : context_(new QObject) {}

QtRunLoop::~QtRunLoop() { context_->deleteLater(); }

void QtRunLoop::post(std::function<void()> task) {
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

void QtRunLoop::postAfter(double seconds, std::function<void()> task) {
    // QTimer::singleShot must be called on the context's thread; hop there first.
    int ms = seconds <= 0 ? 0 : int(seconds * 1000.0 + 0.5);
    QObject* context = context_;
    QMetaObject::invokeMethod(
        context_,
        [context, ms, task = std::move(task)]() mutable {
            QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(task));
        },
        Qt::QueuedConnection);
}

std::shared_ptr<RepeatingTimer> QtRunLoop::scheduleRepeating(double intervalSeconds,
                                                             std::function<void()> tick) {
    return std::make_shared<QtRepeatingTimer>(context_, intervalSeconds, std::move(tick));
}

}  // namespace tarnwick
