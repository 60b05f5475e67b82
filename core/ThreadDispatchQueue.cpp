#include "ThreadDispatchQueue.h"

#include <pthread.h>

#include <future>

namespace tarnwick {

ThreadDispatchQueue::ThreadDispatchQueue(QString label) : label_(std::move(label)) {
    thread_ = std::thread([this] { run(); });
    // Linux limits thread names to 15 characters; keep the label's tail, the telling part.
    QByteArray name = label_.toUtf8().right(15);
    pthread_setname_np(thread_.native_handle(), name.constData());
}

ThreadDispatchQueue::~ThreadDispatchQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        if (isCurrent())
            thread_.detach();
        else
            thread_.join();
    }
}

void ThreadDispatchQueue::enqueue(Clock::time_point due, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks_.emplace(Key{due, nextSequence_++}, std::move(task));
    }
    wake_.notify_all();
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

void ThreadDispatchQueue::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (tasks_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto first = tasks_.begin();
        if (first->first.due > Clock::now()) {
            wake_.wait_until(lock, first->first.due);
            continue;
        }
        auto task = std::move(first->second);
        tasks_.erase(first);
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace tarnwick
