#include "SettingsCommandLine.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMap>
#include <cmath>
#include <optional>

#include "FTUserDefaultsStorage.h"
#include "PropertyListJson.h"
#include "SettingsKey.h"

namespace tarnwick {

namespace {

QString compactJson(const QJsonValue& value) {
    // QJsonDocument holds only arrays and objects; wrap and unwrap scalars.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

bool isIntegral(const QJsonValue& v) {
    if (!v.isDouble()) return false;
    double d = v.toDouble();
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9007199254740992.0;
}

// The element shape of the array and dictionary keys, so that e.g. a frequency configuration
// of six numbers is not stored as strings.
enum class Elements { Any, Integers, Strings, StringArrays };

Elements elementsOf(const QString& key) {
    static const QMap<QString, Elements> kShapes = {
        {"ReminderFrequencyConfig", Elements::Integers},   {"MinuteButtonNumbers", Elements::Integers},
        {"SecondButtonNumbers", Elements::Integers},       {"ChainRepeatCounts", Elements::Integers},
        {"quickTimerOverridingButtons", Elements::Integers}, {"AllTimerUUIDs", Elements::Strings},
        {"CustomTimerEndedReminders", Elements::Strings},  {"ReminderVoiceOverrides", Elements::Strings},
        {"TimerChains", Elements::StringArrays},
    };
    return kShapes.value(key, Elements::Any);
}

std::optional<int> requiredLength(const QString& key) {
    if (key == QLatin1String("ReminderFrequencyConfig")) return 6;
    if (key == QLatin1String("MinuteButtonNumbers") || key == QLatin1String("SecondButtonNumbers")) return 9;
    return std::nullopt;
}

bool elementFits(const QJsonValue& v, Elements elements) {
    switch (elements) {
        case Elements::Any: return true;
        case Elements::Integers: return isIntegral(v);
        case Elements::Strings: return v.isString();
        case Elements::StringArrays: {
            if (!v.isArray()) return false;
            for (const QJsonValue& inner : v.toArray())
                if (!inner.isString()) return false;
            return true;
        }
    }
    return false;
}

QString describe(const SettingsKey& row) {
    QString kind = settingsKeyKindName(row.kind);
    switch (elementsOf(row.key)) {
        case Elements::Integers: kind += QStringLiteral(" of integers"); break;
        case Elements::Strings: kind += QStringLiteral(" of strings"); break;
        case Elements::StringArrays: kind += QStringLiteral(" of arrays of strings"); break;
        case Elements::Any: break;
    }
    if (auto length = requiredLength(row.key)) kind += QStringLiteral(" (%1 values)").arg(*length);
    return kind;
}

// The value to store, or nullopt when `json` does not have the key's type.
std::optional<QVariant> valueForKey(const SettingsKey& row, const QJsonValue& json) {
    switch (row.kind) {
        case SettingsKeyKind::Bool:
            if (json.isBool()) return QVariant(json.toBool());
            return std::nullopt;
        case SettingsKeyKind::Int:
            if (isIntegral(json)) return QVariant(qlonglong(json.toDouble()));
            return std::nullopt;
        case SettingsKeyKind::UInt:
            if (isIntegral(json) && json.toDouble() >= 0) return QVariant(qulonglong(json.toDouble()));
            return std::nullopt;
        case SettingsKeyKind::String:
            if (json.isString()) return QVariant(json.toString());
            return std::nullopt;
        case SettingsKeyKind::Date: {
            if (!json.isString()) return std::nullopt;
            QDateTime date = QDateTime::fromString(json.toString(), Qt::ISODateWithMs);
            if (!date.isValid()) return std::nullopt;
            return QVariant(date);
        }
        case SettingsKeyKind::Array: {
            if (!json.isArray()) return std::nullopt;
            const QJsonArray array = json.toArray();
            if (auto length = requiredLength(row.key); length && array.size() != *length) return std::nullopt;
            for (const QJsonValue& element : array)
                if (!elementFits(element, elementsOf(row.key))) return std::nullopt;
            return propertyListFromPlainJson(json);
        }
        case SettingsKeyKind::Dict: {
            if (!json.isObject()) return std::nullopt;
            const QJsonObject object = json.toObject();
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                if (!elementFits(it.value(), elementsOf(row.key))) return std::nullopt;
            return propertyListFromPlainJson(json);
        }
    }
    return std::nullopt;
}

CommandResult failure(const QString& message) { return CommandResult{2, {}, message}; }

// Exit status 1 and the store's reason when the value did not reach the file.
CommandResult saved(const StorageWriteResult& write, const QString& key) {
    if (write) return CommandResult{};
    return CommandResult{1, {}, QStringLiteral("tarnwick: %1 was not saved: %2").arg(key, write.error)};
}

QVariant currentValue(const FTUserDefaultsStorage& storage, const SettingsKey& row) {
    QVariant value = storage.objectForKey(row.key);
    return value.isValid() ? value : row.defaultValue;
}

}  // namespace

CommandResult getSetting(const FTUserDefaultsStorage& storage, const QString& key) {
    const SettingsKey* row = settingsKeyNamed(key);
    if (!row) return failure(QStringLiteral("tarnwick: unknown settings key \"%1\" (see tarnwick --list)").arg(key));
    return CommandResult{0, compactJson(plainJsonFromPropertyList(currentValue(storage, *row))), {}};
}

CommandResult setSetting(FTUserDefaultsStorage& storage, const QString& key, const QString& json) {
    const SettingsKey* row = settingsKeyNamed(key);
    if (!row) return failure(QStringLiteral("tarnwick: unknown settings key \"%1\" (see tarnwick --list)").arg(key));
    QJsonParseError parseError;
    // Wrapped in an array so that scalars (true, 5, "text") parse as JSON too.
    QJsonDocument document = QJsonDocument::fromJson("[" + json.toUtf8() + "]", &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return failure(QStringLiteral("tarnwick: the value for %1 is not valid JSON: %2").arg(key, json));
    const QJsonValue value = document.array().at(0);
    if (value.isNull()) return saved(storage.setObject(QVariant(), key), key);
    auto stored = valueForKey(*row, value);
    if (!stored)
        return failure(QStringLiteral("tarnwick: %1 takes a value of type %2%3, not %4")
                           .arg(key, describe(*row),
                                row->kind == SettingsKeyKind::Date ? QStringLiteral(" as ISO 8601 text") : QString(),
                                json));
    return saved(storage.setObject(*stored, key), key);
}

CommandResult listSettings(const FTUserDefaultsStorage& storage) {
    QStringList lines;
    for (const SettingsKey& row : allSettingsKeys())
        lines << QStringLiteral("%1\t%2\t%3")
                     .arg(row.key, describe(row), compactJson(plainJsonFromPropertyList(currentValue(storage, row))));
    return CommandResult{0, lines.join(QLatin1Char('\n')), {}};
}

}  // namespace tarnwick
