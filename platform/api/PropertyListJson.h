#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <optional>

namespace tarnwick {

// Property-list values as tagged JSON, so that every type survives a round trip:
// {"b":true} boolean, {"i":"-5"} signed and {"u":"5"} unsigned 64-bit integer (as text, so
// no precision is lost), {"r":1.5} double, {"s":"…"} string, {"t":ms} date (milliseconds
// since the Unix epoch, UTC), {"d":"base64"} data, {"a":[…]} array, {"m":{…}} dictionary.
// Encoding an unsupported QVariant gives nullopt; so does decoding malformed input.
std::optional<QJsonValue> encodePropertyList(const QVariant& value);
std::optional<QVariant> decodePropertyList(const QJsonValue& json);

// Reads JSON text as a person types it, strictly: the whole text is one JSON value (RFC 8259
// grammar: escapes only as the grammar has them, no raw control characters in strings, a digit
// after a decimal point) in valid UTF-8. Integers are read exactly: signed 64-bit, or unsigned
// 64-bit above the signed range; an integer beyond both is refused, as is a number beyond the
// double range. Other numbers become doubles. A top-level null gives an invalid QVariant; a
// null inside an array or object, or nesting deeper than kMaxPlainJsonDepth, is refused.
// None, with `error` set to a short reason (quoting at most 30 characters of the text), when
// the text is refused.
inline constexpr int kMaxPlainJsonDepth = 64;
std::optional<QVariant> propertyListFromJsonText(const QByteArray& utf8Text, QString* error);
// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(const QByteArray& bytes);
// The reverse, for showing a value as compact JSON text: every integer exact (also 64-bit ones
// beyond a double's precision), dates as ISO 8601 text, data as base64 text, an invalid
// QVariant as null.
QString plainJsonText(const QVariant& value);

}  // namespace tarnwick
