#pragma once

#include <atomic>

#include "core/DispatchQueue.h"
#include "core/RunLoop.h"

namespace tarnwick {

// A serial queue whose tasks run on a RunLoop: the main queue in the program, and in tests
// a labelled queue on the virtual-time loop, so that queue work follows virtual time too.
// Ordering is the run loop's, which satisfies the serial-queue guarantee.
class RunLoopDispatchQueue final : public DispatchQueue {
public:
    RunLoopDispatchQueue(QString label, RunLoop& loop) : label_(std::move(label)), loop_(loop) {}

    QString label() const override { return label_; }
    void post(std::function<void()> task) override { loop_.post(wrap(std::move(task))); }
    void postAfter(double seconds, std::function<void()> task) override {
        loop_.postAfter(seconds, wrap(std::move(task)));
    }
    bool isCurrent() const override { return depth_ > 0; }

private:
    std::function<void()> wrap(std::function<void()> task) {
        return [this, task = std::move(task)] {
            ++depth_;
            task();
            --depth_;
        };
    }

    const QString label_;
    RunLoop& loop_;
    std::atomic<int> depth_{0};
};

}  // namespace tarnwick
