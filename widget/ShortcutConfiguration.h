#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <variant>

#include "widget/ShortcutModel.h"

namespace quendle {

// The two widget kinds, named as the host and the command line name them.
enum class WidgetKind { Hybrid, Single };
inline const QString kHybridKindName = QStringLiteral("HybridShortcutWidget");
inline const QString kSingleKindName = QStringLiteral("SingleShortcutWidget");
QString kindName(WidgetKind kind);
std::optional<WidgetKind> kindNamed(const QString& name);

using WidgetConfiguration =
    std::variant<FTHybridShortcutConfigurationIntent, FTSingleShortcutConfigurationIntent>;
WidgetKind kindOf(const WidgetConfiguration& configuration);
// A configuration with every parameter unset (each button shows its position's defaults).
WidgetConfiguration newConfiguration(WidgetKind kind);

// The buttons of a configuration in button order: nine for the hybrid widget, one for the single.
std::vector<WidgetButtonInfo> resolvedButtons(const WidgetConfiguration& configuration);

// A value, or a one-line reason why there is none.
template <typename T>
struct Parsed {
    std::optional<T> value;
    QString error;
    explicit operator bool() const { return value.has_value(); }
};

// The longest duration a button accepts, in seconds: Tarnwick reads a link's seconds as a
// signed 32-bit number, so a longer one would start a different timer.
inline constexpr qint64 kLongestDurationSeconds = 2147483647;

// Reads a configuration stored as JSON under the intent's parameter names, for instance
// {"buttonType": 1, "duration": 90, "timeUnit": 2, "color": 4} or
// {"button7Type": 2, "button7TargetTime": {"hour": 9, "minute": 5}}. An absent or null
// parameter is unset. Refused, with the reason: an unknown parameter, a raw value outside its
// enumeration, a duration that is not a whole number, negative, or longer than
// kLongestDurationSeconds once in seconds, an hour outside 0–23 or a minute outside 0–59.
Parsed<WidgetConfiguration> configurationFromJson(WidgetKind kind, const QJsonObject& json);
// The inverse: only the parameters that are set.
QJsonObject configurationToJson(const WidgetConfiguration& configuration);

// The parameter names of the hybrid widget's button k = 1…9: "button<k>Type" and so on.
QString hybridParameterName(int button, const char* parameter);

}  // namespace quendle
