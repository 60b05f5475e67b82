#pragma once

#include <atomic>

#include "core/Signal.h"

namespace tarnwick {

// Whether the application is active, as app/ApplicationLifecycle.h defines it for the desktop
// (a window of the application is shown to the user). Thread: isActive() any; changes are sent
// on the main thread.
class ApplicationState {
public:
    virtual ~ApplicationState() = default;
    virtual bool isActive() const = 0;
    // true = did become active, false = will resign active; only changes are sent.
    virtual Signal<bool> activeChanges() const = 0;
};

// An application state set by its owner: the shell from its windows, the terminal mode once
// at start, tests at will. Thread: setActive() on the main thread.
class SettableApplicationState final : public ApplicationState {
public:
    explicit SettableApplicationState(bool active = false) : active_(active) {}

    bool isActive() const override { return active_; }
    Signal<bool> activeChanges() const override { return changes_.signal(); }

    void setActive(bool active) {
        if (active_.exchange(active) != active) changes_.send(active);
    }

private:
    std::atomic<bool> active_;
    Subject<bool> changes_;
};

}  // namespace tarnwick
