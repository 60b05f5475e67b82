#pragma once

#include <cstdint>

namespace tarnwick {

// The notification authorization of the process. The values are those stored and reported as
// plain integers, so the enumerators convert to int64_t.
enum NotificationAuthorizationStatus : int64_t {
    NotificationAuthorizationNotDetermined = 0,
    NotificationAuthorizationDenied = 1,
    NotificationAuthorizationAuthorized = 2,
    NotificationAuthorizationProvisional = 3,
};

}  // namespace tarnwick
