/*
 * Wraps a libpulse threaded mainloop and one client context at a time. start() creates the event
 * thread. connect() creates a context carrying the application's name and id and begins
 * connecting. State changes then arrive in onState() on the event thread, which moves `state_` to
 * Ready, or through fail() to Unavailable, runs the owner's callbacks and wakes the waiters. A
 * given-up context is parked rather than released, because fail() may be running inside that
 * context's own callback. The parked contexts are freed at the next connect() or in the
 * destructor.
 */
#include "platform/linux/PulseConnection.h"

#include <algorithm>

namespace tarnwick {

namespace {

constexpr const char* kApplicationName = "Tarnwick";
constexpr const char* kApplicationId = "tarnwick";

}  // namespace

PulseConnection::PulseConnection(QByteArray threadName, QByteArray contextName, Callbacks callbacks)
    : threadName_(std::move(threadName)),
      contextName_(std::move(contextName)),
      callbacks_(std::move(callbacks)) {}

PulseConnection::~PulseConnection() {
    // start() never succeeded, so there is no event thread to stop.
    if (!mainloop_) return;
    pa_threaded_mainloop_lock(mainloop_);
    // closing runs first, while the context still exists, so the owner frees its mainloop events
    // before anything else goes.
    if (callbacks_.closing) callbacks_.closing();
    if (context_) {
        // The callbacks are cleared before disconnecting, so the resulting state change does not
        // re-enter onState() or fail().
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    releaseParked();
    // The lock is released before stopping, because stopping waits for the event thread, which
    // needs the lock in order to run.
    pa_threaded_mainloop_unlock(mainloop_);
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

bool PulseConnection::start() {
    // Calling start() again after a success does nothing and returns true.
    if (mainloop_) return true;
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) return false;
    pa_threaded_mainloop_set_name(mainloop_, threadName_.constData());
    // On failure the mainloop is freed and reset, so isRunning() is false and lock() falls back to
    // `fallbackMutex_`.
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        pa_threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
        return false;
    }
    return true;
}

bool PulseConnection::inThread() const {
    return mainloop_ && pa_threaded_mainloop_in_thread(mainloop_);
}

void PulseConnection::lock() {
    if (mainloop_) {
        if (!pa_threaded_mainloop_in_thread(mainloop_)) pa_threaded_mainloop_lock(mainloop_);
    } else {
        // The fallback mutex is recursive, so nested lock() calls from one thread do not deadlock.
        fallbackMutex_.lock();
    }
}

void PulseConnection::unlock() {
    if (mainloop_) {
        if (!pa_threaded_mainloop_in_thread(mainloop_)) pa_threaded_mainloop_unlock(mainloop_);
    } else {
        fallbackMutex_.unlock();
    }
}

pa_mainloop_api* PulseConnection::api() const {
    return mainloop_ ? pa_threaded_mainloop_get_api(mainloop_) : nullptr;
}

void PulseConnection::connect(const QString& server) {
    // The contexts parked by earlier attempts are freed here, when a new attempt replaces them.
    releaseParked();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, kApplicationId);
    context_ = pa_context_new_with_proplist(api(), contextName_.constData(), properties);
    pa_proplist_free(properties);
    if (!context_) {
        fail(QStringLiteral("cannot create a client context"));
        return;
    }
    // A local copy is kept because libpulse may call onState(), and through it fail(), during
    // pa_context_connect(). fail() nulls `context_`. If `context_` no longer equals this copy, the
    // failure has already been reported and `lost` must not run a second time.
    pa_context* context = context_;
    state_ = State::Connecting;
    pa_context_set_state_callback(context, &PulseConnection::stateCallback, this);
    // An empty address becomes nullptr, which selects libpulse's default lookup.
    // PA_CONTEXT_NOAUTOSPAWN stops libpulse from starting a server.
    const QByteArray address = server.toLocal8Bit();
    // The state callback may have reported the failure already.
    if (pa_context_connect(context, address.isEmpty() ? nullptr : address.constData(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0 &&
        context_ == context)
        fail(QString::fromLocal8Bit(pa_strerror(pa_context_errno(context))));
}

void PulseConnection::stateCallback(pa_context*, void* self) {
    static_cast<PulseConnection*>(self)->onState();
}

void PulseConnection::onState() {
    // The context has already been given up; its late state reports are ignored.
    if (!context_) return;
    switch (pa_context_get_state(context_)) {
    case PA_CONTEXT_READY:
        state_ = State::Ready;
        if (callbacks_.ready) callbacks_.ready();
        // Waiters are signalled after `state_` is Ready, so they wake to the final state.
        signal();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        fail(QString::fromLocal8Bit(pa_strerror(pa_context_errno(context_))));
        break;
    default:
        break;
    }
}

void PulseConnection::fail(const QString& reason) {
    // This must be read before `state_` is reset below.
    const bool wasReady = state_ == State::Ready;
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        // Disconnecting is skipped when the context has already failed or ended on its own.
        if (pa_context_get_state(context_) != PA_CONTEXT_FAILED &&
            pa_context_get_state(context_) != PA_CONTEXT_TERMINATED)
            pa_context_disconnect(context_);
        // Released at the next attempt: this may run inside the context's own callback.
        parked_.push_back(context_);
        context_ = nullptr;
    }
    state_ = State::Unavailable;
    // `lost` runs even when there was no context, for example when connect() could not create one.
    if (callbacks_.lost) callbacks_.lost(reason, wasReady);
    signal();
}

void PulseConnection::signal() {
    if (mainloop_) pa_threaded_mainloop_signal(mainloop_, 0);
}

bool PulseConnection::waitForResult() {
    // On the event thread a wait would block the very loop that delivers the result, and without a
    // mainloop nothing ever connects. In both cases the current state is answered at once.
    if (!mainloop_ || pa_threaded_mainloop_in_thread(mainloop_)) {
        lock();
        const bool ready = state_ == State::Ready;
        unlock();
        return ready;
    }
    // Waiting in a loop tolerates wake-ups from signals sent for other reasons.
    pa_threaded_mainloop_lock(mainloop_);
    while (state_ == State::Connecting) pa_threaded_mainloop_wait(mainloop_);
    const bool ready = state_ == State::Ready;
    pa_threaded_mainloop_unlock(mainloop_);
    return ready;
}

bool PulseConnection::waitUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    if (!mainloop_ || pa_threaded_mainloop_in_thread(mainloop_)) {
        lock();
        const bool met = condition();
        unlock();
        return met;
    }
    // A timer on the event thread ends the wait at the deadline: the mainloop's condition
    // variable has no timed wait.
    struct Deadline {
        pa_threaded_mainloop* mainloop;
        bool passed = false;
    } deadline{mainloop_};
    // A lambda without captures converts to the plain function pointer that libpulse expects; the
    // state it needs is passed through `data`.
    auto passed = [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* d = static_cast<Deadline*>(data);
        d->passed = true;
        pa_threaded_mainloop_signal(d->mainloop, 0);
    };
    pa_threaded_mainloop_lock(mainloop_);
    struct timeval when;
    pa_gettimeofday(&when);
    // A negative timeout is clamped to 0, so the timer fires at once; 2.0 s becomes 2,000,000 µs.
    pa_timeval_add(&when, pa_usec_t(std::max(0.0, timeoutSeconds) * double(PA_USEC_PER_SEC)));
    pa_mainloop_api* loop = api();
    pa_time_event* timer = loop->time_new(loop, &when, passed, &deadline);
    // Without a timer there is no deadline to wait for, so the condition is checked once and the
    // wait ends.
    if (!timer) deadline.passed = true;
    bool met = condition();
    while (!met && !deadline.passed) {
        pa_threaded_mainloop_wait(mainloop_);
        met = condition();
    }
    // The timer is freed under the lock, before `deadline` leaves scope, so it can never fire into
    // that stack object.
    if (timer) loop->time_free(timer);
    pa_threaded_mainloop_unlock(mainloop_);
    return met;
}

void PulseConnection::releaseParked() {
    for (pa_context* parked : parked_) pa_context_unref(parked);
    parked_.clear();
}

}  // namespace tarnwick
