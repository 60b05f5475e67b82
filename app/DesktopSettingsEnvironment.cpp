/*
 * Puts together the settings environment from ICU plural rules and language names, plus the given
 * location authorization source, which is passed on unchanged.
 */
#include "app/DesktopSettingsEnvironment.h"

#include "platform/linux/IcuLanguageDisplayNames.h"
#include "platform/linux/IcuPluralRules.h"

namespace tarnwick {

FTUserDefaultsEnvironment desktopSettingsEnvironment(
    std::shared_ptr<const LocationAuthorizationSource> locationAuthorization) {
    return {std::make_shared<IcuPluralRules>(), std::make_shared<IcuLanguageDisplayNames>(),
            std::move(locationAuthorization)};
}

}  // namespace tarnwick
