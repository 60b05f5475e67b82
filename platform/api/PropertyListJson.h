#pragma once

#include <QJsonValue>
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

// Converts plain JSON as a person types it (true, 3, 1.5, "x", [..], {..}) to property-list
// values: integral numbers become signed integers, others doubles.
QVariant propertyListFromPlainJson(const QJsonValue& json);
// The reverse, for showing a value: dates as ISO 8601 text, data as base64 text.
QJsonValue plainJsonFromPropertyList(const QVariant& value);

}  // namespace tarnwick
