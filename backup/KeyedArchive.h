#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <optional>
#include <utility>

namespace tarnwick {

// A value or the readable reason why there is none.
template <class T>
class ArchiveResult {
public:
    static ArchiveResult success(T value) {
        ArchiveResult result;
        result.value_ = std::move(value);
        return result;
    }
    static ArchiveResult failure(QString error) {
        ArchiveResult result;
        result.error_ = std::move(error);
        return result;
    }
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *value_; }
    const QString& error() const { return error_; }

private:
    std::optional<T> value_;
    QString error_;
};

// Bounds the decoder holds an archive to. An archive beyond any of them is refused with a
// message that names the bound.
struct KeyedArchiveLimits {
    size_t maxBytes = 16 * 1024 * 1024;  // the whole binary property list
    size_t maxObjects = 1 << 20;         // entries of its object table
    size_t maxDepth = 64;                // nesting of containers, in the list and in the graph
    size_t maxValues = 1 << 20;          // values produced, counting every shared one again
};

// The keyed-archive payload of a backup: an object graph in a binary property list
// ("bplist00"). The top level is {"$archiver": "NSKeyedArchiver", "$version": 100000,
// "$top": {"root": UID}, "$objects": [...]}; $objects[0] is "$null", every other entry is one
// archived object, and objects refer to each other by UID (an index into $objects).
// Dictionaries are {"NS.keys": [UID…], "NS.objects": [UID…], "$class": UID}, arrays
// {"NS.objects": [UID…], "$class": UID}, dates {"NS.time": seconds since 2001-01-01 UTC,
// "$class": UID}; a class entry is {"$classname": name, "$classes": [name, …, "NSObject"]}.
// Strings, integers, doubles, booleans and data stand in $objects as themselves.
//
// Values are property-list values as the settings store holds them: bool, signed 64-bit
// integers (unsigned ones up to the signed maximum; they read back signed), double, QString,
// QDateTime (millisecond precision), QByteArray, QVariantList and QVariantMap.
//
// Thread: free functions without shared state; safe from any thread.

// Archives `root`. Fails, naming the value, for a type outside the list above, an unsigned
// integer above the signed 64-bit range, or nesting deeper than the default depth bound.
ArchiveResult<QByteArray> encodeKeyedArchive(const QVariant& root);

// Reads an archive from untrusted bytes: the binary property list's structure is checked
// (header, trailer, offset table, every object's extent and references, nesting, cycles and
// the size of the expanded tree) before it is parsed, then the object graph is resolved with
// every UID checked, cycles refused and the bounds of `limits` held. Never crashes; any
// fault is an error with a readable message.
ArchiveResult<QVariant> decodeKeyedArchive(const QByteArray& bytes,
                                           const KeyedArchiveLimits& limits = {});

}  // namespace tarnwick
