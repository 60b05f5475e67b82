#pragma once

#include <QObject>

#include "RunLoop.h"

namespace tarnwick {

// RunLoop over the Qt event loop of the thread that creates it (the main thread in the
// program). Timers are Qt::PreciseTimer.
class QtRunLoop final : public RunLoop {
public:
    QtRunLoop();
    ~QtRunLoop() override;

    void post(std::function<void()> task) override;
    void postAfter(double seconds, std::function<void()> task) override;
    std::shared_ptr<RepeatingTimer> scheduleRepeating(double intervalSeconds,
                                                      std::function<void()> tick) override;

private:
    QObject* context_;
};

}  // namespace tarnwick
