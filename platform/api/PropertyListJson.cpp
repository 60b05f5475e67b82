#include "PropertyListJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace tarnwick {

std::optional<QJsonValue> encodePropertyList(const QVariant& value) {
    auto tagged = [](const char* tag, QJsonValue v) { return QJsonValue(QJsonObject{{QLatin1String(tag), v}}); };
    switch (value.typeId()) {
        case QMetaType::Bool:
            return tagged("b", value.toBool());
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            return tagged("i", QString::number(value.toLongLong()));
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return tagged("u", QString::number(value.toULongLong()));
        case QMetaType::Double:
        case QMetaType::Float: {
            double d = value.toDouble();
            if (!std::isfinite(d)) return std::nullopt;
            return tagged("r", d);
        }
        case QMetaType::QString:
            return tagged("s", value.toString());
        case QMetaType::QDateTime:
            return tagged("t", double(value.toDateTime().toMSecsSinceEpoch()));
        case QMetaType::QByteArray:
            return tagged("d", QString::fromLatin1(value.toByteArray().toBase64()));
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            QJsonArray array;
            for (const QVariant& element : value.toList()) {
                auto encoded = encodePropertyList(element);
                if (!encoded) return std::nullopt;
                array.append(*encoded);
            }
            return tagged("a", array);
        }
        case QMetaType::QVariantMap: {
            QJsonObject object;
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                auto encoded = encodePropertyList(it.value());
                if (!encoded) return std::nullopt;
                object.insert(it.key(), *encoded);
            }
            return tagged("m", object);
        }
        default:
            return std::nullopt;
    }
}

std::optional<QVariant> decodePropertyList(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject object = json.toObject();
    if (object.size() != 1) return std::nullopt;
    const QString tag = object.constBegin().key();
    const QJsonValue v = object.constBegin().value();
    bool ok = false;
    if (tag == QLatin1String("b") && v.isBool()) return QVariant(v.toBool());
    if (tag == QLatin1String("i")) {
        qlonglong i = v.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(i)) : std::nullopt;
    }
    if (tag == QLatin1String("u")) {
        qulonglong u = v.toString().toULongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(u)) : std::nullopt;
    }
    if (tag == QLatin1String("r") && v.isDouble()) return QVariant(v.toDouble());
    if (tag == QLatin1String("s") && v.isString()) return QVariant(v.toString());
    if (tag == QLatin1String("t") && v.isDouble())
        return QVariant(QDateTime::fromMSecsSinceEpoch(qint64(v.toDouble()), Qt::UTC));
    if (tag == QLatin1String("d") && v.isString()) {
        auto data = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return data ? std::optional<QVariant>(QVariant(*data)) : std::nullopt;
    }
    if (tag == QLatin1String("a") && v.isArray()) {
        QVariantList list;
        for (const QJsonValue& element : v.toArray()) {
            auto decoded = decodePropertyList(element);
            if (!decoded) return std::nullopt;
            list.append(*decoded);
        }
        return QVariant(list);
    }
    if (tag == QLatin1String("m") && v.isObject()) {
        QVariantMap map;
        const QJsonObject inner = v.toObject();
        for (auto it = inner.constBegin(); it != inner.constEnd(); ++it) {
            auto decoded = decodePropertyList(it.value());
            if (!decoded) return std::nullopt;
            map.insert(it.key(), *decoded);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

QVariant propertyListFromPlainJson(const QJsonValue& json) {
    switch (json.type()) {
        case QJsonValue::Bool:
            return json.toBool();
        case QJsonValue::Double: {
            double d = json.toDouble();
            if (std::floor(d) == d && std::fabs(d) < 9.2e18) return QVariant(qlonglong(d));
            return d;
        }
        case QJsonValue::String:
            return json.toString();
        case QJsonValue::Array: {
            QVariantList list;
            for (const QJsonValue& element : json.toArray()) list.append(propertyListFromPlainJson(element));
            return list;
        }
        case QJsonValue::Object: {
            QVariantMap map;
            const QJsonObject object = json.toObject();
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                map.insert(it.key(), propertyListFromPlainJson(it.value()));
            return map;
        }
        default:
            return {};
    }
}

QJsonValue plainJsonFromPropertyList(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QDateTime:
            return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
        case QMetaType::QByteArray:
            return QString::fromLatin1(value.toByteArray().toBase64());
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            QJsonArray array;
            for (const QVariant& element : value.toList()) array.append(plainJsonFromPropertyList(element));
            return array;
        }
        case QMetaType::QVariantMap: {
            QJsonObject object;
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                object.insert(it.key(), plainJsonFromPropertyList(it.value()));
            return object;
        }
        case QMetaType::UnknownType:
            return QJsonValue(QJsonValue::Null);
        default:
            return QJsonValue::fromVariant(value);
    }
}

}  // namespace tarnwick
