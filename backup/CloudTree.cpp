/*
 * Implements the tree rules: checking path keys, looking up a node, and a recursive replace that
 * prunes empty maps. replace rebuilds each map on the way back up, so removing the last child of a
 * map removes that map too. updateChildren is one replace per given child.
 */
#include "backup/CloudTree.h"

namespace tarnwick::cloudtree {

namespace {

bool isValidKey(const QString& key) {
    if (key.isEmpty()) return false;
    // The check below c.unicode() < 128 rejects non-ASCII letters and digits that isLetterOrNumber
    // alone would accept.
    for (QChar c : key)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return false;
    return true;
}

bool isMap(const QVariant& value) {
    return value.metaType().id() == QMetaType::QVariantMap;
}

}  // namespace

std::optional<QStringList> splitPath(const QString& path) {
    // Empty keys fail validation, so "", "a//b", "/a" and "a/" are all refused.
    const QStringList keys = path.split(QLatin1Char('/'));
    for (const QString& key : keys)
        if (!isValidKey(key)) return std::nullopt;
    return keys;
}

QVariant valueAt(const QVariant& tree, const QStringList& path) {
    QVariant node = tree;
    for (const QString& key : path) {
        // A path that runs through a leaf finds nothing.
        if (!isMap(node)) return {};
        node = node.toMap().value(key);
    }
    return node;
}

void replace(QVariant& tree, const QStringList& path, const QVariant& value) {
    if (path.isEmpty()) {
        tree = value;
        return;
    }
    // A leaf standing in the way is replaced by a fresh map.
    QVariantMap map = isMap(tree) ? tree.toMap() : QVariantMap();
    QVariant child = map.value(path.first());
    replace(child, path.mid(1), value);
    // Removing users/u1/backups/b1 when b1 is the only backup also drops backups, then u1, then
    // users if it empties, leaving the whole tree invalid.
    if (child.isValid() && !(isMap(child) && child.toMap().isEmpty()))
        map.insert(path.first(), child);
    else
        map.remove(path.first());
    tree = map.isEmpty() ? QVariant() : QVariant(map);
}

void updateChildren(QVariant& tree, const QStringList& path, const QVariantMap& children) {
    for (auto child = children.begin(); child != children.end(); ++child)
        replace(tree, path + QStringList{child.key()},
                child.value().isNull() ? QVariant() : child.value());
}

}  // namespace tarnwick::cloudtree
