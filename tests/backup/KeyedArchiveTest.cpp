// The keyed-archive payload: round trips, archives written byte for byte from the binary
// property list's layout (header, objects, offset table, trailer), and malformed input.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QDateTime>
#include <QPoint>
#include <QTimeZone>
#include <functional>

#include "backup/KeyedArchive.h"

namespace tarnwick {
namespace {

// ---------------------------------------------------------------------------------------------
// A binary property list written by hand: objects given as their raw bytes (references are
// one byte), offsets of two bytes.

QByteArray ascii(const char* text) {
    // Builds an ASCII string object. Under 15 bytes the length fits in the marker's low nibble, so
    // "$archiver" (9 bytes) starts with 0x59. From 15 bytes up, the nibble is 0xF and the length
    // follows as a one-byte integer object (0x10, length), so "NSKeyedArchiver" (15 bytes) starts
    // 5F 10 0F. The single length byte limits this to strings under 256 bytes.
    const QByteArray bytes(text);
    QByteArray object;
    if (bytes.size() < 15) {
        object.append(char(0x50 | bytes.size()));
    } else {
        object.append(char(0x5F)).append(char(0x10)).append(char(bytes.size()));
    }
    return object + bytes;
}
// A UID object: marker 0x80 means a one-byte UID, and the index byte follows it.
QByteArray uid(uint8_t index) { return QByteArray::fromHex("80") + char(index); }
// A container object: the marker byte, then one byte per reference. The marker's low nibble is the
// count. For a dictionary (0xD_) the count is pairs, so all key references come before all value
// references. The caller keeps the nibble and the list length in agreement.
QByteArray refs(uint8_t marker, std::initializer_list<uint8_t> references) {
    QByteArray object(1, char(marker));
    for (uint8_t r : references) object.append(char(r));
    return object;
}

// Writes the "bplist00" header, then the objects, then the offset table, then the trailer. Each
// object's offset is stored big-endian in two bytes, so the whole object area must stay under
// 65536 bytes.
QByteArray binaryList(const std::vector<QByteArray>& objects, uint64_t top = 0) {
    QByteArray bytes("bplist00");
    std::vector<uint16_t> offsets;
    for (const QByteArray& object : objects) {
        offsets.push_back(uint16_t(bytes.size()));
        bytes += object;
    }
    const uint64_t tableOffset = uint64_t(bytes.size());
    for (uint16_t offset : offsets) bytes.append(char(offset >> 8)).append(char(offset & 0xFF));
    // The trailer is always 32 bytes: six zero bytes, the offset width (2), the reference width
    // (1), then three big-endian 64-bit fields (object count, top object index, offset-table
    // offset). The malformed-input test counts back from the end by these fixed positions.
    QByteArray trailer(6, '\0');
    trailer.append(char(2)).append(char(1));
    auto be64 = [&](uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8) trailer.append(char((v >> shift) & 0xFF));
    };
    be64(objects.size());
    be64(top);
    be64(tableOffset);
    return bytes + trailer;
}

// The archive of {"Name": "Tea", "Count": -2}, as an archiver lays it out.
std::vector<QByteArray> teaArchiveObjects() {
    // Object 0 is the top dictionary: keys 1-4, values 5-8. UIDs index the $objects array (object
    // 8), not this table. In that array, index 0 is $null (11), index 1 is the root (12), indices
    // 2-5 are "Name", "Count", "Tea" and -2, and index 6 is the class (17). The root pairs NS.keys
    // (UIDs 2,3) with NS.objects (UIDs 4,5) and names class 6.
    return {
        /* 0 */ refs(0xD4, {1, 2, 3, 4, 5, 6, 7, 8}),
        /* 1 */ ascii("$archiver"),
        /* 2 */ ascii("$version"),
        /* 3 */ ascii("$top"),
        /* 4 */ ascii("$objects"),
        /* 5 */ ascii("NSKeyedArchiver"),
        /* 6 */ QByteArray::fromHex("12000186A0"),  // 100000
        /* 7 */ refs(0xD1, {9, 10}),
        /* 8 */ refs(0xA7, {11, 12, 13, 14, 15, 16, 17}),
        /* 9 */ ascii("root"),
        /* 10 */ uid(1),
        /* 11 */ ascii("$null"),
        /* 12 */ refs(0xD3, {18, 19, 20, 21, 22, 23}),
        /* 13 */ ascii("Name"),
        /* 14 */ ascii("Count"),
        /* 15 */ ascii("Tea"),
        /* 16 */ QByteArray::fromHex("13FFFFFFFFFFFFFFFE"),  // -2, signed 8 bytes
        /* 17 */ refs(0xD2, {24, 25, 26, 27}),
        /* 18 */ ascii("NS.keys"),
        /* 19 */ ascii("NS.objects"),
        /* 20 */ ascii("$class"),
        /* 21 */ refs(0xA2, {28, 29}),
        /* 22 */ refs(0xA2, {30, 31}),
        /* 23 */ uid(6),
        /* 24 */ ascii("$classname"),
        /* 25 */ ascii("$classes"),
        /* 26 */ ascii("NSDictionary"),
        /* 27 */ refs(0xA2, {26, 32}),
        /* 28 */ uid(2),
        /* 29 */ uid(3),
        /* 30 */ uid(4),
        /* 31 */ uid(5),
        /* 32 */ ascii("NSObject"),
    };
}

// ---------------------------------------------------------------------------------------------
// Archives whose property list is sound but whose object graph is not, built with libplist.

using ObjectsBuilder = std::function<void(plist_t objects)>;

// Builds a well-formed archive envelope with libplist. $objects starts with "$null", so the
// builder's first item is UID 1, and rootUid defaults to it. The inserted nodes belong to `top`,
// so one plist_free releases the whole tree. The serialized buffer is copied into the QByteArray
// before plist_to_bin_free releases it.
QByteArray archiveWith(const ObjectsBuilder& addObjects, uint64_t rootUid = 1) {
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(top, "$version", plist_new_uint(100000));
    plist_t topEntry = plist_new_dict();
    plist_dict_set_item(topEntry, "root", plist_new_uid(rootUid));
    plist_dict_set_item(top, "$top", topEntry);
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    addObjects(objects);
    plist_dict_set_item(top, "$objects", objects);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(top, &bytes, &length);
    QByteArray data(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(top);
    return data;
}

// An array instance that names its members only as UIDs in NS.objects, plus a $class UID. It has
// no NS.keys, which is what the decoder expects for arrays.
plist_t arrayInstance(std::initializer_list<uint64_t> members, uint64_t classUid) {
    plist_t node = plist_new_dict();
    plist_t list = plist_new_array();
    for (uint64_t m : members) plist_array_append_item(list, plist_new_uid(m));
    plist_dict_set_item(node, "NS.objects", list);
    plist_dict_set_item(node, "$class", plist_new_uid(classUid));
    return node;
}

// A class entry whose $classes chain is the name followed by NSObject.
plist_t classEntry(const char* name) {
    plist_t node = plist_new_dict();
    plist_dict_set_item(node, "$classname", plist_new_string(name));
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string(name));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(node, "$classes", classes);
    return node;
}

// Holds each value kind the round trip must keep: non-ASCII text, negative and large integers,
// booleans, a double, a date with milliseconds, bytes including a zero byte, an empty key, an
// empty map and nested lists.
QVariantMap sampleStoreDictionary() {
    return {
        {"AllTimerUUIDs", QVariantList{"A1", "B2"}},
        {"TimerChains", QVariantList{QVariantList{"A1", "B2"}, QVariantList{}}},
        {"ChainRepeatCounts", QVariantList{qint64(3), qint64(0)}},
        {"Timer_A1",
         QVariantMap{{"TimerName", QString::fromUtf8("Tee 🍵 – grün")},
                     {"TimerFaceValue", qint64(90)},
                     {"OvertimeReminderInterval", qint64(-30)},
                     {"CountsUp", true},
                     {"EnableAutoRepeat", false},
                     {"Ratio", 0.25},
                     {"Big", qint64(1) << 40},
                     {"expectedEndingTime",
                      QDateTime::fromMSecsSinceEpoch(1765621234567, QTimeZone::utc())},
                     {"Blob", QByteArray("\x00\x01\xff", 3)},
                     {"CustomTimerEndedReminders", QVariantMap{{"1", "Done"}, {"", "empty key"}}},
                     {"ReminderFrequencyConfig",
                      QVariantList{qint64(10), qint64(30), qint64(60), qint64(300), qint64(600),
                                   qint64(1800)}}}},
        {"Timer_B2", QVariantMap{}},
    };
}

TEST(KeyedArchiveTest, RoundTripKeepsEveryPropertyListType) {
    const QVariantMap original = sampleStoreDictionary();
    auto encoded = encodeKeyedArchive(original);
    ASSERT_TRUE(encoded) << encoded.error().toStdString();
    EXPECT_TRUE(encoded.value().startsWith("bplist00"));
    auto decoded = decodeKeyedArchive(encoded.value());
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    // Compares the whole decoded tree with the original in one step.
    EXPECT_EQ(decoded.value(), QVariant(original));

    // Types come back as the settings store reads them: integers signed, booleans boolean.
    const QVariantMap profile = decoded.value().toMap().value("Timer_A1").toMap();
    // The type ids are checked separately, so a value that came back equal in content but as
    // another type would still fail here.
    EXPECT_EQ(profile.value("CountsUp").metaType().id(), QMetaType::Bool);
    EXPECT_EQ(profile.value("OvertimeReminderInterval").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(profile.value("Ratio").metaType().id(), QMetaType::Double);
    // 567 ms in the date shows that sub-second precision survives the round trip.
    EXPECT_EQ(profile.value("expectedEndingTime").toDateTime().toMSecsSinceEpoch(), 1765621234567);
}

TEST(KeyedArchiveTest, WritesTheArchiverGraph) {
    auto encoded = encodeKeyedArchive(QVariantMap{{"k", "v"}, {"list", QVariantList{"v"}}});
    ASSERT_TRUE(encoded);
    plist_t top = nullptr;
    // Reads the encoder's output back with libplist, independently of decodeKeyedArchive, to check
    // the envelope it writes.
    plist_from_bin(encoded.value().constData(), encoded.value().size(), &top);
    ASSERT_NE(top, nullptr);
    char* archiver = nullptr;
    plist_get_string_val(plist_dict_get_item(top, "$archiver"), &archiver);
    EXPECT_STREQ(archiver, "NSKeyedArchiver");
    // plist_get_string_val hands back a malloc'd copy, so each string read here is freed with
    // free().
    free(archiver);
    uint64_t version = 0, root = 0;
    plist_get_uint_val(plist_dict_get_item(top, "$version"), &version);
    EXPECT_EQ(version, 100000u);
    plist_get_uid_val(plist_dict_get_item(plist_dict_get_item(top, "$top"), "root"), &root);
    EXPECT_EQ(root, 1u);
    plist_t objects = plist_dict_get_item(top, "$objects");
    char* null = nullptr;
    plist_get_string_val(plist_array_get_item(objects, 0), &null);
    EXPECT_STREQ(null, "$null");
    free(null);
    // The root is an NSDictionary with NS.keys and NS.objects; the string "v" is stored once.
    plist_t rootObject = plist_array_get_item(objects, 1);
    ASSERT_NE(plist_dict_get_item(rootObject, "NS.keys"), nullptr);
    ASSERT_NE(plist_dict_get_item(rootObject, "NS.objects"), nullptr);
    uint64_t classUid = 0;
    plist_get_uid_val(plist_dict_get_item(rootObject, "$class"), &classUid);
    char* className = nullptr;
    plist_get_string_val(plist_dict_get_item(plist_array_get_item(objects, classUid), "$classname"),
                         &className);
    EXPECT_STREQ(className, "NSDictionary");
    free(className);
    // "v" is both the value of "k" and the member of "list". Finding exactly one "v" string in
    // $objects shows that the encoder writes equal strings once and shares the entry.
    int stringsV = 0;
    for (uint32_t i = 0; i < plist_array_get_size(objects); ++i) {
        plist_t item = plist_array_get_item(objects, i);
        if (plist_get_node_type(item) == PLIST_STRING && plist_string_val_compare(item, "v") == 0)
            ++stringsV;
    }
    EXPECT_EQ(stringsV, 1);
    plist_free(top);
}

TEST(KeyedArchiveTest, ReadsAnArchiveWrittenByteForByte) {
    auto decoded = decodeKeyedArchive(binaryList(teaArchiveObjects()));
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    // Object 16 holds -2 as eight two's-complement bytes, and it must come back as a signed
    // qint64, not as a huge unsigned value.
    EXPECT_EQ(decoded.value(), QVariant(QVariantMap{{"Name", "Tea"}, {"Count", qint64(-2)}}));
}

TEST(KeyedArchiveTest, ReadsMutableClassesDatesAndStringObjects) {
    // The builder's items take UIDs 1 to 6 in append order, after $null at 0.
    auto bytes = archiveWith([](plist_t objects) {
        // 1: NSMutableArray [date, wrapped string]; 2: class; 3: NSDate; 4: class;
        // 5: NSMutableString; 6: class
        plist_array_append_item(objects, arrayInstance({3, 5}, 2));
        plist_array_append_item(objects, classEntry("NSMutableArray"));
        plist_t date = plist_new_dict();
        plist_dict_set_item(date, "NS.time", plist_new_real(86400.5));
        plist_dict_set_item(date, "$class", plist_new_uid(4));
        plist_array_append_item(objects, date);
        plist_array_append_item(objects, classEntry("NSDate"));
        plist_t text = plist_new_dict();
        plist_dict_set_item(text, "NS.string", plist_new_string("wrapped"));
        plist_dict_set_item(text, "$class", plist_new_uid(6));
        plist_array_append_item(objects, text);
        plist_array_append_item(objects, classEntry("NSMutableString"));
    });
    auto decoded = decodeKeyedArchive(bytes);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    const QVariantList list = decoded.value().toList();
    ASSERT_EQ(list.size(), 2);
    // NS.time counts seconds from 2001-01-01 UTC. 86400.5 is one day plus half a second, so it
    // gives 2001-01-02 00:00:00.500.
    EXPECT_EQ(list[0].toDateTime(),
              QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), QTimeZone::utc()));
    // The NSMutableString wrapper is unwrapped to its NS.string text.
    EXPECT_EQ(list[1], QVariant("wrapped"));
}

TEST(KeyedArchiveTest, EncodingRefusesWhatAnArchiveCannotHold) {
    QVariant deep = QVariantList{};
    // 80 wrappers around an empty list make 81 levels, which is past the encoder's nesting bound.
    for (int i = 0; i < 80; ++i) deep = QVariantList{deep};
    const struct {
        const char* name;
        QVariant value;
        const char* mentions;
    } cases[] = {
        {"unsigned above the signed range", QVariant(quint64(1) << 63), "signed 64-bit"},
        {"a type outside property lists", QVariant(QPoint(1, 2)), "QPoint"},
        {"nested too deep", deep, "nested deeper"},
        {"an invalid value inside", QVariantList{QVariant()}, "cannot be archived"},
    };
    // Each case must fail, and its message must name the cause given in `mentions`.
    for (const auto& c : cases) {
        auto encoded = encodeKeyedArchive(c.value);
        ASSERT_FALSE(encoded) << c.name;
        EXPECT_TRUE(encoded.error().contains(c.mentions)) << c.name << ": " << encoded.error().toStdString();
    }
}

// Every way in which the bytes can lie, each refused with a message naming the fault.
TEST(KeyedArchiveTest, MalformedInputIsRefusedWithAReadableMessage) {
    const QByteArray tea = binaryList(teaArchiveObjects());
    // Swaps one object of the tea archive. The table, trailer and every other object stay the
    // same, so only that object is wrong.
    auto withObject = [](size_t index, QByteArray replacement) {
        auto objects = teaArchiveObjects();
        objects[index] = std::move(replacement);
        return binaryList(objects);
    };
    // fromEnd counts back into the 32-byte trailer. 26 reaches byte 6 (the offset width), and 9
    // reaches byte 23 (the low byte of the top object index).
    auto withTrailerByte = [&](int fromEnd, char value) {
        QByteArray bytes = tea;
        bytes[bytes.size() - fromEnd] = value;
        return bytes;
    };
    QByteArray badOffset = tea;
    {
        // First entry of the offset table (two bytes) pointing past the object area.
        const int tableAt = int(tea.size()) - 32 - int(teaArchiveObjects().size()) * 2;
        // With 33 objects the table starts 32 + 66 bytes from the end. Setting its first byte to
        // 0x7F makes object 0's offset at least 0x7F00, far past the object area.
        badOffset[tableAt] = char(0x7F);
    }
    std::vector<QByteArray> deepList;
    // Object i is a one-element array holding object i+1. That chains 100 arrays down to "end",
    // 101 levels in all, reached from top object 0.
    for (uint8_t i = 0; i < 100; ++i) deepList.push_back(refs(0xA1, {uint8_t(i + 1)}));
    deepList.push_back(ascii("end"));

    const QByteArray deepGraph = archiveWith([](plist_t objects) {
        plist_array_append_item(objects, classEntry("NSArray"));  // 1
        // Objects 2 to 201 each hold the next by UID, and the root is 2, so the nesting is 200
        // arrays deep through UIDs rather than property-list references.
        for (uint64_t i = 2; i < 202; ++i) plist_array_append_item(objects, arrayInstance({i + 1}, 1));
        plist_array_append_item(objects, plist_new_string("end"));
    }, 2);
    const QByteArray wideGraph = archiveWith([](plist_t objects) {
        // 40 levels of [x, x]: 2^40 values once expanded.
        plist_array_append_item(objects, classEntry("NSArray"));  // 1
        // Each of objects 2 to 41 lists the next object twice. The archive is tiny, but expanding
        // it fully would produce 2^40 leaves, so the decoder must count expanded values and not
        // only stored objects.
        for (uint64_t i = 2; i < 42; ++i) plist_array_append_item(objects, arrayInstance({i + 1, i + 1}, 1));
        plist_array_append_item(objects, plist_new_string("leaf"));
    }, 2);

    const struct {
        const char* name;
        QByteArray bytes;
        const char* mentions;
    } cases[] = {
        {"empty", QByteArray(), "truncated"},
        {"cut short", tea.left(tea.size() - 40), "offset"},
        {"header only", QByteArray("bplist00"), "truncated"},
        {"another header", QByteArray("bplist15") + tea.mid(8), "header"},
        {"offset outside the objects", badOffset, "outside the object area"},
        {"zero-width offsets", withTrailerByte(26, 0), "offsets of 0"},
        {"top object outside the table", withTrailerByte(9, char(200)), "top object"},
        {"reference outside the table", withObject(7, refs(0xD1, {9, 99})), "outside the object table"},
        {"cycle in the property list", withObject(8, refs(0xA2, {11, 8})), "cycle"},
        {"nesting beyond the depth bound", binaryList(deepList), "deeper than"},
        {"a count larger than the archive",
         withObject(8, QByteArray::fromHex("AF13000000FFFFFFFFFF") + refs(0, {11})), "more than the archive"},
        {"a string running past the objects", withObject(15, QByteArray::fromHex("5F1200FFFF")), "runs past"},
        {"a key that is not a string", withObject(7, refs(0xD1, {10, 10})), "key that is not a string"},
        {"unknown marker", withObject(15, QByteArray::fromHex("F0")), "unsupported marker"},
        {"not a keyed archiver", withObject(5, ascii("NSArchiver")), "$archiver"},
        {"another version", withObject(6, QByteArray::fromHex("1001")), "$version"},
        {"root UID outside $objects", withObject(10, uid(99)), "outside $objects"},
        {"root refers to $null", withObject(10, uid(0)), "$null"},
        {"member UID outside $objects", withObject(29, uid(42)), "outside $objects"},
        {"keys and objects of different lengths", withObject(22, refs(0xA1, {30})), "NS.keys"},
        {"a class the decoder does not know", withObject(26, ascii("NSURL")), "NSURL"},
        {"a cycle through UIDs", withObject(29, uid(1)), "cycle"},
        {"nesting through UIDs", deepGraph, "deeper than"},
        {"shared members expanding past the bound", wideGraph, "more than"},
    };
    // Each case must be refused, and its message must contain the phrase given in `mentions`.
    for (const auto& c : cases) {
        auto decoded = decodeKeyedArchive(c.bytes);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_TRUE(decoded.error().contains(c.mentions))
            << c.name << ": " << decoded.error().toStdString();
    }
}

TEST(KeyedArchiveTest, SizeBoundsAreHeld) {
    auto encoded = encodeKeyedArchive(sampleStoreDictionary());
    ASSERT_TRUE(encoded);
    KeyedArchiveLimits tight;
    // One byte below the encoded size trips the byte bound alone.
    tight.maxBytes = size_t(encoded.value().size()) - 1;
    EXPECT_TRUE(decodeKeyedArchive(encoded.value(), tight).error().contains("bytes"));
    // Resets to the default limits, so only maxObjects is tight in the next check.
    tight = {};
    // Five is fewer than the sample archive's objects, so the object bound trips.
    tight.maxObjects = 5;
    EXPECT_TRUE(decodeKeyedArchive(encoded.value(), tight).error().contains("objects"));
}

// Every truncation and many single-byte corruptions of a real backup decode to a value or an
// error, never a crash (run under a sanitizer, this also catches reads out of bounds).
TEST(KeyedArchiveTest, CorruptedBytesNeverCrash) {
    auto encoded = encodeKeyedArchive(sampleStoreDictionary());
    ASSERT_TRUE(encoded);
    const QByteArray good = encoded.value();
    // The trailer sits at the very end, so every proper prefix has to be refused.
    for (qsizetype length = 0; length < good.size(); ++length)
        EXPECT_FALSE(decodeKeyedArchive(good.left(length))) << "truncated to " << length;
    int refused = 0;
    for (qsizetype at = 0; at < good.size(); ++at) {
        // Four changes per byte: zero, 0xFF, the top bit flipped, and incremented. Some of these
        // still decode (a changed letter inside a string, for example), so only refusals are
        // checked, and each must carry a message.
        for (uint8_t change : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good[at] ^ 0x80), uint8_t(good[at] + 1)}) {
            QByteArray bytes = good;
            bytes[at] = char(change);
            auto decoded = decodeKeyedArchive(bytes);
            if (!decoded) {
                ++refused;
                EXPECT_FALSE(decoded.error().isEmpty());
            }
        }
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace tarnwick
