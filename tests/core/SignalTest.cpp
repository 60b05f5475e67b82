/*
 * Tests the reactive Signal types: Subject and BehaviorSubject as sources, the operators map,
 * filter, distinctUntilChanged, combineLatest, merge and just, disposal of subscriptions,
 * deliverOn to run-loop and worker queues, and a threaded race between sending and subscribing.
 * Recorder collects the values an observer receives. Subscriptions are held in named locals
 * because the disposal test shows that destroying a Subscription disposes it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/RunLoopDispatchQueue.h"
#include "core/Signal.h"
#include "core/ThreadDispatchQueue.h"
#include "core/VirtualRunLoop.h"

using namespace tarnwick;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

namespace {

// Collects the values an observer received.
template <class T>
struct Recorder {
    // Declared before the subscriptions in each test, so it is destroyed after them; the observer
    // keeps a raw this.
    std::vector<T> values;
    typename Signal<T>::Observer observer() {
        return [this](const T& value) { values.push_back(value); };
    }
};

TEST(SignalTest, MapAndFilterTransformEachValue) {
    Subject<int> source;
    Recorder<QString> texts;
    Recorder<int> evens;
    auto s1 = source.signal()
                  .map([](int v) { return QString::number(v * 10); })
                  .subscribe(texts.observer());
    // Both chains subscribe to the same source, and each sent value reaches both.
    auto s2 = source.signal().filter([](int v) { return v % 2 == 0; }).subscribe(evens.observer());

    for (int v : {1, 2, 3, 4}) source.send(v);

    EXPECT_THAT(texts.values, ElementsAre("10", "20", "30", "40"));
    EXPECT_THAT(evens.values, ElementsAre(2, 4));
}

// Repeat tracking is kept per subscriber, so a late subscriber's first value is never dropped as a
// repeat.
TEST(SignalTest, DistinctUntilChangedDropsRepeatsPerSubscriber) {
    Subject<int> source;
    auto distinct = source.signal().distinctUntilChanged();
    Recorder<int> early, late;
    auto s1 = distinct.subscribe(early.observer());
    source.send(1);
    source.send(1);
    auto s2 = distinct.subscribe(late.observer());
    // Trace for early: 1, then two dropped 1s, then 2, a dropped 2 and 1, giving 1, 2, 1.
    source.send(1);  // a repeat for the first subscriber, the first value for the second
    source.send(2);
    source.send(2);
    source.send(1);

    EXPECT_THAT(early.values, ElementsAre(1, 2, 1));
    EXPECT_THAT(late.values, ElementsAre(1, 2, 1));
}

// Nothing is sent until every source has a value; after that, each change sends a new pair.
TEST(SignalTest, CombineLatestOfTwoWaitsForBothThenSendsEveryChange) {
    Subject<int> numbers;
    BehaviorSubject<QString> name(QStringLiteral("a"));
    Recorder<std::pair<int, QString>> combined;
    auto s = combineLatest(numbers.signal(), name.signal()).subscribe(combined.observer());

    // The BehaviorSubject gave "a" on subscription, but numbers has sent nothing yet.
    EXPECT_THAT(combined.values, IsEmpty());  // only the name has a value so far
    numbers.send(1);
    name.send(QStringLiteral("b"));
    numbers.send(2);

    EXPECT_THAT(combined.values, ElementsAre(Pair(1, "a"), Pair(1, "b"), Pair(2, "b")));
}

// The output keeps the order of the source list, not arrival order. The first output appears only
// once b arrives: [10, 20, 30].
TEST(SignalTest, CombineLatestOfManyKeepsSourceOrder) {
    Subject<int> a, b, c;
    Recorder<std::vector<int>> combined;
    auto s =
        combineLatest<int>({a.signal(), b.signal(), c.signal()}).subscribe(combined.observer());

    c.send(30);
    a.send(10);
    EXPECT_THAT(combined.values, IsEmpty());
    b.send(20);
    a.send(11);
    c.send(31);

    EXPECT_THAT(combined.values, ElementsAre(ElementsAre(10, 20, 30), ElementsAre(11, 20, 30),
                                             ElementsAre(11, 20, 31)));
}

TEST(SignalTest, MergeInterleavesSourcesAndDisposesAllOfThem) {
    Subject<int> a, b;
    Recorder<int> merged;
    // just(0) sends at subscription, which is why 0 comes first.
    auto s = Signal<int>::merge({a.signal(), b.signal(), Signal<int>::just(0)})
                 .subscribe(merged.observer());
    a.send(1);
    b.send(2);
    a.send(3);
    EXPECT_THAT(merged.values, ElementsAre(0, 1, 2, 3));

    s.dispose();
    // Disposing the merged subscription unsubscribes from every source.
    EXPECT_EQ(a.observerCount(), 0u);
    EXPECT_EQ(b.observerCount(), 0u);
    a.send(4);
    EXPECT_THAT(merged.values, ElementsAre(0, 1, 2, 3));
}

TEST(SignalTest, SubjectSendsOnlyToCurrentSubscribers) {
    Subject<int> subject;
    // A plain Subject keeps no value, so this send is lost.
    subject.send(0);  // nobody listens yet
    Recorder<int> first, second;
    auto s1 = subject.signal().subscribe(first.observer());
    subject.send(1);
    auto s2 = subject.signal().subscribe(second.observer());
    subject.send(2);

    EXPECT_THAT(first.values, ElementsAre(1, 2));
    EXPECT_THAT(second.values, ElementsAre(2));
}

TEST(SignalTest, BehaviorSubjectSendsItsCurrentValueOnSubscription) {
    BehaviorSubject<int> subject(5);
    Recorder<int> first;
    auto s1 = subject.signal().subscribe(first.observer());
    subject.send(6);
    Recorder<int> second;
    // On subscription the mapped chain gets the current value 6, delivered as 106.
    auto s2 = subject.signal().map([](int v) { return v + 100; }).subscribe([&](int v) {
        second.values.push_back(v);
    });
    subject.send(7);

    EXPECT_THAT(first.values, ElementsAre(5, 6, 7));
    EXPECT_THAT(second.values, ElementsAre(106, 107));
    EXPECT_EQ(subject.value(), 7);
}

// A value type without a default constructor, like many snapshot records.
struct Reading {
    // Being explicit with no default constructor, this type would fail to compile if
    // BehaviorSubject default-constructed its stored value.
    explicit Reading(int v) : value(v) {}
    int value;
    bool operator==(const Reading&) const = default;
};

TEST(SignalTest, BehaviorSubjectHoldsTypesWithoutDefaultConstructor) {
    BehaviorSubject<Reading> subject(Reading(1));
    std::vector<int> seen;
    auto s = subject.signal().distinctUntilChanged().subscribe(
        [&](const Reading& r) { seen.push_back(r.value); });
    // Equal to the initial value, so distinctUntilChanged drops it.
    subject.send(Reading(1));
    subject.send(Reading(2));
    EXPECT_THAT(seen, ElementsAre(1, 2));
}

// s3 ends with its block, s2 is disposed twice, and only s1 gets 2.
TEST(SignalTest, DisposalStopsDeliveryAndDestructionDisposes) {
    Subject<int> subject;
    Recorder<int> kept, disposed, destroyed;
    auto s1 = subject.signal().subscribe(kept.observer());
    auto s2 = subject.signal().map([](int v) { return v; }).subscribe(disposed.observer());
    {
        auto s3 = subject.signal().subscribe(destroyed.observer());
        subject.send(1);
    }
    s2.dispose();
    s2.dispose();  // twice is harmless
    subject.send(2);

    EXPECT_THAT(kept.values, ElementsAre(1, 2));
    EXPECT_THAT(disposed.values, ElementsAre(1));
    EXPECT_THAT(destroyed.values, ElementsAre(1));
    // Only s1 remains. The mapped chain had also registered on the subject, so disposal reaches
    // back to the source.
    EXPECT_EQ(subject.observerCount(), 1u);
}

// The first observer is subscribed first, and the expectation relies on it being called before the
// second in the same send. The second then gets not even 1.
TEST(SignalTest, ObserverDisposedByAnotherObserverDuringASendGetsNothingMore) {
    // An owner that goes away while a value is being sent (say, a screen closed by the
    // first observer) must not be called afterwards.
    Subject<int> subject;
    Recorder<int> second;
    Subscription secondSubscription;
    auto first = subject.signal().subscribe([&](int) { secondSubscription.dispose(); });
    secondSubscription = subject.signal().subscribe(second.observer());

    subject.send(1);
    subject.send(2);

    EXPECT_THAT(second.values, IsEmpty());
}

TEST(SignalTest, SubscriptionBagDisposesEverythingOnClear) {
    Subject<int> subject;
    Recorder<int> values;
    SubscriptionBag bag;
    // The same recorder is used twice, so each send records two entries.
    bag.add(subject.signal().subscribe(values.observer()));
    bag.add(subject.signal().subscribe(values.observer()));
    subject.send(1);
    bag.clear();
    subject.send(2);
    EXPECT_THAT(values.values, ElementsAre(1, 1));
}

// Subscribing after the subject is gone gives nothing, not even the BehaviorSubject's last value
// 1.
TEST(SignalTest, SignalOfADestroyedSubjectSubscribesToNothing) {
    Recorder<int> values;
    Signal<int> orphan;
    {
        BehaviorSubject<int> subject(1);
        orphan = subject.signal();
    }
    auto s = orphan.subscribe(values.observer());
    EXPECT_THAT(values.values, IsEmpty());
}

// deliverOn posts each value to the queue. A value already queued when the subscription is
// disposed is dropped when its task runs.
TEST(SignalTest, DeliverOnQueuesEveryValueAndDropsThoseQueuedAtDisposal) {
    VirtualRunLoop loop;
    RunLoopDispatchQueue main(QStringLiteral("main"), loop);
    Subject<int> subject;
    std::vector<int> values;
    bool allOnQueue = true;
    auto s = subject.signal().deliverOn(main).subscribe([&](int v) {
        allOnQueue = allOnQueue && main.isCurrent();
        values.push_back(v);
    });

    subject.send(1);
    subject.send(2);
    EXPECT_THAT(values, IsEmpty());  // not before the queue runs
    // Runs the two tasks queued at time 0.
    loop.runDueTasks();
    EXPECT_THAT(values, ElementsAre(1, 2));

    subject.send(3);
    // 3 is already queued and its delivery must be dropped, and 4 is sent after disposal.
    s.dispose();  // 3 is already queued
    subject.send(4);
    loop.runUntilIdle();
    EXPECT_THAT(values, ElementsAre(1, 2));
    EXPECT_TRUE(allOnQueue);
}

// The initial 0 arrives on subscription, so 101 values are expected, 0 to 100, in order and on the
// worker thread.
TEST(SignalTest, DeliverOnAWorkerQueueMovesValuesToItsThread) {
    ThreadDispatchQueue worker(QStringLiteral("test.deliver"));
    BehaviorSubject<int> subject(0);
    std::mutex mutex;
    std::vector<int> values;
    std::atomic<bool> allOnWorker{true};
    auto s = subject.signal().deliverOn(worker).subscribe([&](int v) {
        if (!worker.isCurrent()) allOnWorker = false;
        std::lock_guard lock(mutex);
        values.push_back(v);
    });
    for (int v = 1; v <= 100; ++v) subject.send(v);
    worker.drain();

    std::lock_guard lock(mutex);
    ASSERT_EQ(values.size(), 101u);
    for (int v = 0; v <= 100; ++v) EXPECT_EQ(values[size_t(v)], v);
    EXPECT_TRUE(allOnWorker);
}

// Each subscriber's values must go up by exactly one; a gap or a repeat counts as broken.
TEST(SignalTest, BehaviorSubjectSubscriberRacingASenderMissesAndReordersNothing) {
    // One thread sends 1, 2, 3 … while another keeps subscribing. Every subscriber must see
    // an unbroken run of values: its current value at subscription, then every later one.
    BehaviorSubject<int> subject(0);
    constexpr int kLast = 200000;
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (int v = 1; v <= kLast; ++v) subject.send(v);
        stop = true;
    });

    struct Seen {
        std::mutex mutex;
        std::vector<int> values;
    };
    std::vector<std::shared_ptr<Seen>> all;
    std::vector<Subscription> subscriptions;
    // The loop ends when the sender finishes, or after 20000 subscriptions if it is still sending.
    while (!stop && all.size() < 20000) {
        auto seen = std::make_shared<Seen>();
        all.push_back(seen);
        subscriptions.push_back(subject.signal().subscribe([seen](int v) {
            std::lock_guard lock(seen->mutex);
            seen->values.push_back(v);
        }));
        // Only the last 8 are kept. Erasing one disposes it, cutting its run short, which the gap
        // check allows.
        if (subscriptions.size() > 8) subscriptions.erase(subscriptions.begin());
    }
    sender.join();
    // Disposes the remaining subscriptions before their values are read.
    subscriptions.clear();

    int broken = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        std::lock_guard lock(all[i]->mutex);
        const auto& values = all[i]->values;
        for (size_t k = 1; k < values.size(); ++k) {
            if (values[k] != values[k - 1] + 1) {
                // Only the first three broken runs are reported, to keep the output short; the
                // count below includes all of them.
                if (++broken <= 3)
                    ADD_FAILURE() << "subscriber " << i << " saw " << values[k - 1] << " then "
                                  << values[k];
                break;
            }
        }
    }
    EXPECT_EQ(broken, 0);
}

}  // namespace
