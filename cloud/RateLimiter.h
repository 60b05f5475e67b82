#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "cloud/Clock.h"

namespace tarnwick::cloud {

// A token bucket per client key (its address): `burst` requests at once, then one more every
// `secondsPerRequest`. Thread: safe for concurrent use.
class RateLimiter {
  public:
    RateLimiter(Clock clock, double burst, double secondsPerRequest);

    // True when the client may make one more request now; takes one token.
    bool admit(const std::string& clientKey);

  private:
    struct Bucket {
        double tokens;
        int64_t updatedAt;
    };
    Clock clock_;
    double burst_;
    double secondsPerRequest_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

}  // namespace tarnwick::cloud
