#include "core/ThreadDispatchQueue.h"

#include <pthread.h>

#include <future>

namespace tarnwick {

ThreadDispatchQueue::ThreadDispatchQueue(QString label) : label_(std::move(label)) {
    thread_ = std::thread(&ThreadDispatchQueue::run, state_);
    // Linux limits thread names to 15 characters; keep the label's tail, the telling part.
    QByteArray name = label_.toUtf8().right(15);
    pthread_setname_np(thread_.native_handle(), name.constData());
}

ThreadDispatchQueue::~ThreadDispatchQueue() { shutDown(); }

void ThreadDispatchQueue::shutDown() {
    std::lock_guard shutDownLock(shutDownMutex_);
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (!thread_.joinable()) return;
    // Destroyed by one of its own tasks: the thread cannot join itself. It keeps the state
    // alive and stops after that task.
    if (isCurrent())
        thread_.detach();
    else
        thread_.join();
}

void ThreadDispatchQueue::enqueue(Clock::time_point due, std::function<void()> task) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->tasks.emplace(Key{due, state_->nextSequence++}, std::move(task));
    }
    state_->wake.notify_all();
}

void ThreadDispatchQueue::post(std::function<void()> task) { enqueue(Clock::now(), std::move(task)); }

void ThreadDispatchQueue::postAfter(double seconds, std::function<void()> task) {
    auto delay = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(0.0, seconds)));
    enqueue(Clock::now() + delay, std::move(task));
}

bool ThreadDispatchQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void ThreadDispatchQueue::drain() {
    std::promise<void> done;
    auto future = done.get_future();
    post([&done] { done.set_value(); });
    future.wait();
}

void ThreadDispatchQueue::run(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    while (!state->stopping) {
        if (state->tasks.empty()) {
            state->wake.wait(lock);
            continue;
        }
        auto first = state->tasks.begin();
        if (first->first.due > Clock::now()) {
            state->wake.wait_until(lock, first->first.due);
            continue;
        }
        auto task = std::move(first->second);
        state->tasks.erase(first);
        lock.unlock();
        task();
        // The task's captures go now, outside the lock: dropping one may post here.
        task = nullptr;
        lock.lock();
    }
    // Dropped tasks are destroyed outside the lock for the same reason.
    auto dropped = std::move(state->tasks);
    state->tasks.clear();
    lock.unlock();
}

}  // namespace tarnwick
