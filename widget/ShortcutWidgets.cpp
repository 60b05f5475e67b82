/*
 * Declares the two widget kinds a host can offer, hybrid first and single second. Each has English
 * name and description keys and the families it may be shown in.
 */
#include "widget/ShortcutWidgets.h"

namespace quendle {

std::vector<WidgetDeclaration> ShortcurtsWidgets() {
    return {
        {WidgetKind::Hybrid,
         QStringLiteral("Shortcuts"),
         QStringLiteral("Timers by duration or target ending time"),
         {WidgetFamily::SystemMedium}},
        {WidgetKind::Single,
         QStringLiteral("Shortcut"),
         QStringLiteral("A single timer by duration or target time"),
         {WidgetFamily::SystemSmall, WidgetFamily::AccessoryCircular}},
    };
}

}  // namespace quendle
