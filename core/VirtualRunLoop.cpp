#include "core/VirtualRunLoop.h"

#include <cmath>

namespace tarnwick {

class VirtualRunLoop::VirtualTimer final : public RepeatingTimer,
                                           public std::enable_shared_from_this<VirtualTimer> {
public:
    VirtualTimer(double interval, std::function<void()> tick)
        : interval(interval), tick(std::move(tick)) {}
    void invalidate() override { valid = false; }
    bool isValid() const override { return valid; }

    const double interval;
    std::function<void()> tick;
    bool valid = true;
};

VirtualRunLoop::VirtualRunLoop(double startTime) : now_(startTime) {}

VirtualRunLoop::~VirtualRunLoop() = default;

double VirtualRunLoop::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualRunLoop::enqueue(double due, std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.emplace(Key{due, nextSequence_++}, Task{std::move(task)});
}

void VirtualRunLoop::post(std::function<void()> task) { enqueue(now(), std::move(task)); }

void VirtualRunLoop::postAfter(double seconds, std::function<void()> task) {
    enqueue(now() + std::max(0.0, seconds), std::move(task));
}

std::shared_ptr<RepeatingTimer> VirtualRunLoop::scheduleRepeating(double intervalSeconds,
                                                                  std::function<void()> tick) {
    auto timer = std::make_shared<VirtualTimer>(intervalSeconds, std::move(tick));
    scheduleFiring(timer, now() + intervalSeconds);
    return timer;
}

void VirtualRunLoop::scheduleFiring(const std::shared_ptr<VirtualTimer>& timer, double nominal) {
    double delay = 0.0;
    {
        std::lock_guard lock(mutex_);
        if (firingDelay_) delay = std::max(0.0, firingDelay_());
    }
    std::weak_ptr<VirtualTimer> weakTimer = timer;
    double actual = nominal + delay;
    enqueue(actual, [this, weakTimer, nominal] {
        auto timer = weakTimer.lock();
        if (!timer || !timer->valid) return;
        // Coalesce: the next nominal firing is the first one after this delivery, which is
        // later than planned when time jumped past it (jumpTimeBy).
        const double delivered = now();
        double next = nominal + timer->interval;
        if (next <= delivered) next += std::floor((delivered - next) / timer->interval + 1.0) * timer->interval;
        scheduleFiring(timer, next);
        timer->tick();
    });
}

bool VirtualRunLoop::runNextTaskDueBy(double time) {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty() || tasks_.begin()->first.due > time) return false;
        auto it = tasks_.begin();
        if (it->first.due > now_) now_ = it->first.due;
        task = std::move(it->second);
        tasks_.erase(it);
    }
    task.run();
    return true;
}

void VirtualRunLoop::runUntil(double time) {
    while (runNextTaskDueBy(time)) {
    }
    std::lock_guard lock(mutex_);
    if (time > now_) now_ = time;
}

void VirtualRunLoop::advanceBy(double seconds) { runUntil(now() + seconds); }

int VirtualRunLoop::runUntilIdle(int maxTasks) {
    int count = 0;
    while (count < maxTasks && runNextTaskDueBy(INFINITY)) ++count;
    return count;
}

void VirtualRunLoop::jumpTimeBy(double seconds) {
    std::lock_guard lock(mutex_);
    now_ += seconds;
}

void VirtualRunLoop::setFiringDelay(std::function<double()> delayForNextFiring) {
    std::lock_guard lock(mutex_);
    firingDelay_ = std::move(delayForNextFiring);
}

bool VirtualRunLoop::hasPendingTasks() const {
    std::lock_guard lock(mutex_);
    return !tasks_.empty();
}

int VirtualRunLoop::pendingTaskCount() const {
    std::lock_guard lock(mutex_);
    return int(tasks_.size());
}

}  // namespace tarnwick
