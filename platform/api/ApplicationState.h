#pragma once

#include <atomic>

#include "Signal.h"

namespace tarnwick {

// Whether the application is active: in the foreground with the user's attention (the main
// window active). Inactive covers both a window in the background and one hidden to the tray.
// Thread: isActive() any; changes are sent on the main thread.
class ApplicationState {
public:
    virtual ~ApplicationState() = default;
    virtual bool isActive() const = 0;
    // true = did become active, false = will resign active; only changes are sent.
    virtual Signal<bool> activeChanges() const = 0;
};

// An application state set by its owner: the shell from its main window's activation, the
// terminal mode once at start, tests at will. Thread: setActive() on the main thread.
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
