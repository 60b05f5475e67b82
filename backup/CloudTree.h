#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace tarnwick {

// The realtime database's tree held in memory: maps (QVariantMap) of strings, integers,
// doubles and maps; a path is slash-separated keys ("users/u1/backups"). These are the rules
// the service applies, so a local mirror and a test double answer as it would.
// Thread: pure functions on values.
namespace cloudtree {

// The keys of `path`, or none when a key is empty or has characters other than
// [A-Za-z0-9_-] (the service refuses such paths).
std::optional<QStringList> splitPath(const QString& path);

// The value at `path`: a leaf, a map, or an invalid QVariant when nothing is there.
QVariant valueAt(const QVariant& tree, const QStringList& path);

// Replaces the node at `path` by `value` (an invalid QVariant removes it); maps emptied on
// the way are removed, and a leaf at or above `path` gives way to the maps below it.
void replace(QVariant& tree, const QStringList& path, const QVariant& value);

// A multi-child update at `path`: each given child is replaced (a null one removed), the
// others stay.
void updateChildren(QVariant& tree, const QStringList& path, const QVariantMap& children);

}  // namespace cloudtree
}  // namespace tarnwick
