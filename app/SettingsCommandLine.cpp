/*
 * Implements the --get, --set and --list settings commands over a key table. Reads go through
 * settingsAsTheApplicationReadsThem, which applies the settings migrations on a
 * ScratchOverlayStorage so that nothing is written. Values print as plain JSON, with the key's
 * default when absent. A write parses the argument as JSON and lets null remove the key. It then
 * checks the value against the key's kind, the element shapes and lengths of arrays and
 * dictionaries and, for integers, the key's range, before converting it to the stored integer
 * type. Every refusal is exit status 2; a failed store write is status 1.
 */
#include "app/SettingsCommandLine.h"

#include <QDateTime>
#include <QMap>
#include <limits>
#include <optional>

#include "settings/FTUserDefaults.h"
#include "platform/api/FTUserDefaultsStorage.h"
#include "platform/api/PropertyListJson.h"
#include "app/ScratchOverlayStorage.h"
#include "settings/SettingsKey.h"

namespace tarnwick {

namespace {

// Only the two 64-bit integer types count, so a value that arrives as a floating-point number is
// refused for integer keys.
bool isInteger(const QVariant& v) {
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::ULongLong;
}

// The integers a key takes, inclusive.
struct IntegerRange {
    qlonglong lowest;
    // Unsigned so that the UInt range can reach the full unsigned 64-bit maximum.
    qulonglong highest;

    // A ULongLong value is checked only against highest; it is never below lowest, because every
    // lowest used here is 0 or less. For a signed value, negatives are checked only against
    // lowest, since casting them to unsigned would wrap. With {0, 999}: -1 fails i >= 0, 1000
    // fails 1000 <= 999, and 500 passes.
    bool contains(const QVariant& v) const {
        if (v.typeId() == QMetaType::ULongLong) return v.toULongLong() <= highest;
        const qlonglong i = v.toLongLong();
        return i >= lowest && (i < 0 || qulonglong(i) <= highest);
    }
};

// Keys the engine reads as signed 32-bit numbers and multiplies: the gap and the number of
// auto-repeat cycles take what the settings screen offers (three digits), so that no start
// wraps; the quick timer's face value is read back as signed 32-bit seconds.
std::optional<IntegerRange> narrowedRange(const QString& key) {
    static const QMap<QString, IntegerRange> kRanges = {
        {QStringLiteral("SecondsBetweenAutoRepeats"), {0, 999}},
        {QStringLiteral("AutoRepeatCycles"), {0, 999}},
        {QStringLiteral("TimerFaceValue"), {0, qulonglong(std::numeric_limits<int32_t>::max())}},
    };
    auto it = kRanges.constFind(key);
    if (it == kRanges.constEnd()) return std::nullopt;
    return *it;
}

IntegerRange rangeOf(const SettingsKey& row) {
    // A narrowed range takes precedence over the range of the key's kind.
    if (auto narrowed = narrowedRange(row.key)) return *narrowed;
    // Other UInt keys take 0 up to the unsigned 64-bit maximum, and all other integer keys take
    // the full signed 64-bit range.
    if (row.kind == SettingsKeyKind::UInt) return {0, std::numeric_limits<qulonglong>::max()};
    return {std::numeric_limits<qlonglong>::min(),
            qulonglong(std::numeric_limits<qlonglong>::max())};
}

// At most the first 80 characters of a value a person typed, on one line.
QString quotedForError(const QByteArray& raw) {
    constexpr qsizetype kLongest = 80;
    const QString text = QString::fromUtf8(raw);
    QString shown;
    // Control characters are escaped so that the error stays on one line: a newline becomes \n, a
    // tab \t, and other codes below 0x20 and DEL become \x with two hex digits, so a carriage
    // return shows as \x0d.
    for (QChar c : text.left(kLongest)) {
        if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    // The count is of the whole decoded text: a 200-character value shows its first 80 characters,
    // then "… (200 characters)".
    if (text.size() > kLongest) shown += QStringLiteral("… (%1 characters)").arg(text.size());
    return shown;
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
    // Keys not in the table accept elements of any type.
    return kShapes.value(key, Elements::Any);
}

// Only these three arrays have a fixed length; other arrays may have any number of elements,
// including none.
std::optional<int> requiredLength(const QString& key) {
    if (key == QLatin1String("ReminderFrequencyConfig")) return 6;
    if (key == QLatin1String("MinuteButtonNumbers") || key == QLatin1String("SecondButtonNumbers")) return 9;
    return std::nullopt;
}

bool isString(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

bool elementFits(const QVariant& v, Elements elements) {
    switch (elements) {
        case Elements::Any: return true;
        case Elements::Integers:
            // The engine and the screens read these elements as signed 32-bit numbers.
            return v.typeId() == QMetaType::LongLong &&
                   v.toLongLong() >= std::numeric_limits<int32_t>::min() &&
                   v.toLongLong() <= std::numeric_limits<int32_t>::max();
        case Elements::Strings:
            return isString(v);
        // Each element must itself be a list whose members are all strings; an empty inner list
        // fits.
        case Elements::StringArrays: {
            if (v.typeId() != QMetaType::QVariantList) return false;
            for (const QVariant& inner : v.toList())
                if (!isString(inner)) return false;
            return true;
        }
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// Builds the type text for error lines and --list: the kind name, then the element shape and the
// fixed length, as in " of 32-bit integers (9 values)" for MinuteButtonNumbers.
QString describe(const SettingsKey& row) {
    QString kind = settingsKeyKindName(row.kind);
    switch (elementsOf(row.key)) {
        case Elements::Integers:
            kind += QStringLiteral(" of 32-bit integers");
            break;
        case Elements::Strings: kind += QStringLiteral(" of strings"); break;
        case Elements::StringArrays: kind += QStringLiteral(" of arrays of strings"); break;
        case Elements::Any: break;
    }
    if (auto length = requiredLength(row.key)) kind += QStringLiteral(" (%1 values)").arg(*length);
    return kind;
}

// The value to store, or nullopt when `value` (read from JSON) does not have the key's type.
std::optional<QVariant> valueForKey(const SettingsKey& row, const QVariant& value) {
    switch (row.kind) {
        case SettingsKeyKind::Bool:
            if (value.typeId() == QMetaType::Bool) return value;
            return std::nullopt;
        case SettingsKeyKind::Int:
        case SettingsKeyKind::UInt:
            // Converted to the stored type once the key's range has been checked.
            if (isInteger(value)) return value;
            return std::nullopt;
        case SettingsKeyKind::String:
            if (isString(value)) return value;
            return std::nullopt;
        case SettingsKeyKind::Date: {
            if (!isString(value)) return std::nullopt;
            // Only ISO 8601 text with optional milliseconds parses; when it is refused, the
            // caller's error line adds " as ISO 8601 text".
            QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
            if (!date.isValid()) return std::nullopt;
            return QVariant(date);
        }
        case SettingsKeyKind::Array: {
            if (value.typeId() != QMetaType::QVariantList) return std::nullopt;
            const QVariantList array = value.toList();
            // A fixed-length key with the wrong count is refused before its elements are examined,
            // as five numbers for ReminderFrequencyConfig would be.
            if (auto length = requiredLength(row.key); length && array.size() != *length) return std::nullopt;
            for (const QVariant& element : array)
                if (!elementFits(element, elementsOf(row.key))) return std::nullopt;
            return value;
        }
        case SettingsKeyKind::Dict: {
            // Only the dictionary's values are checked against the key's shape.
            if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
            const QVariantMap object = value.toMap();
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                if (!elementFits(it.value(), elementsOf(row.key))) return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

CommandResult failure(const QString& message) { return CommandResult{2, {}, message}; }

// Exit status 1 and the store's reason when the value did not reach the file.
CommandResult saved(const StorageWriteResult& write, const QString& key) {
    // A successful write gives exit status 0 and prints nothing.
    if (write) return CommandResult{};
    return CommandResult{1, {}, QStringLiteral("tarnwick: %1 was not saved: %2").arg(key, write.error)};
}

// The settings object the application would read `storage` through, the migrations of older
// settings applied on a scratch overlay so that reading writes nothing.
std::shared_ptr<FTUserDefaults> settingsAsTheApplicationReadsThem(
    const FTUserDefaultsStorage& storage) {
    return FTUserDefaults::initWithStorage(std::make_shared<ScratchOverlayStorage>(storage));
}

QString currentValueJson(const FTUserDefaults& settings, const SettingsKey& row) {
    return plainJsonText(settings.objectForKey(row.key, row.defaultValue));
}

}  // namespace

CommandResult getSetting(const FTUserDefaultsStorage& storage, const QString& key) {
    const SettingsKey* row = settingsKeyNamed(key);
    if (!row) return failure(QStringLiteral("tarnwick: unknown settings key \"%1\" (see tarnwick --list)").arg(key));
    return CommandResult{
        0, currentValueJson(*settingsAsTheApplicationReadsThem(storage), *row), {}};
}

CommandResult setSetting(FTUserDefaultsStorage& storage, const QString& key,
                         const QByteArray& json) {
    const SettingsKey* row = settingsKeyNamed(key);
    if (!row) return failure(QStringLiteral("tarnwick: unknown settings key \"%1\" (see tarnwick --list)").arg(key));
    QString reason;
    // On failure, reason receives the parser's explanation for the error line.
    const std::optional<QVariant> value = propertyListFromJsonText(json, &reason);
    if (!value)
        return failure(QStringLiteral("tarnwick: the value for %1 is not valid JSON (%2): %3")
                           .arg(key, reason, quotedForError(json)));
    // An invalid variant is what JSON null yields here. It removes the key without any type or
    // range check, so the key reads as its default.
    if (!value->isValid()) {
        return saved(storage.setObject(QVariant(), key), key);
    }
    auto stored = valueForKey(*row, *value);
    if (!stored)
        return failure(QStringLiteral("tarnwick: %1 takes a value of type %2%3, not %4")
                           .arg(key, describe(*row),
                                row->kind == SettingsKeyKind::Date
                                    ? QStringLiteral(" as ISO 8601 text")
                                    : QString(),
                                quotedForError(json)));
    // Runs after the type check, so only 64-bit integer variants reach contains().
    if (row->kind == SettingsKeyKind::Int || row->kind == SettingsKeyKind::UInt) {
        const IntegerRange range = rangeOf(*row);
        if (!range.contains(*stored))
            return failure(
                QStringLiteral("tarnwick: %1 takes a value of type %2 from %3 to %4, not %5")
                    .arg(key, describe(*row), QString::number(range.lowest),
                         QString::number(range.highest), quotedForError(json)));
        // Converting after the range check means that a UInt key never stores a negative number
        // and an Int key never stores a value above the signed 64-bit maximum.
        stored = row->kind == SettingsKeyKind::UInt ? QVariant(stored->toULongLong())
                                                    : QVariant(stored->toLongLong());
    }
    return saved(storage.setObject(*stored, key), key);
}

CommandResult listSettings(const FTUserDefaultsStorage& storage) {
    const auto settings = settingsAsTheApplicationReadsThem(storage);
    QStringList lines;
    // One tab-separated line per key: the key, its type text and its current JSON value, in
    // allSettingsKeys() order.
    for (const SettingsKey& row : allSettingsKeys())
        lines << QStringLiteral("%1\t%2\t%3")
                     .arg(row.key, describe(row), currentValueJson(*settings, row));
    return CommandResult{0, lines.join(QLatin1Char('\n')), {}};
}

}  // namespace tarnwick
