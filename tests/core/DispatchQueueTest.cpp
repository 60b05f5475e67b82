/*
 * Tests the two queue kinds. ThreadDispatchQueue runs posted tasks on a thread of its own, and
 * RunLoopDispatchQueue runs them on a VirtualRunLoop driven by hand. The thread tests check serial
 * execution in posting order, ordering of delayed tasks by due time, posting from many threads,
 * destruction with tasks not yet due, and a task that destroys its own queue. They wait through
 * drain() or through futures with a bounded timeout. The run-loop test advances virtual time and
 * checks which tasks ran and when.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/RunLoopDispatchQueue.h"
#include "core/ThreadDispatchQueue.h"
#include "core/VirtualRunLoop.h"

using namespace tarnwick;
using ::testing::ElementsAre;

namespace {

// Bounded wait for work on a real thread; a hang fails instead of blocking the suite.
template <class T>
T waitFor(std::future<T>& future) {
    // Ten seconds is only a bound. On timeout the failure is recorded and the test goes on instead
    // of blocking forever.
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "timed out waiting for the queue";
        // For a bool future this returns false, so a following EXPECT_TRUE also fails.
        return T();
    }
    return future.get();
}

TEST(ThreadDispatchQueueTest, RunsPostedTasksSeriallyInPostingOrderOnItsOwnThread) {
    ThreadDispatchQueue queue(QString::fromLatin1(kVoiceQueueLabel));
    EXPECT_EQ(queue.label(), QStringLiteral("me.ovrin.Talvano.VoiceQueue"));
    // The test's own thread is not the queue's thread.
    EXPECT_FALSE(queue.isCurrent());

    std::vector<int> order;
    std::atomic<bool> allOnQueue{true};
    // The 500 tasks write to order without a lock. That holds together only if they run one at a
    // time and drain() returns after them.
    for (int i = 0; i < 500; ++i)
        queue.post([&, i] {
            if (!queue.isCurrent()) allOnQueue = false;
            order.push_back(i);
        });
    // The size check below relies on drain() returning only once every task posted before it has
    // run.
    queue.drain();

    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(order[size_t(i)], i);
    EXPECT_TRUE(allOnQueue);
}

// Due times are 0, 0.05 and 0.50 s, but the latest one is posted first.
TEST(ThreadDispatchQueueTest, PostAfterRunsByDueTimeAndNotBeforeItsDelay) {
    ThreadDispatchQueue queue(QStringLiteral("test.postAfter"));
    std::mutex mutex;
    std::vector<std::string> order;
    std::promise<void> done;
    const auto start = std::chrono::steady_clock::now();
    // Written on the queue thread before done.set_value and read after the future is ready. The
    // promise orders the write before the read.
    std::chrono::steady_clock::duration lateRanAfter{};
    auto note = [&](const char* name) {
        std::lock_guard lock(mutex);
        order.push_back(name);
    };
    // Posted in an order that differs from the due order; only a stall of the posting thread
    // of more than 0.45 s could change the due order itself.
    queue.postAfter(0.50, [&] {
        lateRanAfter = std::chrono::steady_clock::now() - start;
        note("late");
        // Completed only by the last task. By then "now" and "soon" should already be recorded.
        done.set_value();
    });
    queue.post([&] { note("now"); });
    queue.postAfter(0.05, [&] { note("soon"); });

    auto future = done.get_future();
    waitFor(future);
    std::lock_guard lock(mutex);
    EXPECT_THAT(order, ElementsAre("now", "soon", "late"));
    // The time is measured from before posting, so a task that ran earlier than its 0.50 s delay
    // fails here.
    EXPECT_GE(lateRanAfter, std::chrono::milliseconds(500));
}

// Eight threads each post 2000 tasks. A running counter detects overlap, and each thread's values
// must come out in order.
TEST(ThreadDispatchQueueTest, TasksFromManyThreadsEachRunOnceNeverConcurrently) {
    ThreadDispatchQueue queue(QString::fromLatin1(kAudioPlaybackQueueLabel));
    constexpr int kThreads = 8, kPerThread = 2000;
    std::vector<std::vector<int>> seen(kThreads);  // touched only on the queue
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                auto task = [&, t, i] {
                    // fetch_add returns the previous count, and a nonzero value means another task
                    // was still inside.
                    if (running.fetch_add(1) != 0) overlapped = true;
                    seen[size_t(t)].push_back(i);
                    running.fetch_sub(1);
                };
                // i = 0, 3, 6 and so on take postAfter with zero delay. The order check below
                // requires these not to overtake, or fall behind, plain posts from the same
                // thread.
                if (i % 3 == 0)
                    queue.postAfter(0.0, task);
                else
                    queue.post(task);
            }
        });
    }
    // Joining first means every task is posted before drain is called.
    for (auto& poster : posters) poster.join();
    queue.drain();

    EXPECT_FALSE(overlapped);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(seen[size_t(t)].size(), size_t(kPerThread));
        // One thread's tasks keep their posting order.
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[size_t(t)][size_t(i)], i);
    }
}

// ran is a shared_ptr, so the flag outlives the queue and the task that captured it.
TEST(ThreadDispatchQueueTest, DestructionDropsTasksNotYetDue) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        ThreadDispatchQueue queue(QStringLiteral("test.destroy"));
        queue.postAfter(3600.0, [ran] { *ran = true; });
        // drain() must return while the hour-long task is still pending, or this test would hang.
        queue.drain();
    }  // must not wait an hour
    EXPECT_FALSE(*ran);
}

// A task holds the last reference to its own queue (its owner was dropped meanwhile), so the
// queue is destroyed on its own thread by that task: by a reference the task locked while it
// runs (as the speech synthesizer's tasks do), or by one its captures hold, released once it
// has run. A task posted behind it is dropped, not run.
TEST(ThreadDispatchQueueTest, TaskMayDestroyItsOwnQueue) {
    // Covers both ways the task can hold the last reference: one it locks itself, or one held in
    // its captures.
    for (const bool lockedInside : {true, false}) {
        SCOPED_TRACE(lockedInside ? "locked inside the task" : "held by the task's captures");
        auto destroyedOnItsOwnThread = std::make_shared<std::promise<bool>>();
        // The deleter records whether destruction ran on the queue's own thread, then fulfils the
        // promise.
        std::shared_ptr<ThreadDispatchQueue> queue(new ThreadDispatchQueue(QStringLiteral("test.selfDestroy")),
                                                   [destroyedOnItsOwnThread](ThreadDispatchQueue* q) {
                                                       const bool own = q->isCurrent();
                                                       delete q;
                                                       destroyedOnItsOwnThread->set_value(own);
                                                   });
        auto running = std::make_shared<std::promise<void>>();
        auto released = std::make_shared<std::promise<void>>();
        std::weak_ptr<ThreadDispatchQueue> weak = queue;
        // When lockedInside is true the task gets only the weak pointer; otherwise its captures
        // also hold a strong copy.
        std::shared_ptr<ThreadDispatchQueue> captured = lockedInside ? nullptr : queue;
        queue->post([weak, captured, running, released] {
            // self keeps the queue alive while the task runs. In the locked case it is the last
            // reference once queue.reset() below has run.
            auto self = weak.lock();
            running->set_value();
            // Blocks the queue until the test has dropped its own reference, so the task's
            // reference is certain to be the last.
            released->get_future().wait();
        });
        // Drops the local copy. In the captured case the task's copy is now the only one besides
        // queue.
        captured.reset();
        auto behindRan = std::make_shared<std::atomic<bool>>(false);
        auto behindDropped = std::make_shared<std::promise<void>>();
        // A null pointer with a deleter: the deleter fires when the last copy goes, which is when
        // the task behind is destroyed, whether it ran or not.
        std::shared_ptr<void> dropSentinel(nullptr, [behindDropped](void*) { behindDropped->set_value(); });
        queue->post([behindRan, dropSentinel] { *behindRan = true; });
        // From here only the task behind holds the sentinel.
        dropSentinel.reset();

        auto started = running->get_future();
        waitFor(started);
        // Reset only after the first task has started, so the queue cannot be destroyed before it
        // holds its reference.
        queue.reset();
        // Letting the task return drops its reference, which destroys the queue on its own thread.
        released->set_value();

        auto destroyed = destroyedOnItsOwnThread->get_future();
        EXPECT_TRUE(waitFor(destroyed));
        auto dropped = behindDropped->get_future();
        waitFor(dropped);
        EXPECT_FALSE(*behindRan);
    }
}

// Tasks run only when the loop is advanced, and times are virtual seconds.
TEST(RunLoopDispatchQueueTest, RunsOnTheVirtualLoopInOrderAndOnVirtualTime) {
    VirtualRunLoop loop;
    RunLoopDispatchQueue queue(QString::fromLatin1(kVoiceQueueLabel), loop);
    EXPECT_EQ(queue.label(), QStringLiteral("me.ovrin.Talvano.VoiceQueue"));

    std::vector<std::string> order;
    std::vector<double> times;
    bool currentInside = false;
    auto note = [&](std::string name) {
        return [&, name] {
            order.push_back(name);
            times.push_back(loop.now());
        };
    };
    queue.postAfter(2.0, note("after 2"));
    queue.post(note("now"));
    queue.postAfter(1.0, note("after 1"));
    // A task posted from inside a task at virtual time 0 with a 0.5 delay is due at 0.5.
    queue.post([&] {
        currentInside = queue.isCurrent();
        queue.postAfter(0.5, note("after 0.5 from a task"));
    });

    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(order.empty());  // nothing runs until the loop does
    // Advancing by 1.0 runs "after 1", which is due at exactly 1.0, so the boundary is inclusive.
    // "after 2" waits.
    loop.advanceBy(1.0);
    EXPECT_THAT(order, ElementsAre("now", "after 0.5 from a task", "after 1"));
    loop.advanceBy(5.0);
    EXPECT_THAT(order, ElementsAre("now", "after 0.5 from a task", "after 1", "after 2"));
    // Each task sees its own due time as now, not the end of the advance.
    EXPECT_THAT(times, ElementsAre(0.0, 0.5, 1.0, 2.0));
    EXPECT_TRUE(currentInside);
    EXPECT_FALSE(queue.isCurrent());
}

}  // namespace
