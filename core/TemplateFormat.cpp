#include "core/TemplateFormat.h"

#include <QStringList>
#include <optional>

namespace tarnwick {

namespace {

QString argumentAsText(const FormatArgument& argument) {
    if (auto s = std::get_if<QString>(&argument)) return *s;
    if (auto i = std::get_if<qint64>(&argument)) return QString::number(*i);
    return QString::number(std::get<double>(argument));
}

qint64 argumentAsInteger(const FormatArgument& argument) {
    if (auto i = std::get_if<qint64>(&argument)) return *i;
    if (auto d = std::get_if<double>(&argument)) return qint64(*d);
    return std::get<QString>(argument).toLongLong();
}

double argumentAsDouble(const FormatArgument& argument) {
    if (auto d = std::get_if<double>(&argument)) return *d;
    if (auto i = std::get_if<qint64>(&argument)) return double(*i);
    return std::get<QString>(argument).toDouble();
}

QString pad(QString text, int width, bool zeroPad, bool leftAlign) {
    if (width <= 0 || text.size() >= width) return text;
    int missing = width - int(text.size());
    if (leftAlign) return text + QString(missing, QLatin1Char(' '));
    if (zeroPad) {
        int signLength = (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) ? 1 : 0;
        return text.left(signLength) + QString(missing, QLatin1Char('0')) + text.mid(signLength);
    }
    return QString(missing, QLatin1Char(' ')) + text;
}

}  // namespace

QString formatTemplate(const QString& text, const std::vector<FormatArgument>& arguments) {
    QString out;
    out.reserve(text.size() + 16);
    size_t nextSequential = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        QChar c = text.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            ++i;
            continue;
        }
        qsizetype start = i++;
        if (i < n && text.at(i) == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        auto readNumber = [&](int& value) {
            bool any = false;
            value = 0;
            while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
                value = value * 10 + (text.at(i).unicode() - '0');
                ++i;
                any = true;
            }
            return any;
        };
        // Optional "n$" position.
        std::optional<size_t> position;
        {
            qsizetype save = i;
            int number = 0;
            if (readNumber(number) && i < n && text.at(i) == QLatin1Char('$') && number >= 1) {
                position = size_t(number - 1);
                ++i;
            } else {
                i = save;
            }
        }
        bool zeroPad = false, leftAlign = false, plus = false;
        while (i < n && QStringLiteral("0-+ #").contains(text.at(i))) {
            if (text.at(i) == QLatin1Char('0')) zeroPad = true;
            if (text.at(i) == QLatin1Char('-')) leftAlign = true;
            if (text.at(i) == QLatin1Char('+')) plus = true;
            ++i;
        }
        int width = 0;
        readNumber(width);
        int precision = -1;
        if (i < n && text.at(i) == QLatin1Char('.')) {
            ++i;
            readNumber(precision);
        }
        while (i < n && QStringLiteral("hlqLzjt").contains(text.at(i))) ++i;
        if (i >= n) {
            out.append(text.mid(start));
            break;
        }
        QChar conversion = text.at(i++);
        static const QString kConversions = QStringLiteral("@diuxXfFeEgGsc");
        size_t index = position ? *position : nextSequential;
        if (!kConversions.contains(conversion) || index >= arguments.size()) {
            out.append(text.mid(start, i - start));
            continue;
        }
        if (!position) ++nextSequential;
        const FormatArgument& argument = arguments[index];
        QString piece;
        switch (conversion.unicode()) {
            case '@':
            case 's':
                piece = argumentAsText(argument);
                break;
            case 'c':
                piece = argumentAsText(argument).left(1);
                break;
            case 'd':
            case 'i': {
                qint64 value = argumentAsInteger(argument);
                piece = QString::number(value);
                if (plus && value >= 0) piece.prepend(QLatin1Char('+'));
                break;
            }
            case 'u':
                piece = QString::number(quint64(argumentAsInteger(argument)));
                break;
            case 'x':
                piece = QString::number(quint64(argumentAsInteger(argument)), 16);
                break;
            case 'X':
                piece = QString::number(quint64(argumentAsInteger(argument)), 16).toUpper();
                break;
            default: {
                double value = argumentAsDouble(argument);
                char format = char(conversion.toLatin1());
                if (format == 'F') format = 'f';
                piece = QString::number(value, format, precision < 0 ? 6 : precision);
                if (plus && value >= 0) piece.prepend(QLatin1Char('+'));
                break;
            }
        }
        out.append(pad(piece, width, zeroPad && !leftAlign, leftAlign));
    }
    return out;
}

QString formatTemplate(const QString& text, const QStringList& arguments) {
    std::vector<FormatArgument> values;
    values.reserve(arguments.size());
    for (const auto& argument : arguments) values.emplace_back(argument);
    return formatTemplate(text, values);
}

}  // namespace tarnwick
