#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "DispatchQueue.h"

namespace tarnwick {

// A serial queue with its own named worker thread. Destruction finishes the task that is
// running, drops the tasks not yet started and joins the thread.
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

private:
    using Clock = std::chrono::steady_clock;
    struct Key {
        Clock::time_point due;
        std::uint64_t sequence;
        bool operator<(const Key& o) const {
            return due < o.due || (due == o.due && sequence < o.sequence);
        }
    };
    void enqueue(Clock::time_point due, std::function<void()> task);
    void run();

    const QString label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<Key, std::function<void()>> tasks_;
    std::uint64_t nextSequence_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarnwick
