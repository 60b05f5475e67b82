#pragma once

#include <pulse/pulseaudio.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>
#include <vector>

namespace tarnwick {

// One client connection to the sound server: a libpulse threaded mainloop (the event thread,
// named `threadName`) and the current client context, named `contextName` in the server's
// client list and carrying the application's name and id. One attempt at a time; no server is
// ever spawned. A context that fails, ends or is given up is parked and released at the next
// attempt or at teardown: it may fail inside its own callback.
//
// The owner's callbacks run with the lock held, on the event thread or, from connect() and
// fail(), on the caller's thread:
// - ready: the context is ready; state() is Ready.
// - lost: the context failed, ended or was given up (fail()); it is parked, its state and
//   subscription callbacks are cleared, and state() is Unavailable. `wasReady` says whether
//   it had been ready, or was still being connected.
// - closing: once, at teardown, before the context goes: the owner frees the mainloop events
//   it made, so that none fires into it later.
// Waiters (waitForResult(), or the owner's own) are signalled after each ready and lost.
//
// Thread: state(), context(), api(), connect(), fail() and signal() under lock(); lock() and
// the rest from any thread. The destructor must not run on the event thread.
class PulseConnection {
public:
    enum class State { Unavailable, Connecting, Ready };

    struct Callbacks {
        std::function<void()> ready;
        std::function<void(const QString& reason, bool wasReady)> lost;
        std::function<void()> closing;
    };

    PulseConnection(QByteArray threadName, QByteArray contextName, Callbacks callbacks);
    // Under the lock: closing, then the context's callbacks cleared, the context disconnected
    // and released with the parked ones; then the event thread is stopped and freed.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Starts the event thread; false when it cannot be started. Without it nothing connects,
    // state() stays Unavailable and lock() takes a mutex of this object's instead.
    bool start();
    bool isRunning() const { return mainloop_ != nullptr; }
    bool inThread() const;

    // Nothing on the event thread: the callbacks hold the mainloop's lock there already, and it
    // must not be taken twice.
    void lock();
    void unlock();

    State state() const { return state_; }
    // Null while Unavailable.
    pa_context* context() const { return context_; }
    pa_mainloop_api* api() const;

    // While Unavailable: releases the parked contexts and starts an attempt with a new
    // context, at `server` as libpulse takes it (empty: libpulse's default lookup). An attempt
    // that fails at once has run `lost` when this returns.
    void connect(const QString& server);
    // Gives the current attempt or connection up for `reason`, as if the context had failed.
    void fail(const QString& reason);
    // Wakes the threads waiting on the mainloop.
    void signal();

    // Not under the lock. Blocks until the attempt under way, if any, has succeeded or failed;
    // true when ready. On the event thread, or without it, answers at once.
    bool waitForResult();
    // Not under the lock. Blocks until `condition`, evaluated under the lock, holds or
    // `timeoutSeconds` have passed, and returns its last value. The owner calls signal()
    // whenever the condition may have become true (each ready and lost signal already). On
    // the event thread, or without it, answers at once.
    bool waitUntil(const std::function<bool()>& condition, double timeoutSeconds);

private:
    static void stateCallback(pa_context*, void* self);
    void onState();
    void releaseParked();

    const QByteArray threadName_;
    const QByteArray contextName_;
    const Callbacks callbacks_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    std::recursive_mutex fallbackMutex_;
    pa_context* context_ = nullptr;
    std::vector<pa_context*> parked_;
    State state_ = State::Unavailable;
};

}  // namespace tarnwick
