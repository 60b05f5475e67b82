#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <utility>

namespace tarnwick {

// The outcome of a write. `stored` is false when the value did not reach the store; `error`
// then says why in one readable line, and the key still reads as before the write.
struct StorageWriteResult {
    bool stored = true;
    QString error;

    static StorageWriteResult failure(QString why) { return {false, std::move(why)}; }
    explicit operator bool() const { return stored; }
};

// A key-value store of property-list values: booleans, signed and unsigned 64-bit integers,
// doubles, strings, dates (QDateTime), data (QByteArray), arrays (QVariantList) and
// dictionaries (QVariantMap) of these. A value reads back with the type it was stored with.
// Thread: implementations are safe for concurrent use.
class FTUserDefaultsStorage {
public:
    virtual ~FTUserDefaultsStorage() = default;
    // The stored value, or an invalid QVariant when the key is absent.
    virtual QVariant objectForKey(const QString& key) const = 0;
    // Stores a value; an invalid QVariant removes the key. A failed write changes nothing
    // that reads see.
    virtual StorageWriteResult setObject(const QVariant& value, const QString& key) = 0;
    // All stored key-value pairs.
    virtual QVariantMap dictionaryRepresentation() const = 0;
};

}  // namespace tarnwick
