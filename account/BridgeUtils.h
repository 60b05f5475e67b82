#pragma once

#include <QString>

namespace tarnwick {

// What the application shell needs to put the account screen in its tab bar.
struct AccountTabItem {
    QString title;                // "BackupAccountTitle" ("Account")
    QString systemImage;          // the icon's name
    QString selectedSystemImage;  // the icon's name while the tab is selected
};

// Class-level helpers for the application shell. The account screen itself (for the global
// settings store) is built by the screens layer inside a navigation stack; its tab carries
// this item.
class BridgeUtils {
  public:
    static AccountTabItem cloudBackupTabItem();
};

}  // namespace tarnwick
