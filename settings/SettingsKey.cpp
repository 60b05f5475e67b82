#include "settings/SettingsKey.h"

#include "settings/FTUserDefaults.h"

namespace tarnwick {

namespace {

QVariant defaultAsVariant(bool v) { return v; }
QVariant defaultAsVariant(int v) { return QVariant(qlonglong(v)); }
QVariant defaultAsVariant(const QString& v) { return v.isNull() ? QVariant() : QVariant(v); }
QVariant defaultAsVariant(const QVariantList& v) { return v; }
QVariant defaultAsVariant(const QVariantMap& v) { return v.isEmpty() ? QVariant() : QVariant(v); }
QVariant defaultAsVariant(std::nullopt_t) { return {}; }

constexpr SettingsKeyKind kindOf(const char* name) {
    using std::string_view;
    return string_view(name) == "BOOL"     ? SettingsKeyKind::Bool
           : string_view(name) == "INT"    ? SettingsKeyKind::Int
           : string_view(name) == "UINT"   ? SettingsKeyKind::UInt
           : string_view(name) == "STRING" ? SettingsKeyKind::String
           : string_view(name) == "ARRAY"  ? SettingsKeyKind::Array
           : string_view(name) == "DICT"   ? SettingsKeyKind::Dict
                                           : SettingsKeyKind::Date;
}

}  // namespace

const QList<SettingsKey>& allSettingsKeys() {
    static const QList<SettingsKey> keys = [] {
        QList<SettingsKey> list;
        QVariant value;
#define FT_KEY(kind, property, setter, key, defaultValue, scope)                                         \
    value = defaultAsVariant(defaultValue);                                                              \
    if (kindOf(#kind) == SettingsKeyKind::UInt && value.isValid()) value = QVariant(value.toULongLong()); \
    list.append(SettingsKey{QStringLiteral(key), QStringLiteral(#property), kindOf(#kind), value, SettingsKeyScope::scope});
#include "settings/FTUserDefaultsKeys.def"
#undef FT_KEY
        return list;
    }();
    return keys;
}

const SettingsKey* settingsKeyNamed(const QString& key) {
    for (const auto& row : allSettingsKeys())
        if (row.key == key) return &row;
    return nullptr;
}

QString settingsKeyKindName(SettingsKeyKind kind) {
    switch (kind) {
        case SettingsKeyKind::Bool: return QStringLiteral("boolean");
        case SettingsKeyKind::Int: return QStringLiteral("integer");
        case SettingsKeyKind::UInt: return QStringLiteral("unsigned integer");
        case SettingsKeyKind::String: return QStringLiteral("string");
        case SettingsKeyKind::Array: return QStringLiteral("array");
        case SettingsKeyKind::Dict: return QStringLiteral("dictionary");
        case SettingsKeyKind::Date: return QStringLiteral("date");
    }
    return {};
}

}  // namespace tarnwick
