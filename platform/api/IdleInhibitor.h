#pragma once

namespace tarnwick {

// Keeps the desktop from blanking the screen or starting the screen saver while inhibited
// (the platform's idle timer disabled). Repeating the current state changes nothing.
// Thread: the main thread.
class IdleInhibitor {
public:
    virtual ~IdleInhibitor() = default;
    virtual void setIdleInhibited(bool inhibited) = 0;
};

}  // namespace tarnwick
