/*
 * Turns what a person types after --headless into HeadlessOptions. Durations in three written
 * forms become whole seconds through saturating int64 arithmetic, so any overflow ends at a single
 * value just above the 32-bit bound and is reported as too long instead of wrapping.
 * parseHeadlessArguments walks the arguments once. It routes each option and a single positional
 * argument, which is a link when it contains "://" and otherwise goes to parseDuration, then
 * refuses mixtures of advanced timers, a chain and a positional argument. startableDurations
 * separately works out which durations keep an auto-repeating quick timer's total within 32 bits.
 */
#include "app/HeadlessOptions.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace tarnwick {

namespace {

// The largest accepted duration, 2^31 − 1 seconds, held as int64 so that sums and products of
// parts can be formed before being compared with it.
constexpr int64_t kMaxSeconds = std::numeric_limits<int32_t>::max();
// Any number of seconds beyond the range; sums and products stop growing there.
constexpr int64_t kTooMany = kMaxSeconds + 1;

// Digits only, as a number; anything beyond the 32-bit bound reads as kTooMany.
std::optional<int64_t> smallNumber(const QString& digits) {
    // No digits gives none, not 0.
    if (digits.isEmpty()) return std::nullopt;
    int64_t value = 0;
    for (QChar c : digits) {
        // QChar::isDigit also accepts digits of other scripts; the second test keeps only '0' to
        // '9', so the subtraction below always yields 0–9.
        if (!c.isDigit() || c.unicode() > u'9') return std::nullopt;
        // Saturating: once the value reaches kTooMany it stays there, so "99999999999" gives
        // 2147483648; value × 10 never overflows int64 because value is at most kTooMany.
        value = std::min(value * 10 + (c.unicode() - u'0'), kTooMany);
    }
    return value;
}

// The first part may have any number of digits, so "90:00" is 5400 seconds; the later parts are
// exactly two digits, each below 60: "1:30" is 90, "1:00:00" is 3600, "1:75" is none.
std::optional<int64_t> clockForm(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+):(\\d\\d)(?::(\\d\\d))?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const auto first = smallNumber(match.captured(1));
    if (!first) return std::nullopt;
    const int64_t second = match.captured(2).toInt();
    if (second >= 60) return std::nullopt;
    // first is at most kTooMany, so first × 3600 still fits in int64 before min caps the sum.
    if (match.captured(3).isEmpty()) return std::min(*first * 60 + second, kTooMany);  // M:SS
    const int64_t third = match.captured(3).toInt();
    if (third >= 60) return std::nullopt;
    return std::min(*first * 3600 + second * 60 + third, kTooMany);  // H:MM:SS
}

// Units come in the order h, m, s, each optional and case-insensitive: "1h30m" is 3600 + 1800 =
// 5400, "2H5s" is 7205. A bare "90" has no unit letter and does not match.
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
        // Capped at each step; value × 3600 fits in int64 because value is at most kTooMany.
        total = std::min(total + *value * unitSeconds[i], kTooMany);
        any = true;
    }
    // Every group is optional, so the pattern also matches the empty string; with no group filled
    // there is no duration.
    if (!any) return std::nullopt;
    return total;
}

// Division rounded down and up, for either sign of the numerator (positive divisor).
int64_t floorDiv(int64_t a, int64_t b) {
    // C++ division truncates toward zero, so one is subtracted when a negative a leaves a
    // remainder: floorDiv(-7, 2) is -3 − 1 = -4.
    return a / b - (a % b != 0 && a < 0 ? 1 : 0);
}
int64_t ceilDiv(int64_t a, int64_t b) {
    // One is added when a positive a leaves a remainder: ceilDiv(7, 2) is 3 + 1 = 4, and
    // ceilDiv(-7, 2) stays -3.
    return a / b + (a % b != 0 && a > 0 ? 1 : 0);
}

}  // namespace

// Spaces around the text are ignored; the hour has one or two digits and the minute exactly two.
// "7:05" gives 7 × 3600 + 5 × 60 = 25500, while "24:00" and "7:5" give none.
std::optional<int64_t> clockTimeOfDay(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d\\d)$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const int hours = match.captured(1).toInt(), minutes = match.captured(2).toInt();
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 3600 + minutes * 60;
}

std::optional<int32_t> parseDuration(const QString& rawText, QString* error) {
    const QString text = rawText.trimmed();
    // A colon selects the clock forms alone, so "1:30s" fails instead of being tried as units.
    std::optional<int64_t> seconds = text.contains(u':') ? clockForm(text) : unitForm(text);
    // Plain seconds such as "90" reach this fallback because unitForm needs a unit letter; a huge
    // number saturates in smallNumber and is reported as too long below.
    if (!seconds && !text.isEmpty() && !text.contains(u':')) {
        // Plain seconds.
        static const QRegularExpression digitsOnly(QStringLiteral("^\\d+$"));
        if (digitsOnly.match(text).hasMatch()) seconds = smallNumber(text);
    }
    if (!seconds) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a duration: use seconds (90), units (90s, 5m, 1h30m) or a "
                                    "clock form (1:30, 1:00:00)")
                         .arg(rawText);
        return std::nullopt;
    }
    // The range is checked after parsing, so an overflowed input gets the "too long" line instead
    // of the generic one.
    if (*seconds > kMaxSeconds) {
        if (error)
            *error = QStringLiteral("\"%1\" is too long: a duration is 1 to %2 seconds")
                         .arg(rawText)
                         .arg(kMaxSeconds);
        return std::nullopt;
    }
    // "0", "0s" and "0:00" all pass the parsers and are refused here.
    if (*seconds < 1) {
        if (error) *error = QStringLiteral("\"%1\" is no time at all: a duration is at least one second").arg(rawText);
        return std::nullopt;
    }
    return int32_t(*seconds);
}

DurationRange startableDurations(bool autoRepeat, int64_t cycles, int64_t gapSeconds) {
    if (!autoRepeat) return {1, int32_t(kMaxSeconds)};
    // As the timer model reads them: signed 32-bit, fewer than one cycle counted as one.
    const int64_t n = std::max<int64_t>(int32_t(cycles), 1);
    const int64_t gap = int32_t(gapSeconds);
    // The total d + (n − 1) × (d + gap + 1) = n × d + (n − 1) × (gap + 1) must lie in 1 … 2^31 − 1.
    const int64_t fixedPart = (n - 1) * (gap + 1);
    // With N cycles, d must keep N × d + fixedPart within 1 … kMaxSeconds. For N = 3 and gap 10,
    // fixedPart is 2 × 11 = 22 and longest is floor((2147483647 − 22) / 3) = 715827875.
    const int64_t longest = std::min(floorDiv(kMaxSeconds - fixedPart, n), kMaxSeconds);
    // A negative gap makes fixedPart negative and can raise the lower bound: gap −5 and N = 3 give
    // fixedPart −8 and shortest ceil(9 / 3) = 3.
    const int64_t shortest = std::max<int64_t>(ceilDiv(1 - fixedPart, n), 1);
    // A fixedPart above kMaxSeconds pushes longest below shortest; {1, 0} is the empty range,
    // which contains() rejects for every value.
    if (longest < shortest) return {1, 0};
    return {int32_t(shortest), int32_t(longest)};
}

std::variant<HeadlessOptions, QString> parseHeadlessArguments(const QStringList& arguments) {
    HeadlessOptions options;
    bool havePositional = false;
    // Options that take a value consume the next argument, which must be non-blank and must not
    // start with "--". The mutual-exclusion rules are checked only after the loop, so the order on
    // the line does not matter.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--no-audio")) {
            options.noAudio = true;
        } else if (argument == QLatin1String("--lang")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).trimmed().isEmpty() ||
                arguments.at(i + 1).startsWith(QLatin1String("--")))
                return QStringLiteral("--lang takes a language code, e.g. --lang fr");
            options.languageCode = arguments.at(++i).trimmed();
        } else if (argument == QLatin1String("--advanced")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).trimmed().isEmpty() ||
                arguments.at(i + 1).startsWith(QLatin1String("--")))
                return QStringLiteral("--advanced takes the name of an advanced timer, e.g. --advanced Tea");
            const QString name = arguments.at(++i);
            // Names equal ignoring case are dropped, keeping the first spelling and its position.
            if (!options.advancedNames.contains(name, Qt::CaseInsensitive)) options.advancedNames << name;
        } else if (argument == QLatin1String("--chain")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).trimmed().isEmpty() ||
                arguments.at(i + 1).startsWith(QLatin1String("--")))
                return QStringLiteral("--chain takes the name of a timer of a chain, e.g. --chain Tea");
            if (options.chainTimerName) return QStringLiteral("one --chain only");
            options.chainTimerName = arguments.at(++i);
        } else if (argument.startsWith(u'-') && argument.size() > 1 && !argument.at(1).isDigit()) {
            return QStringLiteral("unknown option %1").arg(argument);
        } else {
            if (havePositional)
                return QStringLiteral("one link or duration only, got also \"%1\"").arg(argument);
            havePositional = true;
            if (argument.contains(QLatin1String("://"))) {
                // The link is kept as given; nothing here checks it beyond the "://".
                options.link = argument;
            } else {
                QString error;
                const auto seconds = parseDuration(argument, &error);
                if (!seconds) return error;
                options.seconds = seconds;
            }
        }
    }
    if (!options.advancedNames.isEmpty() && havePositional)
        return QStringLiteral("--advanced runs advanced timers; a link or a duration is for the quick timer, give "
                              "one or the other");
    if (options.chainTimerName && (havePositional || !options.advancedNames.isEmpty()))
        return QStringLiteral("--chain runs a timer chain; give it alone, without --advanced, a link or a duration");
    return options;
}

}  // namespace tarnwick
