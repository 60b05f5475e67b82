#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/Clock.h"
#include "core/RunLoop.h"

namespace tarnwick {

// A run loop on virtual time for tests: it jumps from task to task instead of waiting, so an
// hour of ticking runs in milliseconds, and it is also the Clock of what runs on it. Tasks run
// in due-time order, ties in posting order. Repeating timers keep their nominal schedule
// (start + k × interval); a firing delay function can deliver each firing late, and a late
// firing coalesces every nominal firing it overran, as a busy or suspended main thread would.
// Thread: post() and postAfter() may be called from any thread; running belongs to one thread.
class VirtualRunLoop final : public RunLoop, public Clock {
public:
    explicit VirtualRunLoop(double startTime = 0.0);
    ~VirtualRunLoop() override;

    // Clock
    double now() const override;

    // RunLoop
    void post(std::function<void()> task) override;
    void postAfter(double seconds, std::function<void()> task) override;
    std::shared_ptr<RepeatingTimer> scheduleRepeating(double intervalSeconds,
                                                      std::function<void()> tick) override;

    // Runs every task due up to now + seconds, then sets the time to now + seconds.
    void advanceBy(double seconds);
    // Runs every task due up to `time`, then sets the time to `time` (if later than now).
    void runUntil(double time);
    // Runs the tasks that are due now (those posted with no delay, among others).
    void runDueTasks() { runUntil(now()); }
    // Runs until no task is left or `maxTasks` have run; returns how many ran.
    int runUntilIdle(int maxTasks = 1000000);
    // Moves time without running anything, as a suspended process experiences it.
    void jumpTimeBy(double seconds);

    // Seconds each repeating-timer firing is delivered after its nominal time (>= 0).
    void setFiringDelay(std::function<double()> delayForNextFiring);

    bool hasPendingTasks() const;
    int pendingTaskCount() const;

private:
    struct Task {
        std::function<void()> run;
    };
    struct Key {
        double due;
        std::uint64_t sequence;
        bool operator<(const Key& other) const {
            return due < other.due || (due == other.due && sequence < other.sequence);
        }
    };
    class VirtualTimer;

    void enqueue(double due, std::function<void()> task);
    void scheduleFiring(const std::shared_ptr<VirtualTimer>& timer, double nominal);
    bool runNextTaskDueBy(double time);

    mutable std::recursive_mutex mutex_;
    double now_;
    std::uint64_t nextSequence_ = 0;
    std::map<Key, Task> tasks_;
    std::function<double()> firingDelay_;
};

}  // namespace tarnwick
