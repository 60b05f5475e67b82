/*
 * Builds the account tab's item: the title localized from the "BackupAccountTitle" key, and the
 * icon names for its normal and selected states.
 */
#include "account/BridgeUtils.h"

#include "core/Localization.h"

namespace tarnwick {

AccountTabItem BridgeUtils::cloudBackupTabItem() {
    return {localizedString(QStringLiteral("BackupAccountTitle"), QStringLiteral("Account")),
            QStringLiteral("person.crop.circle"), QStringLiteral("person.crop.circle.fill")};
}

}  // namespace tarnwick
