#pragma once

#include <memory>

#include "settings/FTUserDefaultsEnvironment.h"

namespace tarnwick {

// The settings' environment on this machine: plural categories and language names from ICU,
// and the location authorization read from `locationAuthorization` (NotDetermined when null).
FTUserDefaultsEnvironment desktopSettingsEnvironment(
    std::shared_ptr<const LocationAuthorizationSource> locationAuthorization = nullptr);

}  // namespace tarnwick
