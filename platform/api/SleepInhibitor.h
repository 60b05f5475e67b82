#pragma once

#include <functional>

namespace tarnwick {

// Holds off system sleep while the process must stay awake: the desktop's form of a
// background task. The system tells when it is about to sleep and when it woke up; a holder
// finishes its work then and releases, since sleep is only delayed, never refused.
// Thread: the main thread; the handler runs there too.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // Takes the inhibitor; taking it again while held changes nothing.
    virtual void acquire() = 0;
    // Lets it go; nothing when not held.
    virtual void release() = 0;
    // `handler(true)` when the system is about to sleep, `handler(false)` after it woke up.
    // Delivered whether or not the inhibitor is held.
    virtual void setSleepHandler(std::function<void(bool sleeping)> handler) = 0;
};

}  // namespace tarnwick
