#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/DispatchQueue.h"

namespace tarnwick {

// A serial queue with its own named worker thread. Destruction finishes the task that is
// running, drops the tasks not yet started and joins the thread. A task may destroy its own
// queue (by dropping the last reference to an owner of it): the thread is then detached and
// ends once that task has returned, touching nothing of the destroyed object.
class ThreadDispatchQueue final : public DispatchQueue {
public:
    explicit ThreadDispatchQueue(QString label);
    ~ThreadDispatchQueue() override;

    QString label() const override { return label_; }
    void post(std::function<void()> task) override;
    void postAfter(double seconds, std::function<void()> task) override;
    bool isCurrent() const override;

    // Blocks until every task posted before this call (and due now) has run.
    void drain();
    // Finishes the running task, drops the others and ends the thread now, while other owners
    // may still hold the queue; later posts are dropped. The process's teardown calls it, so
    // that no worker thread runs on into the exit of the process. Called from one of its own
    // tasks, the thread ends once that task has returned. Thread: any.
    void shutDown();

private:
    using Clock = std::chrono::steady_clock;
    struct Key {
        Clock::time_point due;
        std::uint64_t sequence;
        bool operator<(const Key& o) const {
            return due < o.due || (due == o.due && sequence < o.sequence);
        }
    };
    // What the worker thread uses. The queue and its thread share it, so that it outlives a
    // queue destroyed by one of its own tasks.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::map<Key, std::function<void()>> tasks;  // under mutex
        std::uint64_t nextSequence = 0;              // under mutex
        bool stopping = false;                       // under mutex
    };
    void enqueue(Clock::time_point due, std::function<void()> task);
    // The worker thread's loop; it holds `state` until it returns.
    static void run(std::shared_ptr<State> state);

    const QString label_;
    const std::shared_ptr<State> state_ = std::make_shared<State>();
    std::mutex shutDownMutex_;  // one shutDown() at a time joins or detaches thread_
    std::thread thread_;
};

}  // namespace tarnwick
