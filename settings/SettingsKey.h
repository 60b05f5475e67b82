#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace tarnwick {

enum class SettingsKeyKind { Bool, Int, UInt, String, Array, Dict, Date };
enum class SettingsKeyScope { Global, Timer };

// One row of the key table: the stored key, the property that reads it, its value kind,
// default (invalid = none) and scope.
struct SettingsKey {
    QString key;
    QString property;
    SettingsKeyKind kind;
    QVariant defaultValue;
    SettingsKeyScope scope;
};

// Every key of the settings, in table order.
const QList<SettingsKey>& allSettingsKeys();
// The row of a stored key name, or null.
const SettingsKey* settingsKeyNamed(const QString& key);
QString settingsKeyKindName(SettingsKeyKind kind);

}  // namespace tarnwick
