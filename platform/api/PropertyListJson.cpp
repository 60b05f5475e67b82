#include "platform/api/PropertyListJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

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

namespace {

// Builds property-list values from the events of the strict JSON reader. Containers are kept
// on an explicit stack, so deep nesting costs no recursion here.
class PropertyListBuilder final : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool null() override {
        if (!stack_.empty())
            return fail(QStringLiteral("null inside an array or object has no stored form"));
        return add(QVariant());
    }
    bool boolean(bool value) override { return add(QVariant(value)); }
    bool number_integer(number_integer_t value) override { return add(QVariant(qlonglong(value))); }
    bool number_unsigned(number_unsigned_t value) override {
        if (value <= uint64_t(std::numeric_limits<qlonglong>::max()))
            return add(QVariant(qlonglong(value)));
        return add(QVariant(qulonglong(value)));
    }
    bool number_float(number_float_t value, const string_t& literal) override {
        // The reader turns an integer literal beyond 64 bits into a rounded double.
        if (literal.find_first_of(".eE") == string_t::npos)
            return fail(QStringLiteral("the integer %1 is beyond the 64-bit range")
                            .arg(shortened(literal)));
        if (!std::isfinite(value))
            return fail(QStringLiteral("the number %1 is beyond the range of a double")
                            .arg(shortened(literal)));
        return add(QVariant(double(value)));
    }
    bool string(string_t& value) override { return add(QVariant(QString::fromStdString(value))); }
    bool binary(binary_t&) override { return fail(QStringLiteral("binary values are not JSON")); }
    bool start_object(std::size_t) override { return push(false); }
    bool key(string_t& value) override {
        stack_.back().key = QString::fromStdString(value);
        return true;
    }
    bool end_object() override { return pop(); }
    bool start_array(std::size_t) override { return push(true); }
    bool end_array() override { return pop(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& exception) override {
        if (!error_.isEmpty()) return false;
        // The reader's own words without the text it read: "invalid string: forbidden
        // character after backslash", "invalid number; expected digit after '.'" …
        QString reason = QString::fromUtf8(exception.what());
        const qsizetype dash = reason.indexOf(QLatin1String(" - "));
        if (dash >= 0) reason = reason.mid(dash + 3);
        const qsizetype lastRead = reason.indexOf(QLatin1String("; last read"));
        if (lastRead >= 0) reason.truncate(lastRead);
        if (exception.id == 406) reason = QStringLiteral("a number beyond the range of a double");
        return fail(QStringLiteral("%1 at byte %2").arg(reason).arg(position));
    }

    bool finished() const { return done_ && error_.isEmpty(); }
    const QVariant& result() const { return result_; }
    const QString& error() const { return error_; }

  private:
    struct Frame {
        bool isArray = true;
        QVariantList list;
        QVariantMap map;
        QString key;
    };

    static QString shortened(const string_t& literal) {
        const QString text = QString::fromStdString(literal);
        return text.size() <= 30 ? text : text.left(30) + QStringLiteral("…");
    }
    bool fail(const QString& reason) {
        if (error_.isEmpty()) error_ = reason;
        return false;
    }
    bool add(QVariant value) {
        if (stack_.empty()) {
            result_ = std::move(value);
            done_ = true;
        } else if (stack_.back().isArray) {
            stack_.back().list.append(std::move(value));
        } else {
            stack_.back().map.insert(stack_.back().key, std::move(value));
        }
        return true;
    }
    bool push(bool isArray) {
        if (int(stack_.size()) >= kMaxPlainJsonDepth)
            return fail(QStringLiteral("nested deeper than %1 levels").arg(kMaxPlainJsonDepth));
        stack_.push_back(Frame{isArray, {}, {}, {}});
        return true;
    }
    bool pop() {
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        return add(frame.isArray ? QVariant(std::move(frame.list))
                                 : QVariant(std::move(frame.map)));
    }

    std::vector<Frame> stack_;
    QVariant result_;
    bool done_ = false;
    QString error_;
};

}  // namespace

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

std::optional<QVariant> propertyListFromJsonText(const QByteArray& utf8Text, QString* error) {
    auto refuse = [error](const QString& reason) {
        if (error) *error = reason;
        return std::nullopt;
    };
    if (!isValidUtf8(utf8Text)) return refuse(QStringLiteral("not valid UTF-8"));
    PropertyListBuilder builder;
    const bool parsed =
        nlohmann::json::sax_parse(utf8Text.constBegin(), utf8Text.constEnd(), &builder,
                                  nlohmann::json::input_format_t::json, true);
    if (!parsed || !builder.finished())
        return refuse(builder.error().isEmpty() ? QStringLiteral("not one JSON value")
                                                : builder.error());
    return builder.result();
}

namespace {

nlohmann::json toPlainJson(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::UnknownType:
            return nullptr;
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            return int64_t(value.toLongLong());
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return uint64_t(value.toULongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::QDateTime:
            return value.toDateTime().toUTC().toString(Qt::ISODateWithMs).toStdString();
        case QMetaType::QByteArray:
            return value.toByteArray().toBase64().toStdString();
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            nlohmann::json array = nlohmann::json::array();
            for (const QVariant& element : value.toList()) array.push_back(toPlainJson(element));
            return array;
        }
        case QMetaType::QVariantMap: {
            nlohmann::json object = nlohmann::json::object();
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                object[it.key().toStdString()] = toPlainJson(it.value());
            return object;
        }
        default:
            return value.toString().toStdString();
    }
}

}  // namespace

QString plainJsonText(const QVariant& value) {
    return QString::fromStdString(
        toPlainJson(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace tarnwick
