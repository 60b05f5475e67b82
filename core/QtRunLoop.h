#pragma once

#include <QObject>
#include <QtGlobal>
#include <limits>

#include "core/RunLoop.h"

namespace tarnwick {

class QtRunLoopContext;

// The longest interval one Qt timer takes: a signed 32-bit count of milliseconds, a little
// under 25 days. Longer waits are chained from waits of at most this length.
inline constexpr int kLongestTimerMilliseconds = std::numeric_limits<int>::max();

// The next wait of a chain that must end `remainingMilliseconds` from now: all of it when one
// timer of at most `longestMilliseconds` can take it, else that longest wait; 0 when nothing
// remains.
int nextWaitMilliseconds(qint64 remainingMilliseconds, int longestMilliseconds = kLongestTimerMilliseconds);

// RunLoop over the Qt event loop of the thread that creates it (the main thread in the
// program). Timers are Qt::PreciseTimer. A postAfter() wait of any length is kept: one
// longer than a Qt timer can take is chained against its deadline, so it neither fails nor
// drifts.
class QtRunLoop final : public RunLoop {
public:
    // `longestTimerMilliseconds` is the longest single Qt timer used; tests make it short.
    explicit QtRunLoop(int longestTimerMilliseconds = kLongestTimerMilliseconds);
    ~QtRunLoop() override;

    void post(std::function<void()> task) override;
    void postAfter(double seconds, std::function<void()> task) override;
    std::shared_ptr<RepeatingTimer> scheduleRepeating(double intervalSeconds,
                                                      std::function<void()> tick) override;

    // postAfter() tasks waiting for their time. Thread: the loop's.
    int pendingDelayedTaskCount() const;

private:
    QtRunLoopContext* context_;
    const int longestTimerMilliseconds_;
};

}  // namespace tarnwick
