/*
 * Tests the conversion of QVariant property-list values to tagged JSON and back
 * (encodePropertyList and decodePropertyList), and the untagged JSON text that people type
 * (propertyListFromJsonText and plainJsonText). roundTrip passes each value through real compact
 * JSON text with QJsonDocument, so only what survives serialisation can pass. Decoding accepts
 * only single-key tagged objects whose payload has the form its tag needs; any other JSON value
 * decodes to nothing. The plain-text reader is strict: its error text names the reason for a
 * refusal, and it keeps 64-bit integers exact.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <limits>

#include "platform/api/PropertyListJson.h"

using namespace tarnwick;

namespace {

// Encodes, writes as JSON text (as the preference store does), reads back and decodes.
std::optional<QVariant> roundTrip(const QVariant& value) {
    // nullopt here means the value is not a property list (test 450), so the round trip stops
    // before any JSON is written.
    auto encoded = encodePropertyList(value);
    if (!encoded) return std::nullopt;
    // QJsonDocument holds only an array or an object, so the encoded scalar is wrapped in a
    // one-element array.
    const QByteArray text = QJsonDocument(QJsonArray{*encoded}).toJson(QJsonDocument::Compact);
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(text, &error);
    if (!parsed.isArray()) return std::nullopt;
    return decodePropertyList(parsed.array().at(0));
}

// Uses the same wrapping to read a bare JSON literal. Text that does not parse yields an empty
// array, so at(0) returns an undefined QJsonValue.
QJsonValue parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

TEST(PropertyListJsonTest, EveryScalarTypeSurvivesWithItsType) {
    // No time spec is given, so this is local time. Test 342 compares only the milliseconds since
    // the epoch.
    const QDateTime localDate(QDate(2023, 10, 29), QTime(2, 30, 15, 123));
    // One millisecond before a UTC date before 1970, so the instant has a negative millisecond
    // count that is not a whole second.
    const QDateTime beforeEpoch = QDateTime(QDate(1960, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(-1);
    struct Case {
        const char* name;
        QVariant value;
        // Plain ints come back widened: QVariant(7) reads back as LongLong, not Int.
        QMetaType::Type type;  // the type it reads back with
    };
    const Case cases[] = {
        {"true", QVariant(true), QMetaType::Bool},
        {"false", QVariant(false), QMetaType::Bool},
        {"int", QVariant(7), QMetaType::LongLong},
        {"signed zero", QVariant(qlonglong(0)), QMetaType::LongLong},
        {"signed min", QVariant(std::numeric_limits<qlonglong>::min()), QMetaType::LongLong},
        {"signed max", QVariant(std::numeric_limits<qlonglong>::max()), QMetaType::LongLong},
        {"unsigned zero", QVariant(qulonglong(0)), QMetaType::ULongLong},
        {"unsigned max", QVariant(std::numeric_limits<qulonglong>::max()), QMetaType::ULongLong},
        {"unsigned above signed max", QVariant(qulonglong(1) << 63), QMetaType::ULongLong},
        {"double", QVariant(1.5), QMetaType::Double},
        {"integral double stays double", QVariant(3.0), QMetaType::Double},
        {"tenth", QVariant(0.1), QMetaType::Double},
        {"negative huge double", QVariant(-1.7976931348623157e308), QMetaType::Double},
        {"smallest denormal", QVariant(std::numeric_limits<double>::denorm_min()),
         QMetaType::Double},
        {"string", QVariant(QStringLiteral("Tea")), QMetaType::QString},
        {"empty string", QVariant(QString("")), QMetaType::QString},
        {"unicode string", QVariant(QStringLiteral("Thé ⏱ 🍵 中文 \"q\" \\ \n")),
         QMetaType::QString},
        {"string that looks like a tag", QVariant(QStringLiteral("{\"b\":true}")),
         QMetaType::QString},
        {"local date with milliseconds", QVariant(localDate), QMetaType::QDateTime},
        {"date before 1970", QVariant(beforeEpoch), QMetaType::QDateTime},
        {"data", QVariant(QByteArray("\x00\x01\xfe\xff text", 9)), QMetaType::QByteArray},
        {"empty data", QVariant(QByteArray()), QMetaType::QByteArray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto back = roundTrip(c.value);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->typeId(), int(c.type)) << back->typeName();
        // For dates, only the instant is compared, not the whole QVariant.
        if (c.type == QMetaType::QDateTime) {
            EXPECT_EQ(back->toDateTime().toMSecsSinceEpoch(),
                      c.value.toDateTime().toMSecsSinceEpoch());
        } else if (c.type == QMetaType::Double) {
            // Exact equality covers 0.1, -DBL_MAX and denorm_min, so the encoding must keep every
            // bit of a double.
            EXPECT_EQ(back->toDouble(), c.value.toDouble());  // bit-exact, not approximately
        } else if (c.type == QMetaType::ULongLong) {
            EXPECT_EQ(back->toULongLong(), c.value.toULongLong());
        } else if (c.type == QMetaType::LongLong) {
            EXPECT_EQ(back->toLongLong(), c.value.toLongLong());
        } else {
            // Strings, bools and byte arrays compare as whole QVariants, so any change in type or
            // content fails.
            EXPECT_EQ(*back, c.value);
        }
    }
}

TEST(PropertyListJsonTest, NestedArraysAndDictionariesKeepEveryElementType) {
    const QVariantMap profile{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("count"), qlonglong(-3)},
        {QStringLiteral("big"), std::numeric_limits<qulonglong>::max()},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("name"), QStringLiteral("Tee 🍵")},
        {QStringLiteral("ends"), QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)},
        {QStringLiteral("blob"), QByteArray("\0\1", 2)},
        {QStringLiteral("frequencies"), QVariantList{10, 30, 60, 300, 600, 1800}},
        {QStringLiteral("nested"),
         QVariantList{QVariantMap{{QStringLiteral("flag"), false}}, QVariantList{}, QVariantMap{}}},
    };
    auto back = roundTrip(profile);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->typeId(), QMetaType::QVariantMap);
    const QVariantMap map = back->toMap();
    // QVariantMap keeps its keys sorted, so equal key lists mean that no key was lost or added.
    EXPECT_EQ(map.keys(), profile.keys());
    EXPECT_EQ(map[QStringLiteral("enabled")].typeId(), QMetaType::Bool);
    EXPECT_EQ(map[QStringLiteral("count")].typeId(), QMetaType::LongLong);
    EXPECT_EQ(map[QStringLiteral("count")].toLongLong(), -3);
    EXPECT_EQ(map[QStringLiteral("big")].typeId(), QMetaType::ULongLong);
    EXPECT_EQ(map[QStringLiteral("big")].toULongLong(), std::numeric_limits<qulonglong>::max());
    EXPECT_EQ(map[QStringLiteral("ratio")].typeId(), QMetaType::Double);
    EXPECT_EQ(map[QStringLiteral("name")], profile[QStringLiteral("name")]);
    EXPECT_EQ(map[QStringLiteral("ends")].typeId(), QMetaType::QDateTime);
    EXPECT_EQ(map[QStringLiteral("ends")].toDateTime(),
              profile[QStringLiteral("ends")].toDateTime());
    EXPECT_EQ(map[QStringLiteral("blob")].typeId(), QMetaType::QByteArray);
    EXPECT_EQ(map[QStringLiteral("blob")].toByteArray(), QByteArray("\0\1", 2));

    const QVariantList frequencies = map[QStringLiteral("frequencies")].toList();
    ASSERT_EQ(frequencies.size(), 6);
    // Each small int in the list comes back as LongLong, like the top-level int in test 342.
    for (const QVariant& f : frequencies) EXPECT_EQ(f.typeId(), QMetaType::LongLong);
    EXPECT_EQ(frequencies[5].toLongLong(), 1800);

    const QVariantList nested = map[QStringLiteral("nested")].toList();
    ASSERT_EQ(nested.size(), 3);
    // An empty list and an empty map each keep their own kind instead of collapsing into one.
    EXPECT_EQ(nested[0].typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(nested[0].toMap()[QStringLiteral("flag")].typeId(), QMetaType::Bool);
    EXPECT_EQ(nested[1].typeId(), QMetaType::QVariantList);
    EXPECT_TRUE(nested[1].toList().isEmpty());
    EXPECT_EQ(nested[2].typeId(), QMetaType::QVariantMap);
}

TEST(PropertyListJsonTest, StringListReadsBackAsAListOfStrings) {
    auto back = roundTrip(QStringList{QStringLiteral("A-UUID"), QStringLiteral("B-UUID")});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toStringList(),
              (QStringList{QStringLiteral("A-UUID"), QStringLiteral("B-UUID")}));
    // A QStringList is stored as a plain list: it reads back as a QVariantList whose elements are
    // QStrings, which toStringList() converts.
    EXPECT_EQ(back->toList()[0].typeId(), QMetaType::QString);
}

// One bad element inside a list or map refuses the whole value, not just that element.
TEST(PropertyListJsonTest, ValuesThatAreNotPropertyListsAreRefused) {
    struct Case {
        const char* name;
        QVariant value;
    };
    const Case cases[] = {
        {"invalid", QVariant()},
        {"point", QVariant(QPoint(1, 2))},
        {"not a number", QVariant(std::numeric_limits<double>::quiet_NaN())},
        {"infinity", QVariant(std::numeric_limits<double>::infinity())},
        {"list holding a point", QVariant(QVariantList{1, QPoint(1, 2)})},
        {"dictionary holding infinity",
         QVariant(QVariantMap{{"x", -std::numeric_limits<double>::infinity()}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(encodePropertyList(c.value).has_value());
    }
}

TEST(PropertyListJsonTest, MalformedInputDecodesToNothing) {
    const char* cases[] = {
        "true",
        "5",
        "\"s\"",
        "[]",
        "{}",
        "{\"b\":true,\"i\":\"1\"}",
        "{\"z\":1}",
        "{\"b\":\"true\"}",
        "{\"b\":1}",
        "{\"i\":5}",
        "{\"i\":\"\"}",
        "{\"i\":\"12x\"}",
        "{\"i\":\"1.5\"}",
        "{\"i\":\"9223372036854775808\"}",
        "{\"u\":\"-1\"}",
        "{\"u\":\"18446744073709551616\"}",
        "{\"r\":\"1.5\"}",
        "{\"r\":null}",
        "{\"s\":5}",
        "{\"t\":\"2023-01-01\"}",
        "{\"d\":5}",
        "{\"d\":\"not*base64!\"}",
        "{\"a\":{}}",
        "{\"a\":[{\"b\":true},{\"b\":1}]}",
        "{\"a\":[1]}",
        "{\"m\":[]}",
        "{\"m\":{\"k\":{\"q\":1}}}",
        "{\"m\":{\"k\":\"plain\"}}",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        // The bare values at the top are refused because decoding needs a tagged object. So are
        // objects with two keys, an unknown tag, a payload of the wrong JSON type, integer strings
        // that are malformed or out of range, untagged array elements and untagged map values.
        EXPECT_FALSE(decodePropertyList(parse(json)).has_value());
    }
}

TEST(PropertyListJsonTest, PlainJsonAsPeopleTypeIt) {
    struct Case {
        const char* json;
        QMetaType::Type type;
        const char* shown;  // shown back as this JSON text
    };
    // Whole numbers read as LongLong, unless they fit only in ULongLong. A number with a fraction
    // or an exponent reads as Double, and "1e300" is written back as "1e+300".
    const Case cases[] = {
        {"true", QMetaType::Bool, "true"},
        {"3", QMetaType::LongLong, "3"},
        {"-3", QMetaType::LongLong, "-3"},
        {"1.5", QMetaType::Double, "1.5"},
        {"1e300", QMetaType::Double, "1e+300"},
        {"\"x\"", QMetaType::QString, "\"x\""},
        {"[1,2]", QMetaType::QVariantList, "[1,2]"},
        {" { \"a\" : 1 } ", QMetaType::QVariantMap, "{\"a\":1}"},
        // Integers exactly, also past a double's 53 bits and past the signed range.
        {"9007199254740993", QMetaType::LongLong, "9007199254740993"},
        {"-9223372036854775808", QMetaType::LongLong, "-9223372036854775808"},
        {"18446744073709551615", QMetaType::ULongLong, "18446744073709551615"},
        {"\"\\u00e9t\\u00e9 \\ud83c\\udf75\"", QMetaType::QString, "\"été 🍵\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        QString error;
        const auto value = propertyListFromJsonText(c.json, &error);
        ASSERT_TRUE(value.has_value()) << error.toStdString();
        EXPECT_EQ(value->typeId(), int(c.type)) << value->typeName();
        EXPECT_EQ(plainJsonText(*value), QString::fromUtf8(c.shown));
    }
    QString error;
    // A top-level null is accepted and gives an invalid QVariant; in return, an invalid QVariant
    // is written as "null".
    const auto null = propertyListFromJsonText("null", &error);
    ASSERT_TRUE(null.has_value());
    EXPECT_FALSE(null->isValid());
    EXPECT_EQ(plainJsonText(QVariant()), "null");
    // Dates are written as ISO 8601 UTC strings with milliseconds and a Z; byte arrays as base64,
    // so "hi" becomes "aGk=".
    EXPECT_EQ(plainJsonText(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)),
              "\"2001-01-01T00:00:00.000Z\"");
    EXPECT_EQ(plainJsonText(QByteArray("hi")), "\"aGk=\"");
}

// What a lenient reader let through and changed silently.
TEST(PropertyListJsonTest, PlainJsonTextThatIsNotStrictJsonIsRefused) {
    struct Case {
        QByteArray text;
        const char* reason;
    };
    const Case cases[] = {
        {"\"\\a\"", "forbidden character after backslash"},
        {"\"\\x41\"", "forbidden character after backslash"},
        {"\"a\tb\"", "control character"},
        {"1.", "expected digit after '.'"},
        {"1234.", "expected digit after '.'"},
        {"18446744073709551616", "beyond the 64-bit range"},
        {"-9223372036854775809", "beyond the 64-bit range"},
        {"1e400", "beyond the range of a double"},
        {"[1,]", "unexpected ']'"},
        {"1 2", "expected end of input"},
        {"", "unexpected end of input"},
        {"\"\xff\"", "not valid UTF-8"},
        {"\"\xc0\xaf\"", "not valid UTF-8"},      // overlong "/"
        {"\"\xed\xa0\x80\"", "not valid UTF-8"},  // a surrogate
        {"[null]", "null inside an array or object"},
        {QByteArray(65, '[') + QByteArray(65, ']'), "nested deeper than 64 levels"},
    };
    // A refused text must both yield nothing and say why, with the reason found somewhere in the
    // error string.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        QString error;
        EXPECT_FALSE(propertyListFromJsonText(c.text, &error).has_value());
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
    }
    // Exactly 64 levels of nesting are accepted, while the 65-level case above is refused, which
    // pins the limit at 64.
    QString error;
    EXPECT_TRUE(
        propertyListFromJsonText(QByteArray(64, '[') + QByteArray(64, ']'), &error).has_value())
        << error.toStdString();
}

}  // namespace
