/*
 * Writes a QVariant tree as an NSKeyedArchiver binary property list and reads such an archive back
 * into a QVariant tree. ArchiveEncoder flattens the tree into the "$objects" array, where
 * containers hold UIDs that point at their members, and it shares one entry between equal strings
 * and between uses of the same class name. Decoding runs in three stages: BinaryListChecker vets
 * the raw bytes, libplist parses them, and ArchiveDecoder follows the UIDs from "$top"/"root" to
 * rebuild the values. Both the checker and the decoder bound depth, expansion and cycles, because
 * the bplist's own references and the archive's UID links form two separate graphs.
 */
#include "backup/KeyedArchive.h"

#include <plist/plist.h>

#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QStringList>
#include <QTimeZone>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/Clock.h"

namespace tarnwick {

namespace {

// Written into "$archiver", and decoding refuses any archive whose "$archiver" is a different
// string.
constexpr const char* kArchiverName = "NSKeyedArchiver";
// Written into "$version", and decoding refuses any other number, including a missing or
// non-integer version.
constexpr uint64_t kArchiveVersion = 100000;
// Always the first entry of "$objects", so UID 0 refers to it; the decoder refuses a value that
// points at UID 0.
constexpr const char* kNullMarker = "$null";

// Frees a libplist node when its owning PlistPtr goes away, so every early return releases the
// tree.
struct PlistDeleter {
    void operator()(plist_t node) const {
        if (node) plist_free(node);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Names a value's type for error messages, using "invalid" when the meta type reports no name.
QString typeName(const QVariant& value) {
    return QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "invalid");
}

// ---------------------------------------------------------------------------------------------
// Encoding

class ArchiveEncoder {
public:
    // "$null" is placed at index 0 first, so the first real object gets UID 1, which matches
    // count_ starting at 1.
    ArchiveEncoder() : objects_(plist_new_array()) {
        plist_array_append_item(objects_.get(), plist_new_string(kNullMarker));
    }

    // The archive with `root` as its root object, or the reason it cannot be made.
    ArchiveResult<QByteArray> encode(const QVariant& root) {
        // The root starts at depth 0; when encoding fails, error_ holds the first reason recorded.
        const std::optional<uint64_t> rootUid = encodeValue(root, 0);
        if (!rootUid) return ArchiveResult<QByteArray>::failure(error_);
        // The top-level dictionary has four keys: "$version", "$archiver", "$top" (whose "root" is
        // the root's UID) and "$objects".
        PlistPtr top(plist_new_dict());
        plist_dict_set_item(top.get(), "$version", plist_new_uint(kArchiveVersion));
        plist_dict_set_item(top.get(), "$archiver", plist_new_string(kArchiverName));
        plist_t topEntry = plist_new_dict();
        plist_dict_set_item(topEntry, "root", plist_new_uid(*rootUid));
        plist_dict_set_item(top.get(), "$top", topEntry);
        // Ownership of the object array passes to `top`, which leaves objects_ empty, so each
        // encoder can encode only once. If encoding failed earlier, objects_ still owns the array
        // and frees it.
        plist_dict_set_item(top.get(), "$objects", objects_.release());
        char* bytes = nullptr;
        uint32_t length = 0;
        // plist_to_bin allocates the output buffer; if no buffer comes back, the write is treated
        // as failed.
        plist_to_bin(top.get(), &bytes, &length);
        if (!bytes) return ArchiveResult<QByteArray>::failure("the property list could not be written");
        // The bytes are copied into the QByteArray before libplist's buffer is released.
        QByteArray data(bytes, qsizetype(length));
        plist_to_bin_free(bytes);
        return ArchiveResult<QByteArray>::success(std::move(data));
    }

private:
    // Returns the index the node now has in "$objects". For example, the first call after
    // construction returns 1 and leaves count_ at 2.
    uint64_t append(plist_t node) {
        plist_array_append_item(objects_.get(), node);
        return count_++;
    }

    // Appends one class entry per name and reuses it afterwards, so two dates share a single
    // "NSDate" entry. Each entry's "$classes" chain lists the name and then "NSObject".
    uint64_t classUid(const QString& name) {
        if (auto found = classes_.find(name); found != classes_.end()) return *found;
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "$classname", plist_new_string(name.toUtf8().constData()));
        plist_t chain = plist_new_array();
        plist_array_append_item(chain, plist_new_string(name.toUtf8().constData()));
        plist_array_append_item(chain, plist_new_string("NSObject"));
        plist_dict_set_item(entry, "$classes", chain);
        const uint64_t uid = append(entry);
        classes_.insert(name, uid);
        return uid;
    }

    // Only the first reason is kept. The failure then travels up as nullopt through every caller,
    // and none of them records a message of its own.
    std::optional<uint64_t> fail(const QString& why) {
        if (error_.isEmpty()) error_ = why;
        return std::nullopt;
    }

    // Depths 0 through maxDepth are accepted, using the default-constructed limits; each container
    // level adds one.
    std::optional<uint64_t> encodeValue(const QVariant& value, size_t depth) {
        if (depth > KeyedArchiveLimits{}.maxDepth)
            return fail(QStringLiteral("values are nested deeper than %1 levels")
                            .arg(KeyedArchiveLimits{}.maxDepth));
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            return append(plist_new_bool(value.toBool()));
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::SChar:
        case QMetaType::Char:
            // Signed values keep their 64-bit pattern in the unsigned node. The decoder reads that
            // pattern back as qint64, so -1 goes out as all one-bits and comes back as -1.
            return append(plist_new_uint(uint64_t(value.toLongLong())));
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const qulonglong unsignedValue = value.toULongLong();
            // These values are refused because the decoder reads every integer as qint64. For
            // example, 2^63 would come back negative.
            if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
                return fail(QStringLiteral("the unsigned integer %1 is above the signed 64-bit range")
                                .arg(unsignedValue));
            return append(plist_new_uint(uint64_t(unsignedValue)));
        }
        case QMetaType::Double:
        case QMetaType::Float:
            // A float is widened to double before it is stored.
            return append(plist_new_real(value.toDouble()));
        case QMetaType::QString:
            // Equal strings share one entry; see stringUid.
            return stringUid(value.toString());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return append(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
        }
        // The date node is appended before its class entry, so it gets the lower UID. An invalid
        // QDateTime is refused rather than converted.
        case QMetaType::QDateTime: {
            const QDateTime date = value.toDateTime();
            if (!date.isValid()) return fail(QStringLiteral("an invalid date cannot be archived"));
            plist_t node = plist_new_dict();
            const uint64_t uid = append(node);
            plist_dict_set_item(node, "NS.time",
                                plist_new_real(Clock::referenceSecondsFromDate(date)));
            plist_dict_set_item(node, "$class", plist_new_uid(classUid("NSDate")));
            return uid;
        }
        case QMetaType::QVariantList:
        // toList turns a QStringList into a list of string variants, which is then archived as an
        // NSArray.
        case QMetaType::QStringList:
            return encodeArray(value.toList(), depth);
        case QMetaType::QVariantMap:
            return encodeDictionary(value.toMap(), depth);
        // Copying into a QVariantMap sorts the keys, so the output does not depend on the hash's
        // iteration order.
        case QMetaType::QVariantHash: {
            const QVariantHash hash = value.toHash();
            QVariantMap map;
            for (auto entry = hash.begin(); entry != hash.end(); ++entry) map.insert(entry.key(), entry.value());
            return encodeDictionary(map, depth);
        }
        // Any other type, an empty QVariant included, ends the whole encoding with the type name
        // in the message.
        default:
            return fail(QStringLiteral("a value of type %1 cannot be archived").arg(typeName(value)));
        }
    }

    // Dictionary keys and string values share this table, so a key "a" and a value "a" get the
    // same UID. This never fails; the optional only matches the other encoders' signatures.
    std::optional<uint64_t> stringUid(const QString& text) {
        if (auto found = strings_.find(text); found != strings_.end()) return *found;
        const uint64_t uid = append(plist_new_string(text.toUtf8().constData()));
        strings_.insert(text, uid);
        return uid;
    }

    std::optional<uint64_t> encodeArray(const QVariantList& items, size_t depth) {
        // The container takes its place before its members, as an archiver walks the graph.
        plist_t node = plist_new_dict();
        // If a member fails, the half-built node stays in objects_, but encode then discards the
        // whole result. For example, [“a”] from a fresh encoder gives array 1, "a" 2 and the
        // NSArray class entry 3.
        const uint64_t uid = append(node);
        plist_t members = plist_new_array();
        plist_dict_set_item(node, "NS.objects", members);
        for (const QVariant& item : items) {
            const auto itemUid = encodeValue(item, depth + 1);
            if (!itemUid) return std::nullopt;
            plist_array_append_item(members, plist_new_uid(*itemUid));
        }
        // The class entry is looked up only after the members, so on first use it is appended
        // after them.
        plist_dict_set_item(node, "$class", plist_new_uid(classUid("NSArray")));
        return uid;
    }

    // Keys and values go into two parallel arrays in the same order. For example, {"k": true} from
    // a fresh encoder gives dictionary 1, "k" 2, true 3 and NSDictionary 4.
    std::optional<uint64_t> encodeDictionary(const QVariantMap& entries, size_t depth) {
        plist_t node = plist_new_dict();
        const uint64_t uid = append(node);
        plist_t keys = plist_new_array();
        plist_t members = plist_new_array();
        plist_dict_set_item(node, "NS.keys", keys);
        plist_dict_set_item(node, "NS.objects", members);
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            const auto keyUid = stringUid(entry.key());
            const auto valueUid = encodeValue(entry.value(), depth + 1);
            // stringUid always succeeds, so in practice this check catches only a failed value.
            if (!keyUid || !valueUid) return std::nullopt;
            plist_array_append_item(keys, plist_new_uid(*keyUid));
            plist_array_append_item(members, plist_new_uid(*valueUid));
        }
        plist_dict_set_item(node, "$class", plist_new_uid(classUid("NSDictionary")));
        return uid;
    }

    // Owned here until encode hands it over to the top-level dictionary.
    PlistPtr objects_;
    uint64_t count_ = 1;  // "$null" is there from the start
    // Maps text to the UID of its string entry, for sharing.
    QHash<QString, uint64_t> strings_;
    // Maps a class name to the UID of its class entry.
    QHash<QString, uint64_t> classes_;
    // Empty until the first failure, then fixed.
    QString error_;
};

// ---------------------------------------------------------------------------------------------
// The binary property list's structure, checked before libplist parses it, so that the parser
// only ever sees in-bounds offsets, references to existing objects, no cycles and a bounded
// nesting and expansion.

class BinaryListChecker {
public:
    // Borrows the byte array's storage, so the bytes must outlive the checker. decodeKeyedArchive
    // uses it only as a temporary.
    BinaryListChecker(const QByteArray& bytes, const KeyedArchiveLimits& limits)
        : data_(reinterpret_cast<const uint8_t*>(bytes.constData())),
          size_(uint64_t(bytes.size())),
          limits_(limits) {}

    // An empty string when the structure is sound, else the first fault found.
    QString check() {
        // The header is "bplist00"; the trailer is the fixed 32-byte block at the end.
        static constexpr uint64_t kHeaderSize = 8, kTrailerSize = 32;
        if (size_ > limits_.maxBytes)
            return QStringLiteral("the archive has %1 bytes, more than the %2 allowed")
                .arg(size_)
                .arg(limits_.maxBytes);
        if (size_ < kHeaderSize + kTrailerSize)
            return QStringLiteral("the archive is truncated (%1 bytes)").arg(size_);
        if (std::memcmp(data_, "bplist00", kHeaderSize) != 0)
            return QStringLiteral("the archive does not start with the header \"bplist00\"");
        const uint8_t* trailer = data_ + size_ - kTrailerSize;
        // Byte 6 of the trailer is the width of an offset and byte 7 the width of an object
        // reference. Three 8-byte big-endian fields follow: the object count, the top object's
        // index and the start of the offset table.
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objectCount_ = readUnsigned(trailer + 8, 8);
        const uint64_t topObject = readUnsigned(trailer + 16, 8);
        const uint64_t tableOffset = readUnsigned(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            return QStringLiteral("the trailer gives offsets of %1 and references of %2 bytes")
                .arg(offsetSize_)
                .arg(refSize_);
        if (objectCount_ == 0) return QStringLiteral("the object table is empty");
        if (objectCount_ > limits_.maxObjects)
            return QStringLiteral("the archive has %1 objects, more than the %2 allowed")
                .arg(objectCount_)
                .arg(limits_.maxObjects);
        if (topObject >= objectCount_)
            return QStringLiteral("the top object %1 is outside the object table of %2")
                .arg(topObject)
                .arg(objectCount_);
        // objectEnd_ first marks where the trailer begins. The division keeps the size check free
        // of overflow: with objectEnd_ 100, a table at 90 and 2-byte offsets, at most 5 objects
        // fit.
        objectEnd_ = size_ - kTrailerSize;
        if (tableOffset < kHeaderSize || tableOffset > objectEnd_ ||
            objectCount_ > (objectEnd_ - tableOffset) / offsetSize_)
            return QStringLiteral("the offset table at %1 does not fit in the archive").arg(tableOffset);
        // From here on, objects must lie between the header and the offset table, and every fits()
        // check uses this bound.
        objectEnd_ = tableOffset;

        // Each object is recorded before the graph is walked, because references may point forward
        // to objects not yet read.
        objects_.resize(objectCount_);
        for (uint64_t index = 0; index < objectCount_; ++index) {
            const uint64_t offset = readUnsigned(data_ + tableOffset + index * offsetSize_, offsetSize_);
            if (offset < kHeaderSize || offset >= objectEnd_)
                return QStringLiteral("object %1 has the offset %2, outside the object area")
                    .arg(index)
                    .arg(offset);
            if (QString fault = checkObject(index, offset); !fault.isEmpty()) return fault;
        }
        // This runs only after every object passed, so each reference is known to be in range.
        return checkGraph(topObject);
    }

private:
    // What the graph walk needs about one object: its marker, and where and how many references it
    // holds.
    struct ObjectInfo {
        uint8_t marker = 0;
        // The offset where the object's reference list starts.
        uint64_t referencesAt = 0;
        // For a dictionary this is twice the entry count.
        uint64_t referenceCount = 0;
        uint64_t keyCount = 0;  // the first keyCount references of a dictionary are its keys
    };

    // Reads `width` bytes as a big-endian number. Every caller passes a width of at most 8, so
    // nothing is shifted out.
    static uint64_t readUnsigned(const uint8_t* at, uint64_t width) {
        uint64_t value = 0;
        for (uint64_t i = 0; i < width; ++i) value = (value << 8) | at[i];
        return value;
    }

    // Written as a subtraction, so that `at + length` cannot wrap around.
    bool fits(uint64_t at, uint64_t length) const { return at <= objectEnd_ && length <= objectEnd_ - at; }

    // Reads the element count of the object whose marker is at `offset`; `contentAt` is where
    // its content starts.
    QString readCount(uint64_t index, uint64_t offset, uint64_t* count, uint64_t* contentAt) const {
        // A low nibble below 15 is the count itself. 15 means an integer object follows, with
        // marker 0x1n, n ≤ 3, holding 1<<n bytes. For example, 0x5F 0x11 0x01 0x2C gives a count
        // of 300, with content at offset+4.
        const uint8_t low = data_[offset] & 0x0F;
        if (low != 0x0F) {
            *count = low;
            *contentAt = offset + 1;
            return {};
        }
        if (!fits(offset + 1, 1) || (data_[offset + 1] & 0xF0) != 0x10 || (data_[offset + 1] & 0x0F) > 3)
            return QStringLiteral("object %1 has a malformed length").arg(index);
        const uint64_t width = uint64_t(1) << (data_[offset + 1] & 0x0F);
        if (!fits(offset + 2, width)) return QStringLiteral("object %1 is truncated").arg(index);
        *count = readUnsigned(data_ + offset + 2, width);
        *contentAt = offset + 2 + width;
        return {};
    }

    // Checks one object's marker and that its payload lies inside the object area. Only arrays and
    // dictionaries get references recorded.
    QString checkObject(uint64_t index, uint64_t offset) {
        const uint8_t marker = data_[offset];
        ObjectInfo& info = objects_[index];
        info.marker = marker;
        const auto truncated = [index] { return QStringLiteral("object %1 runs past the object area").arg(index); };
        const uint8_t kind = marker >> 4, low = marker & 0x0F;
        uint64_t count = 0, contentAt = 0;
        switch (kind) {
        case 0x0:
            // Only 0x08 (false) and 0x09 (true) are accepted in this group.
            if (marker != 0x08 && marker != 0x09)
                return QStringLiteral("object %1 has the unsupported marker 0x%2").arg(index).arg(marker, 2, 16, QLatin1Char('0'));
            return {};
        case 0x1:
            if (low > 3) return QStringLiteral("object %1 is an integer wider than 8 bytes").arg(index);
            // The integer holds 1<<low bytes, from 1 to 8.
            return fits(offset + 1, uint64_t(1) << low) ? QString() : truncated();
        case 0x2:
            // Only 4-byte and 8-byte reals are accepted.
            if (low != 2 && low != 3) return QStringLiteral("object %1 is a real of an unknown width").arg(index);
            return fits(offset + 1, uint64_t(1) << low) ? QString() : truncated();
        case 0x3:
            // A date is the single marker 0x33 followed by 8 bytes.
            if (marker != 0x33) return QStringLiteral("object %1 is a malformed date").arg(index);
            return fits(offset + 1, 8) ? QString() : truncated();
        case 0x4:
        case 0x5:
        case 0x6: {
            if (QString fault = readCount(index, offset, &count, &contentAt); !fault.isEmpty()) return fault;
            // Kind 0x6 holds two bytes per unit, so a count above half the range would wrap when
            // doubled.
            if (kind == 0x6 && count > std::numeric_limits<uint64_t>::max() / 2) return truncated();
            return fits(contentAt, kind == 0x6 ? count * 2 : count) ? QString() : truncated();
        }
        case 0x8:
            // A UID holds low+1 bytes, from 1 to 16, and only the span is checked.
            return fits(offset + 1, uint64_t(low) + 1) ? QString() : truncated();
        case 0xA:
        case 0xD: {
            if (QString fault = readCount(index, offset, &count, &contentAt); !fault.isEmpty()) return fault;
            const uint64_t references = kind == 0xD ? count * 2 : count;
            // Testing count first keeps the doubled count meaningful, and min() keeps the
            // subtraction from going below zero. For example, with objectEnd_ 100, content at 90
            // and 2-byte references, 5 references fit, so a dictionary claiming 3 entries (6
            // references) is refused.
            if (count > objectEnd_ || references > (objectEnd_ - std::min(contentAt, objectEnd_)) / refSize_)
                return QStringLiteral("object %1 claims %2 members, more than the archive holds")
                    .arg(index)
                    .arg(count);
            info.referencesAt = contentAt;
            info.referenceCount = references;
            info.keyCount = kind == 0xD ? count : 0;
            // Every reference is range-checked here, so checkGraph can index objects_ and its
            // state arrays directly.
            for (uint64_t i = 0; i < references; ++i) {
                const uint64_t target = reference(info, i);
                if (target >= objectCount_)
                    return QStringLiteral("object %1 refers to object %2, outside the object table of %3")
                        .arg(index)
                        .arg(target)
                        .arg(objectCount_);
            }
            return {};
        }
        default:
            return QStringLiteral("object %1 has the unsupported marker 0x%2")
                .arg(index)
                .arg(marker, 2, 16, QLatin1Char('0'));
        }
    }

    // Reads the i-th reference of an object whose reference list was already bounds-checked.
    uint64_t reference(const ObjectInfo& info, uint64_t i) const {
        return readUnsigned(data_ + info.referencesAt + i * refSize_, refSize_);
    }

    // Walks the tree below the top object without recursion: refuses cycles, nesting beyond
    // the depth bound, dictionary keys that are not strings and a tree that expands (shared
    // objects counted at every place they appear) beyond the value bound.
    QString checkGraph(uint64_t top) {
        // An object is kOnPath while it is on the current path, so meeting it again means a cycle.
        // A kDone object is shared and is not walked again.
        enum : uint8_t { kUnvisited, kOnPath, kDone };
        std::vector<uint8_t> state(objectCount_, kUnvisited);
        // Each finished object's expanded size, capped at maxValues + 1.
        std::vector<uint64_t> expanded(objectCount_, 0);
        struct Frame {
            uint64_t object;
            uint64_t next;
        };
        std::vector<Frame> path{{top, 0}};
        state[top] = kOnPath;
        while (!path.empty()) {
            Frame& frame = path.back();
            const ObjectInfo& info = objects_[frame.object];
            if (frame.next < info.referenceCount) {
                const uint64_t child = reference(info, frame.next);
                const bool isKey = frame.next < info.keyCount;
                ++frame.next;
                // Keys must be strings of either kind: 0x5 or 0x6.
                if (isKey && (objects_[child].marker >> 4) != 0x5 && (objects_[child].marker >> 4) != 0x6)
                    return QStringLiteral("object %1 has a key that is not a string").arg(frame.object);
                if (state[child] == kOnPath)
                    return QStringLiteral("object %1 contains itself (a reference cycle)").arg(child);
                if (state[child] == kUnvisited) {
                    // path includes the top object, so at most maxDepth objects are ever on the
                    // path.
                    if (path.size() >= limits_.maxDepth)
                        return QStringLiteral("the property list is nested deeper than %1 levels").arg(limits_.maxDepth);
                    state[child] = kOnPath;
                    path.push_back({child, 0});
                }
                continue;
            }
            // Children are all kDone by now, so their sizes are final. Shared children count once
            // per reference: if A refers twice to B, and B refers to one leaf, B is 2 and A is
            // 1+2+2 = 5. The cap keeps the sum from overflowing.
            uint64_t total = 1;
            for (uint64_t i = 0; i < info.referenceCount; ++i)
                total = std::min<uint64_t>(total + expanded[reference(info, i)], limits_.maxValues + 1);
            expanded[frame.object] = total;
            state[frame.object] = kDone;
            path.pop_back();
        }
        // Only the top's total decides, and it already includes every place where each shared
        // object appears.
        if (expanded[top] > limits_.maxValues)
            return QStringLiteral("the property list expands to more than %1 values").arg(limits_.maxValues);
        return {};
    }

    // Borrowed from the archive's QByteArray.
    const uint8_t* data_;
    uint64_t size_;
    KeyedArchiveLimits limits_;
    uint8_t offsetSize_ = 0, refSize_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t objectEnd_ = 0;
    std::vector<ObjectInfo> objects_;
};

// ---------------------------------------------------------------------------------------------
// The archive's object graph.

QString stringOf(plist_t node) {
    // Returns an empty QString when libplist gives back no text pointer.
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
}

// True only for a string node whose text equals `expected` exactly.
bool isString(plist_t node, const char* expected) {
    return node && plist_get_node_type(node) == PLIST_STRING && stringOf(node) == QLatin1String(expected);
}

// Rebuilds QVariants by following UIDs through "$objects". These UID links are values inside the
// property list, which the checker cannot see, so the decoder bounds depth, cycles and expansion
// again.
class ArchiveDecoder {
public:
    // Holds raw pointers into the parsed tree, so that tree must outlive the decoder, as `top`
    // does in decodeKeyedArchive.
    ArchiveDecoder(plist_t objects, const KeyedArchiveLimits& limits)
        : objects_(itemsOf(objects)), objectCount_(objects_.size()), onPath_(objectCount_, false), limits_(limits) {}

    // The root is decoded at depth 0.
    std::optional<QVariant> decodeRoot(plist_t rootReference) { return decodeReference(rootReference, 0); }
    const QString& error() const { return error_; }

private:
    // Keeps only the first reason; later nullopt returns pass through without replacing it.
    std::optional<QVariant> fail(const QString& why) {
        if (error_.isEmpty()) error_ = why;
        return std::nullopt;
    }

    // The items of an array in order. libplist finds an item by index by walking the list, so
    // a graph of thousands of objects is indexed once.
    static std::vector<plist_t> itemsOf(plist_t array) {
        std::vector<plist_t> items;
        items.reserve(plist_array_get_size(array));
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(array, &iterator);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(array, iterator, &item);
            if (!item) break;
            items.push_back(item);
        }
        free(iterator);
        return items;
    }

    // Returns nullopt for a missing node or any node that is not a UID.
    std::optional<uint64_t> uidOf(plist_t node) {
        if (!node || plist_get_node_type(node) != PLIST_UID) return std::nullopt;
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        return uid;
    }

    // The range check comes before onPath_ is indexed. onPath_ is cleared after each visit, so an
    // object shared by two siblings is not mistaken for a cycle, although it is counted in
    // valueCount_ each time it is reached.
    std::optional<QVariant> decodeReference(plist_t reference, size_t depth) {
        const auto uid = uidOf(reference);
        if (!uid) return fail(QStringLiteral("a reference is not a UID"));
        if (*uid == 0) return fail(QStringLiteral("a value refers to $null"));
        if (*uid >= objectCount_)
            return fail(QStringLiteral("the UID %1 is outside $objects (%2 entries)").arg(*uid).arg(objectCount_));
        if (onPath_[*uid]) return fail(QStringLiteral("object %1 contains itself (a reference cycle)").arg(*uid));
        // The root is at depth 0, so depths 0 through maxDepth-1 are decoded.
        if (depth >= limits_.maxDepth)
            return fail(QStringLiteral("the archive is nested deeper than %1 levels").arg(limits_.maxDepth));
        if (++valueCount_ > limits_.maxValues)
            return fail(QStringLiteral("the archive expands to more than %1 values").arg(limits_.maxValues));
        onPath_[*uid] = true;
        auto value = decodeObject(*uid, objects_[*uid], depth);
        onPath_[*uid] = false;
        return value;
    }

    // Plain nodes become values directly; dictionaries are class instances and go to
    // decodeInstance.
    std::optional<QVariant> decodeObject(uint64_t uid, plist_t node, size_t depth) {
        switch (plist_get_node_type(node)) {
        case PLIST_STRING:
            return QVariant(stringOf(node));
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return QVariant(flag != 0);
        }
        case PLIST_UINT: {
            // libplist gives every integer as 64 bits; 8-byte integers are signed on disk.
            uint64_t raw = 0;
            plist_get_uint_val(node, &raw);
            // The 64-bit pattern is read as signed, so 0xFFFFFFFFFFFFFFFF becomes -1.
            return QVariant(qint64(raw));
        }
        case PLIST_REAL: {
            double real = 0;
            plist_get_real_val(node, &real);
            return QVariant(real);
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            return QVariant(QByteArray(bytes, qsizetype(length)));
        }
        case PLIST_DATE: {
            int32_t seconds = 0, microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // The whole seconds and the microseconds are combined into fractional seconds before
            // the range check.
            return dateFromReferenceSeconds(double(seconds) + double(microseconds) / 1e6, uid);
        }
        case PLIST_DICT:
            return decodeInstance(uid, node, depth);
        default:
            return fail(QStringLiteral("object %1 is of a kind an archive does not hold").arg(uid));
        }
    }

    std::optional<QVariant> dateFromReferenceSeconds(double seconds, uint64_t uid) {
        // Beyond ±10 000 years a date means nothing to a timer; it also keeps the arithmetic finite.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 3.2e11)
            return fail(QStringLiteral("object %1 is a date out of range").arg(uid));
        // The result is converted to UTC, so the decoded value does not depend on the zone that
        // Clock returns.
        return QVariant(Clock::dateFromReferenceSeconds(seconds).toTimeZone(QTimeZone::utc()));
    }

    // Resolves "$class" directly, not through decodeReference, so the class entry counts toward
    // neither the depth nor the value bound. Any malformed step gives an empty name, which
    // decodeInstance treats as a failure.
    QString classNameOf(uint64_t uid, plist_t node) {
        const auto classUid = uidOf(plist_dict_get_item(node, "$class"));
        if (!classUid || *classUid == 0 || *classUid >= objectCount_) return {};
        plist_t entry = objects_[*classUid];
        if (plist_get_node_type(entry) != PLIST_DICT) return {};
        plist_t name = plist_dict_get_item(entry, "$classname");
        Q_UNUSED(uid);
        return name && plist_get_node_type(name) == PLIST_STRING ? stringOf(name) : QString();
    }

    // The UIDs of an "NS.keys" or "NS.objects" member, or null when it is missing or not an array.
    static plist_t referenceArray(plist_t node, const char* key) {
        plist_t array = plist_dict_get_item(node, key);
        return array && plist_get_node_type(array) == PLIST_ARRAY ? array : nullptr;
    }

    // Chooses how to decode by class name. The mutable and immutable variants of each class decode
    // identically, and any other class is refused.
    std::optional<QVariant> decodeInstance(uint64_t uid, plist_t node, size_t depth) {
        const QString className = classNameOf(uid, node);
        if (className.isEmpty())
            return fail(QStringLiteral("object %1 has no readable $class").arg(uid));
        if (className == QLatin1String("NSDictionary") || className == QLatin1String("NSMutableDictionary")) {
            plist_t keys = referenceArray(node, "NS.keys");
            plist_t values = referenceArray(node, "NS.objects");
            // The two arrays must have the same length; keys and values pair up by index.
            if (!keys || !values || plist_array_get_size(keys) != plist_array_get_size(values))
                return fail(QStringLiteral("dictionary %1 has no matching NS.keys and NS.objects").arg(uid));
            QVariantMap map;
            const std::vector<plist_t> keyItems = itemsOf(keys), valueItems = itemsOf(values);
            for (size_t i = 0; i < keyItems.size() && i < valueItems.size(); ++i) {
                auto key = decodeReference(keyItems[i], depth + 1);
                if (!key) return std::nullopt;
                // A key may be a plain string or an NSString instance, since both decode to
                // QString.
                if (key->metaType().id() != QMetaType::QString)
                    return fail(QStringLiteral("dictionary %1 has a key that is not a string").arg(uid));
                auto value = decodeReference(valueItems[i], depth + 1);
                if (!value) return std::nullopt;
                // A repeated key overwrites the earlier one, so {"a":1, "a":2} decodes to {"a":2}.
                map.insert(key->toString(), *value);
            }
            return QVariant(map);
        }
        if (className == QLatin1String("NSArray") || className == QLatin1String("NSMutableArray")) {
            plist_t members = referenceArray(node, "NS.objects");
            if (!members) return fail(QStringLiteral("array %1 has no NS.objects").arg(uid));
            QVariantList list;
            // Members are decoded in order, each one level deeper, and the first failure ends the
            // array.
            for (plist_t item : itemsOf(members)) {
                auto member = decodeReference(item, depth + 1);
                if (!member) return std::nullopt;
                list.append(*member);
            }
            return QVariant(list);
        }
        if (className == QLatin1String("NSDate")) {
            plist_t time = plist_dict_get_item(node, "NS.time");
            if (!time || (plist_get_node_type(time) != PLIST_REAL && plist_get_node_type(time) != PLIST_UINT))
                return fail(QStringLiteral("date %1 has no NS.time").arg(uid));
            double seconds = 0;
            if (plist_get_node_type(time) == PLIST_REAL) {
                plist_get_real_val(time, &seconds);
            } else {
                uint64_t whole = 0;
                plist_get_uint_val(time, &whole);
                // An integer time is read as signed before widening, the same as plain integers.
                seconds = double(qint64(whole));
            }
            return dateFromReferenceSeconds(seconds, uid);
        }
        if (className == QLatin1String("NSMutableString") || className == QLatin1String("NSString")) {
            plist_t text = plist_dict_get_item(node, "NS.string");
            if (!text || plist_get_node_type(text) != PLIST_STRING)
                return fail(QStringLiteral("string %1 has no NS.string").arg(uid));
            return QVariant(stringOf(text));
        }
        if (className == QLatin1String("NSMutableData") || className == QLatin1String("NSData")) {
            plist_t bytes = plist_dict_get_item(node, "NS.bytes");
            if (!bytes || plist_get_node_type(bytes) != PLIST_DATA)
                return fail(QStringLiteral("data %1 has no NS.bytes").arg(uid));
            uint64_t length = 0;
            const char* pointer = plist_get_data_ptr(bytes, &length);
            return QVariant(QByteArray(pointer, qsizetype(length)));
        }
        // The class name is cut to 64 characters so that a long name cannot swell the message.
        return fail(QStringLiteral("object %1 is of the class %2, which a backup does not hold")
                        .arg(uid)
                        .arg(className.left(64)));
    }

    // Indexed once so that each UID lookup takes constant time.
    std::vector<plist_t> objects_;
    uint64_t objectCount_;
    // True for the UIDs on the current decoding path.
    std::vector<bool> onPath_;
    KeyedArchiveLimits limits_;
    // Counts every reference decoded, with shared objects counted at each use.
    size_t valueCount_ = 0;
    QString error_;
};

}  // namespace

// Uses a new encoder for each call, because encode hands its object array over to the top-level
// dictionary.
ArchiveResult<QByteArray> encodeKeyedArchive(const QVariant& root) {
    return ArchiveEncoder().encode(root);
}

// The structure check runs first, so libplist parses only bytes that passed it. The archive's own
// keys are then validated, and the decoder runs last.
ArchiveResult<QVariant> decodeKeyedArchive(const QByteArray& bytes, const KeyedArchiveLimits& limits) {
    using Result = ArchiveResult<QVariant>;
    if (QString fault = BinaryListChecker(bytes, limits).check(); !fault.isEmpty())
        return Result::failure(fault);
    plist_t parsed = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &parsed);
    // Owns the parsed tree until the function returns, which covers every pointer the decoder
    // holds.
    PlistPtr top(parsed);
    if (!top) return Result::failure(QStringLiteral("the property list could not be parsed"));
    if (plist_get_node_type(top.get()) != PLIST_DICT)
        return Result::failure(QStringLiteral("the top level is not a dictionary"));
    if (!isString(plist_dict_get_item(top.get(), "$archiver"), kArchiverName))
        return Result::failure(QStringLiteral("$archiver is not \"NSKeyedArchiver\""));
    plist_t version = plist_dict_get_item(top.get(), "$version");
    uint64_t versionNumber = 0;
    // A missing or non-integer "$version" leaves versionNumber at 0, which fails the next test.
    if (version && plist_get_node_type(version) == PLIST_UINT) plist_get_uint_val(version, &versionNumber);
    if (versionNumber != kArchiveVersion)
        return Result::failure(QStringLiteral("$version is not %1").arg(kArchiveVersion));
    plist_t objects = plist_dict_get_item(top.get(), "$objects");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || plist_array_get_size(objects) == 0)
        return Result::failure(QStringLiteral("$objects is missing or empty"));
    // Index 0 must be "$null", so UID 0 means the same thing it does for the encoder.
    if (!isString(plist_array_get_item(objects, 0), kNullMarker))
        return Result::failure(QStringLiteral("$objects does not start with \"$null\""));
    plist_t topEntry = plist_dict_get_item(top.get(), "$top");
    // "root" is looked up only when "$top" is a dictionary.
    plist_t root = topEntry && plist_get_node_type(topEntry) == PLIST_DICT
                       ? plist_dict_get_item(topEntry, "root")
                       : nullptr;
    if (!root) return Result::failure(QStringLiteral("$top has no root"));
    ArchiveDecoder decoder(objects, limits);
    auto value = decoder.decodeRoot(root);
    // The decoder's first recorded reason becomes the failure.
    if (!value) return Result::failure(decoder.error());
    return Result::success(*value);
}

}  // namespace tarnwick
