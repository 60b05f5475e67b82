#pragma once

// Small push-stream library: sources that can be subscribed to, mapped, filtered to changes,
// combined (latest of several), merged and delivered on a queue, and subjects that are sent
// values. Signals are cold descriptions: every subscription subscribes afresh to what the
// signal is built from. Subjects are hot: they send to whoever is subscribed at that moment.
//
// Threads: an observer runs on the thread that sends the value unless the signal was built
// with deliverOn(). Subscribing, disposing and sending may happen on any thread. A subject
// never calls observers while holding its lock, except that a BehaviorSubject sends its
// current value to a new subscriber under its (recursive) lock, so that no value sent
// meanwhile is missed or overtaken. An observer whose subscription was disposed is not called
// again by a send that started earlier on the same thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/DispatchQueue.h"

namespace tarnwick {

// Ends a subscription when disposed or destroyed. Move-only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> dispose) : dispose_(std::move(dispose)) {}
    Subscription(Subscription&& other) noexcept : dispose_(std::exchange(other.dispose_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            dispose();
            dispose_ = std::exchange(other.dispose_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { dispose(); }

    void dispose() {
        if (auto d = std::exchange(dispose_, nullptr)) d();
    }

private:
    std::function<void()> dispose_;
};

// Holds subscriptions for the lifetime of an owner.
class SubscriptionBag {
public:
    void add(Subscription subscription) {
        std::lock_guard lock(mutex_);
        subscriptions_.push_back(std::move(subscription));
    }
    void clear() {
        std::vector<Subscription> old;
        {
            std::lock_guard lock(mutex_);
            old.swap(subscriptions_);
        }
    }

private:
    std::mutex mutex_;
    std::vector<Subscription> subscriptions_;
};

template <class T>
class Signal {
public:
    using Observer = std::function<void(const T&)>;
    using SubscribeFunction = std::function<Subscription(Observer)>;

    Signal() : subscribe_([](Observer) { return Subscription(); }) {}
    explicit Signal(SubscribeFunction subscribe) : subscribe_(std::move(subscribe)) {}

    Subscription subscribe(Observer observer) const { return subscribe_(std::move(observer)); }

    // A signal that sends `value` once on subscription.
    static Signal just(T value) {
        return Signal([value](Observer observer) {
            observer(value);
            return Subscription();
        });
    }

    template <class F, class R = std::decay_t<std::invoke_result_t<F, const T&>>>
    Signal<R> map(F transform) const {
        auto upstream = *this;
        return Signal<R>([upstream, transform](typename Signal<R>::Observer observer) {
            return upstream.subscribe(
                [observer, transform](const T& value) { observer(transform(value)); });
        });
    }

    template <class Predicate>
    Signal filter(Predicate keep) const {
        auto upstream = *this;
        return Signal([upstream, keep](Observer observer) {
            return upstream.subscribe([observer, keep](const T& value) {
                if (keep(value)) observer(value);
            });
        });
    }

    // Sends a value only when it differs from the previous one sent to this subscriber.
    Signal distinctUntilChanged() const {
        auto upstream = *this;
        return Signal([upstream](Observer observer) {
            struct Last {
                std::mutex mutex;
                std::optional<T> value;
            };
            auto last = std::make_shared<Last>();
            return upstream.subscribe([observer, last](const T& value) {
                {
                    std::lock_guard lock(last->mutex);
                    if (last->value && *last->value == value) return;
                    last->value = value;
                }
                observer(value);
            });
        });
    }

    // Delivers every value on `queue` (which must outlive the subscription). Values sent
    // after disposal are dropped even if already queued.
    Signal deliverOn(DispatchQueue& queue) const {
        auto upstream = *this;
        DispatchQueue* target = &queue;
        return Signal([upstream, target](Observer observer) {
            auto alive = std::make_shared<std::atomic<bool>>(true);
            auto inner = std::make_shared<Subscription>(
                upstream.subscribe([observer, target, alive](const T& value) {
                    target->post([observer, alive, value] {
                        if (*alive) observer(value);
                    });
                }));
            return Subscription([alive, inner] {
                *alive = false;
                inner->dispose();
            });
        });
    }

    static Signal merge(std::vector<Signal> sources) {
        return Signal([sources](Observer observer) {
            auto subscriptions = std::make_shared<std::vector<Subscription>>();
            for (const auto& signal : sources) subscriptions->push_back(signal.subscribe(observer));
            return Subscription([subscriptions] { subscriptions->clear(); });
        });
    }

private:
    SubscribeFunction subscribe_;
};

// Latest value of every signal, sent once each has sent at least one value.
template <class T>
Signal<std::vector<T>> combineLatest(std::vector<Signal<T>> sources) {
    return Signal<std::vector<T>>([sources](typename Signal<std::vector<T>>::Observer observer) {
        struct State {
            std::mutex mutex;
            std::vector<std::optional<T>> latest;
        };
        auto state = std::make_shared<State>();
        state->latest.resize(sources.size());
        auto subscriptions = std::make_shared<std::vector<Subscription>>();
        for (size_t i = 0; i < sources.size(); ++i) {
            subscriptions->push_back(sources[i].subscribe([state, observer, i](const T& value) {
                std::vector<T> values;
                {
                    std::lock_guard lock(state->mutex);
                    state->latest[i] = value;
                    for (const auto& v : state->latest) {
                        if (!v) return;
                        values.push_back(*v);
                    }
                }
                observer(values);
            }));
        }
        return Subscription([subscriptions] { subscriptions->clear(); });
    });
}

template <class A, class B>
Signal<std::pair<A, B>> combineLatest(Signal<A> first, Signal<B> second) {
    using Pair = std::pair<A, B>;
    return Signal<Pair>([first, second](typename Signal<Pair>::Observer observer) {
        struct State {
            std::mutex mutex;
            std::optional<A> a;
            std::optional<B> b;
        };
        auto state = std::make_shared<State>();
        auto publish = [state, observer] {
            std::optional<Pair> pair;
            {
                std::lock_guard lock(state->mutex);
                if (state->a && state->b) pair.emplace(*state->a, *state->b);
            }
            if (pair) observer(*pair);
        };
        auto s1 = std::make_shared<Subscription>(first.subscribe([state, publish](const A& v) {
            {
                std::lock_guard lock(state->mutex);
                state->a = v;
            }
            publish();
        }));
        auto s2 = std::make_shared<Subscription>(second.subscribe([state, publish](const B& v) {
            {
                std::lock_guard lock(state->mutex);
                state->b = v;
            }
            publish();
        }));
        return Subscription([s1, s2] {
            s1->dispose();
            s2->dispose();
        });
    });
}

// A hot signal source: send() delivers to the observers subscribed at that moment.
template <class T>
class Subject {
public:
    Subject() : state_(std::make_shared<State>()) {}

    void send(const T& value) const { deliver(state_->snapshot(), value); }

    Signal<T> signal() const {
        std::weak_ptr<State> weak = state_;
        return Signal<T>([weak](typename Signal<T>::Observer observer) {
            auto state = weak.lock();
            if (!state) return Subscription();
            return state->add(std::move(observer));
        });
    }

    size_t observerCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->observers.size();
    }

protected:
    template <class U>
    friend class BehaviorSubject;

    // An observer and whether its subscription is still live: a send that took its snapshot
    // before the disposal skips it.
    struct Entry {
        std::shared_ptr<std::atomic<bool>> active;
        typename Signal<T>::Observer observer;
    };
    static void deliver(const std::vector<Entry>& entries, const T& value) {
        for (const Entry& entry : entries)
            if (entry.active->load()) entry.observer(value);
    }

    struct State : std::enable_shared_from_this<State> {
        std::mutex mutex;
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, Entry> observers;

        std::vector<Entry> snapshot() {
            std::lock_guard lock(mutex);
            std::vector<Entry> entries;
            entries.reserve(observers.size());
            for (auto& [id, entry] : observers) entries.push_back(entry);
            return entries;
        }

        Subscription add(typename Signal<T>::Observer observer) {
            auto active = std::make_shared<std::atomic<bool>>(true);
            std::uint64_t id;
            {
                std::lock_guard lock(mutex);
                id = nextId++;
                observers.emplace(id, Entry{active, std::move(observer)});
            }
            std::weak_ptr<State> weak = this->shared_from_this();
            return Subscription([weak, id, active] {
                *active = false;
                if (auto state = weak.lock()) {
                    std::lock_guard lock(state->mutex);
                    state->observers.erase(id);
                }
            });
        }
    };
    std::shared_ptr<State> state_;
};

// A subject with a current value, sent to every new subscriber on subscription.
template <class T>
class BehaviorSubject {
public:
    explicit BehaviorSubject(T initial) : state_(std::make_shared<State>(std::move(initial))) {}

    T value() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    void send(const T& value) const {
        std::vector<typename Subject<T>::Entry> observers;
        {
            // The new value and the observers it goes to are taken together, so a subscriber
            // gets it either as its current value or from this send, never both or neither.
            std::lock_guard lock(state_->mutex);
            state_->value = value;
            observers = state_->subject.state_->snapshot();
        }
        Subject<T>::deliver(observers, value);
    }

    Signal<T> signal() const {
        std::weak_ptr<State> weak = state_;
        return Signal<T>([weak](typename Signal<T>::Observer observer) {
            auto state = weak.lock();
            if (!state) return Subscription();
            std::lock_guard lock(state->mutex);
            auto subscription = state->subject.signal().subscribe(observer);
            const T current = state->value;
            observer(current);
            return subscription;
        });
    }

private:
    struct State {
        explicit State(T v) : value(std::move(v)) {}
        mutable std::recursive_mutex mutex;
        T value;
        Subject<T> subject;
    };
    std::shared_ptr<State> state_;
};

}  // namespace tarnwick
