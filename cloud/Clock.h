#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tarnwick::cloud {

// Seconds since 1970-01-01 00:00:00 UTC. The server reads the wall clock through one of these
// so tests can move time (token expiry, session expiry, rate limits).
using Clock = std::function<int64_t()>;

inline Clock systemClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}

}  // namespace tarnwick::cloud
