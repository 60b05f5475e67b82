#pragma once

#include <cstdint>

namespace tarnwick {

// The number shown on the application's launcher icon; 0 hides it. Thread: the main thread.
class ApplicationBadge {
public:
    virtual ~ApplicationBadge() = default;
    virtual void setBadgeCount(int64_t count) = 0;
};

}  // namespace tarnwick
