#include "core/TimeText.h"

#include <cstdlib>

#include "core/Localization.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

QString clockText(int32_t seconds) {
    const int64_t a = std::llabs(int64_t(seconds));
    QString text = a < 3600
                       ? formatTemplate(QStringLiteral("%02d:%02d"), {FormatArgument(a / 60), FormatArgument(a % 60)})
                       : formatTemplate(QStringLiteral("%d:%02d:%02d"),
                                        {FormatArgument(a / 3600), FormatArgument((a / 60) % 60), FormatArgument(a % 60)});
    return seconds < 0 ? QStringLiteral("+") + text : text;
}

QString spokenDuration(int64_t seconds) {
    const int64_t n = seconds;
    if (n < 3600) {
        return formatTemplate(localizedString(QStringLiteral("A11yTimeTemplateXMinutesYSeconds"),
                                              QStringLiteral("%1$@ minutes %2$@ seconds")),
                              {FormatArgument(n / 60), FormatArgument(n % 60)});
    }
    return formatTemplate(localizedString(QStringLiteral("A11yTimeTemplateXHoursYMinutesZSeconds"),
                                          QStringLiteral("%1$@ hours %2$@ minutes %3$@ seconds")),
                          {FormatArgument(n / 3600), FormatArgument((n / 60) % 60), FormatArgument(n % 60)});
}

QString spokenRemainingTimeText(int32_t seconds) {
    if (seconds >= 0) {
        return formatTemplate(localizedString(QStringLiteral("TimeRemainingTemplate"), QStringLiteral("%@ remaining.")),
                              QStringList{spokenDuration(seconds)});
    }
    return formatTemplate(localizedString(QStringLiteral("OvertimeTemplate"), QStringLiteral("Timer ended %@ ago.")),
                          QStringList{spokenDuration(-int64_t(seconds))});
}

}  // namespace tarnwick
