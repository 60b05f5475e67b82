/*
 * Decides per client key whether a request may go ahead, refilling that key's bucket from the
 * clock on each call and taking one token for each admitted request.
 */
#include "cloud/RateLimiter.h"

#include <algorithm>

namespace tarnwick::cloud {

RateLimiter::RateLimiter(Clock clock, double burst, double secondsPerRequest)
    : clock_(std::move(clock)), burst_(burst), secondsPerRequest_(secondsPerRequest) {}

bool RateLimiter::admit(const std::string& clientKey) {
    const int64_t now = clock_();
    std::lock_guard lock(mutex_);
    // Full buckets carry no information; dropping them keeps the map bounded by active clients.
    if (buckets_.size() > 10000) {
        std::erase_if(buckets_, [&](const auto& entry) {
            return entry.second.tokens +
                       double(now - entry.second.updatedAt) / secondsPerRequest_ >=
                   burst_;
        });
    }
    // A new key starts with a full bucket. Example: with secondsPerRequest 2, a bucket emptied at
    // time t holds 0.5 at t+1, so that request is refused.
    auto [it, inserted] = buckets_.try_emplace(clientKey, Bucket{burst_, now});
    Bucket& bucket = it->second;
    bucket.tokens =
        std::min(burst_, bucket.tokens + double(now - bucket.updatedAt) / secondsPerRequest_);
    bucket.updatedAt = now;
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    return true;
}

}  // namespace tarnwick::cloud
