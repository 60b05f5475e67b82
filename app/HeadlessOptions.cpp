#include "HeadlessOptions.h"

#include <QRegularExpression>
#include <limits>

namespace tarnwick {

namespace {

constexpr int64_t kMaxSeconds = std::numeric_limits<int32_t>::max();

// Digits only, as a number no larger than the 32-bit bound (larger gives none).
std::optional<int64_t> smallNumber(const QString& digits) {
    if (digits.isEmpty() || digits.size() > 10) return std::nullopt;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok || value > kMaxSeconds) return std::nullopt;
    return value;
}

std::optional<int64_t> clockForm(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+):(\\d\\d)(?::(\\d\\d))?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const auto first = smallNumber(match.captured(1));
    if (!first) return std::nullopt;
    const int64_t second = match.captured(2).toInt();
    if (second >= 60) return std::nullopt;
    if (match.captured(3).isEmpty()) return *first * 60 + second;  // M:SS
    const int64_t third = match.captured(3).toInt();
    if (third >= 60) return std::nullopt;
    return *first * 3600 + second * 60 + third;  // H:MM:SS
}

std::optional<int64_t> unitForm(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(?:(\\d+)h)?(?:(\\d+)m)?(?:(\\d+)s)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    int64_t total = 0;
    bool any = false;
    const int64_t unitSeconds[] = {3600, 60, 1};
    for (int i = 0; i < 3; ++i) {
        const QString digits = match.captured(i + 1);
        if (digits.isEmpty()) continue;
        const auto value = smallNumber(digits);
        if (!value) return std::nullopt;
        total += *value * unitSeconds[i];
        if (total > kMaxSeconds) return std::nullopt;
        any = true;
    }
    if (!any) return std::nullopt;
    return total;
}

}  // namespace

std::optional<int32_t> parseDuration(const QString& rawText, QString* error) {
    const QString text = rawText.trimmed();
    std::optional<int64_t> seconds = text.contains(u':') ? clockForm(text) : unitForm(text);
    if (!seconds && !text.isEmpty() && !text.contains(u':')) {
        // Plain seconds.
        static const QRegularExpression digitsOnly(QStringLiteral("^\\d+$"));
        if (digitsOnly.match(text).hasMatch()) seconds = smallNumber(text);
    }
    if (!seconds || *seconds > kMaxSeconds) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a duration: use seconds (90), units (90s, 5m, 1h30m) or a "
                                    "clock form (1:30, 1:00:00)")
                         .arg(rawText);
        return std::nullopt;
    }
    if (*seconds < 1) {
        if (error) *error = QStringLiteral("\"%1\" is no time at all: a duration is at least one second").arg(rawText);
        return std::nullopt;
    }
    return int32_t(*seconds);
}

std::variant<HeadlessOptions, QString> parseHeadlessArguments(const QStringList& arguments) {
    HeadlessOptions options;
    bool havePositional = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--no-audio")) {
            options.noAudio = true;
        } else if (argument == QLatin1String("--lang")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).trimmed().isEmpty() ||
                arguments.at(i + 1).startsWith(QLatin1String("--")))
                return QStringLiteral("--lang takes a language code, e.g. --lang fr");
            options.languageCode = arguments.at(++i).trimmed();
        } else if (argument.startsWith(u'-') && argument.size() > 1 && !argument.at(1).isDigit()) {
            return QStringLiteral("unknown option %1").arg(argument);
        } else {
            if (havePositional)
                return QStringLiteral("one link or duration only, got also \"%1\"").arg(argument);
            havePositional = true;
            if (argument.contains(QLatin1String("://"))) {
                options.link = argument;
            } else {
                QString error;
                const auto seconds = parseDuration(argument, &error);
                if (!seconds) return error;
                options.seconds = seconds;
            }
        }
    }
    return options;
}

}  // namespace tarnwick
