#pragma once

#include <QString>
#include <vector>

#include "widget/ShortcutConfiguration.h"
#include "widget/ShortcutStrings.h"
#include "widget/ShortcutViews.h"

namespace quendle {

// One widget kind as the bundle declares it to a host.
struct WidgetDeclaration {
    WidgetKind kind;
    QString displayNameKey;  // the English text is the key
    QString descriptionKey;  // the English text is the key
    std::vector<WidgetFamily> supportedFamilies;

    QString displayName(const ShortcutStrings& strings) const {
        return strings.text(displayNameKey, displayNameKey);
    }
    QString description(const ShortcutStrings& strings) const {
        return strings.text(descriptionKey, descriptionKey);
    }
};

// The plug-in's entry point: "HybridShortcutWidget", then "SingleShortcutWidget".
std::vector<WidgetDeclaration> ShortcurtsWidgets();

}  // namespace quendle
