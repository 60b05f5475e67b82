#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tarnwick {

// A key-value store of property-list values: booleans, signed and unsigned 64-bit integers,
// doubles, strings, dates (QDateTime), data (QByteArray), arrays (QVariantList) and
// dictionaries (QVariantMap) of these. A value reads back with the type it was stored with.
// Thread: implementations are safe for concurrent use.
class FTUserDefaultsStorage {
public:
    virtual ~FTUserDefaultsStorage() = default;
    // The stored value, or an invalid QVariant when the key is absent.
    virtual QVariant objectForKey(const QString& key) const = 0;
    // Stores a value; an invalid QVariant removes the key.
    virtual void setObject(const QVariant& value, const QString& key) = 0;
    // All stored key-value pairs.
    virtual QVariantMap dictionaryRepresentation() const = 0;
};

}  // namespace tarnwick
