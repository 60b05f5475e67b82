/*
 * Converts widget configurations between their variant form and flat JSON objects.
 * configurationFromJson reads the parameters of one kind through a Reader, which records every
 * name it is asked for, keeps only the first error and finally refuses any key it never read.
 * configurationToJson writes only values that are set or non-zero, and reading treats an absent
 * value as unset or raw 0, so a round trip keeps the meaning. The kind helpers map between
 * WidgetKind, its host names and the variant alternative.
 */
#include "widget/ShortcutConfiguration.h"

#include <QJsonValue>
#include <QSet>
#include <cmath>

namespace quendle {

namespace {

// Reads whole numbers only: a JSON number without a fraction within the 64-bit range.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // The 9.0e15 bound is below 2^53, so every accepted double converts to qint64 exactly. For
    // example, 90.0 gives 90, while 1.5 or 1e300 gives none.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

class Reader {
  public:
    // Keeps a reference to json, so the Reader must not outlive the object.
    explicit Reader(const QJsonObject& json) : json_(json) {}

    bool failed() const { return !error_.isEmpty(); }
    QString error() const { return error_; }

    template <typename Enum>
    Enum enumeration(const QString& name, qint64 last) {
        const QJsonValue value = json_.value(name);
        known_.insert(name);
        // An absent or null value reads as raw value 0.
        if (value.isUndefined() || value.isNull()) return Enum(0);
        const auto raw = wholeNumber(value);
        // For example, with last 3, the values 4, −1, 2.5 or a string all fail and yield raw 0.
        if (!raw || *raw < 0 || *raw > last) {
            fail(QStringLiteral("%1 must be one of the raw values 0–%2, not %3")
                     .arg(name)
                     .arg(last)
                     .arg(shown(value)));
            return Enum(0);
        }
        return Enum(*raw);
    }

    std::optional<qint64> duration(const QString& name, qint64 multiplier) {
        const QJsonValue value = json_.value(name);
        known_.insert(name);
        if (value.isUndefined() || value.isNull()) return std::nullopt;
        // Checked on its own, so a fraction or a non-number gets the whole-number message, while a
        // huge or negative whole number reaches the range message.
        const bool whole = value.isDouble() && std::trunc(value.toDouble()) == value.toDouble();
        if (!whole) {
            fail(QStringLiteral("%1 must be a whole number, not %2").arg(name, shown(value)));
            return std::nullopt;
        }
        const auto number = wholeNumber(value);
        // The bound is divided instead of the value multiplied, so nothing overflows. With
        // multiplier 60 at most 35791394 units pass, since 2147483647 / 60 = 35791394.45.
        if (!number || *number < 0 || *number > kLongestDurationSeconds / multiplier) {
            fail(QStringLiteral("%1 %2 is out of range (0 to %3 seconds)")
                     .arg(name, shown(value))
                     .arg(kLongestDurationSeconds));
            return std::nullopt;
        }
        return number;
    }

    std::optional<DateComponents> time(const QString& name) {
        const QJsonValue value = json_.value(name);
        known_.insert(name);
        if (value.isUndefined() || value.isNull()) return std::nullopt;
        if (!value.isObject()) {
            fail(QStringLiteral("%1 must be an object like {\"hour\": 7, \"minute\": 30}, not %2")
                     .arg(name, shown(value)));
            return std::nullopt;
        }
        const QJsonObject object = value.toObject();
        DateComponents components;
        // Components may come in any order. A null component is skipped and stays unset, so
        // {"hour": 7, "minute": null} gives hour 7 and no minute.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const bool isHour = it.key() == QLatin1String("hour");
            if (!isHour && it.key() != QLatin1String("minute")) {
                fail(QStringLiteral("%1 has the unknown component \"%2\" (hour and minute only)")
                         .arg(name, it.key()));
                return std::nullopt;
            }
            if (it->isNull()) continue;
            const qint64 last = isHour ? 23 : 59;
            const auto number = wholeNumber(*it);
            if (!number || *number < 0 || *number > last) {
                fail(QStringLiteral("%1 %2 must be a whole number 0–%3, not %4")
                         .arg(name, it.key())
                         .arg(last)
                         .arg(shown(*it)));
                return std::nullopt;
            }
            (isHour ? components.hour : components.minute) = number;
        }
        return components;
    }

    // Refuses parameters that no reader asked for, so that a misspelt name is not ignored.
    void refuseUnknown() {
        // Stops at the first failure. Because this runs after every read, an unknown key is
        // reported only when all reads passed.
        for (auto it = json_.constBegin(); it != json_.constEnd() && !failed(); ++it) {
            if (!known_.contains(it.key()))
                fail(QStringLiteral("unknown parameter \"%1\"").arg(it.key()));
        }
    }

  private:
    void fail(const QString& message) {
        // Only the first message is kept, so the reported reason is the earliest problem found.
        if (error_.isEmpty()) error_ = message;
    }
    static QString shown(const QJsonValue& value) {
        // Strings are cut to 40 characters to keep the message on one short line.
        if (value.isString())
            return QLatin1Char('"') + value.toString().left(40) + QLatin1Char('"');
        // Seventeen significant digits show any double exactly, so 2.5 is not printed as 3.
        if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
        if (value.isBool())
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return value.isArray() ? QStringLiteral("an array") : QStringLiteral("an object");
    }

    const QJsonObject& json_;
    QSet<QString> known_;
    QString error_;
};

// A set time with neither component is still written as {}, so reading it back gives a set but
// empty time rather than an unset one.
void putTime(QJsonObject& json, const QString& name, const std::optional<DateComponents>& time) {
    if (!time) return;
    QJsonObject object;
    if (time->hour) object.insert(QStringLiteral("hour"), double(*time->hour));
    if (time->minute) object.insert(QStringLiteral("minute"), double(*time->minute));
    json.insert(name, object);
}

void putNonZero(QJsonObject& json, const QString& name, qint64 raw) {
    // Zero is omitted because reading an absent value gives raw 0 again.
    if (raw != 0) json.insert(name, double(raw));
}

}  // namespace

QString kindName(WidgetKind kind) {
    // Every kind other than Hybrid is named as the single widget.
    return kind == WidgetKind::Hybrid ? kHybridKindName : kSingleKindName;
}

std::optional<WidgetKind> kindNamed(const QString& name) {
    if (name == kHybridKindName) return WidgetKind::Hybrid;
    if (name == kSingleKindName) return WidgetKind::Single;
    return std::nullopt;
}

WidgetKind kindOf(const WidgetConfiguration& configuration) {
    return std::holds_alternative<FTHybridShortcutConfigurationIntent>(configuration)
               ? WidgetKind::Hybrid
               : WidgetKind::Single;
}

WidgetConfiguration newConfiguration(WidgetKind kind) {
    if (kind == WidgetKind::Hybrid) return FTHybridShortcutConfigurationIntent{};
    return FTSingleShortcutConfigurationIntent{};
}

std::vector<WidgetButtonInfo> resolvedButtons(const WidgetConfiguration& configuration) {
    std::vector<WidgetButtonInfo> buttons;
    if (const auto* hybrid = std::get_if<FTHybridShortcutConfigurationIntent>(&configuration)) {
        // Positions here count from 0, while the parameter names count buttons from 1.
        for (int position = 0; position < kHybridButtonCount; ++position)
            buttons.push_back(WidgetButtonInfo::fromHybrid(*hybrid, position));
    } else {
        buttons.push_back(WidgetButtonInfo::fromSingle(
            std::get<FTSingleShortcutConfigurationIntent>(configuration)));
    }
    return buttons;
}

QString hybridParameterName(int button, const char* parameter) {
    // For example, (7, "Type") gives "button7Type".
    return QStringLiteral("button%1%2").arg(button).arg(QLatin1String(parameter));
}

Parsed<WidgetConfiguration> configurationFromJson(WidgetKind kind, const QJsonObject& json) {
    Reader reader(json);
    WidgetConfiguration configuration;
    if (kind == WidgetKind::Single) {
        FTSingleShortcutConfigurationIntent intent;
        intent.buttonType =
            reader.enumeration<FTWidgetButtonType>(QStringLiteral("buttonType"), kLastButtonType);
        intent.timeUnit =
            reader.enumeration<FTDurationUnit>(QStringLiteral("timeUnit"), kLastDurationUnit);
        // timeUnit is read before duration because its multiplier sets the duration's bound.
        const qint64 multiplier = durationUnitMultiplier(intent.timeUnit);
        intent.duration = reader.duration(QStringLiteral("duration"), multiplier);
        intent.targetTime = reader.time(QStringLiteral("targetTime"));
        intent.color = reader.enumeration<FTWidgetColor>(QStringLiteral("color"), kLastWidgetColor);
        configuration = intent;
    } else {
        FTHybridShortcutConfigurationIntent intent;
        for (int k = 1; k <= kHybridButtonCount; ++k) {
            FTHybridButtonParameters& button = intent.buttons[std::size_t(k - 1)];
            button.type = reader.enumeration<FTWidgetButtonType>(hybridParameterName(k, "Type"),
                                                                 kLastButtonType);
            // Hybrid durations are bounded as plain seconds, with multiplier 1.
            button.duration = reader.duration(hybridParameterName(k, "Duration"), 1);
            button.targetTime = reader.time(hybridParameterName(k, "TargetTime"));
        }
        configuration = intent;
    }
    // Runs after every read, so known_ holds every accepted name.
    reader.refuseUnknown();
    // Any error discards the whole configuration and returns only its reason.
    if (reader.failed()) return {std::nullopt, reader.error()};
    return {configuration, {}};
}

QJsonObject configurationToJson(const WidgetConfiguration& configuration) {
    QJsonObject json;
    if (const auto* single = std::get_if<FTSingleShortcutConfigurationIntent>(&configuration)) {
        putNonZero(json, QStringLiteral("buttonType"), single->buttonType);
        // A duration of 0 is still written, since a set zero differs from an unset duration.
        if (single->duration) json.insert(QStringLiteral("duration"), double(*single->duration));
        putNonZero(json, QStringLiteral("timeUnit"), single->timeUnit);
        putTime(json, QStringLiteral("targetTime"), single->targetTime);
        putNonZero(json, QStringLiteral("color"), single->color);
        return json;
    }
    const auto& hybrid = std::get<FTHybridShortcutConfigurationIntent>(configuration);
    for (int k = 1; k <= kHybridButtonCount; ++k) {
        const FTHybridButtonParameters& button = hybrid.buttons[std::size_t(k - 1)];
        putNonZero(json, hybridParameterName(k, "Type"), button.type);
        if (button.duration)
            json.insert(hybridParameterName(k, "Duration"), double(*button.duration));
        putTime(json, hybridParameterName(k, "TargetTime"), button.targetTime);
    }
    return json;
}

}  // namespace quendle
