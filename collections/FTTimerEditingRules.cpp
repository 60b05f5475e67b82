/*
 * Text rules for editing a timer: names are cleaned before storing, an emoji field takes exactly
 * one emoji, and the face-value editor has a title and help lines per mode. The face-value field
 * is rewritten on each key, as a fixed "--:--" mask in the ending-time mode and as a free run of
 * digits regrouped into h:mm:ss in the duration modes. faceValueForFieldText then turns the
 * field's final text into seconds. Each state holds the shown text, a second string and whether
 * the key was taken.
 */
#include "collections/FTTimerEditingRules.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "core/Localization.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

namespace {

// Digits kept after the colons are removed, so the largest duration field is hhh:mm:ss; for
// example 1234567 splits into 123 hours, 45 and 67.
constexpr qsizetype kLongestDurationDigits = 7;

QString minutesSecondsText(int64_t minutes, int64_t seconds) {
    return formatTemplate(localizedString(QStringLiteral("A11yTimeTemplateXMinutesYSeconds"),
                                          QStringLiteral("%1$@ minutes %2$@ seconds")),
                          QStringList{QString::number(minutes), QString::number(seconds)});
}

QString hoursMinutesSecondsText(int64_t hours, int64_t minutes, int64_t seconds) {
    return formatTemplate(
        localizedString(QStringLiteral("A11yTimeTemplateXHoursYMinutesZSeconds"),
                        QStringLiteral("%1$@ hours %2$@ minutes %3$@ seconds")),
        QStringList{QString::number(hours), QString::number(minutes), QString::number(seconds)});
}

// The numbers between the colons, empty parts skipped; a part too long for the field reads as
// a large number, which the clamps below then limit.
QList<int64_t> colonSeparatedNumbers(const QString& text) {
    QList<int64_t> numbers;
    for (const QString& part : text.split(u':', Qt::SkipEmptyParts)) {
        bool ok = false;
        // Only the first nine characters are read, which keeps the number within int64; a part
        // that does not parse counts as 0 and a signed one counts by its magnitude.
        const int64_t value = part.left(9).toLongLong(&ok);
        numbers.append(ok ? std::abs(value) : 0);
    }
    return numbers;
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

QString FTTimerEditingRules::numberedTimerName(int64_t number) {
    return formatTemplate(
        localizedString(QStringLiteral("TimerNameWithNumberTemplate"), QStringLiteral("Timer %@")),
        QStringList{QString::number(number)});
}

// Control characters and line or paragraph separators become spaces before the ends are trimmed,
// so "Run\n" is stored as "Run".
QString FTTimerEditingRules::storedName(const QString& typed) {
    QString name = typed;
    for (QChar& c : name) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return name.trimmed();
}

bool FTTimerEditingRules::isSingleEmoji(const QString& text) {
    if (text.isEmpty()) return false;
    // Grapheme clusters are counted rather than code units, so a multi-code-point emoji still
    // passes as one character.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    if (graphemes.toNextBoundary() != text.size()) return false;  // more than one character
    const char32_t first = text.toUcs4().constFirst();
    if (QChar::category(first) == QChar::Symbol_Other) return true;
    // A keycap (1️⃣) or a character shown as an emoji by the presentation selector.
    return text.contains(QChar(0x20E3)) || text.contains(QChar(0xFE0F));
}

QString FTTimerEditingRules::initialFieldText(FTTimingMode mode) {
    // Only the ending-time mode starts from the "--:--" mask; the duration modes start empty.
    if (mode != FTTimingModeByEndingTime) return {};
    const QString placeholder = QStringLiteral("-");
    return formatTemplate(QStringLiteral("%@%@:%@%@"),
                          QStringList{placeholder, placeholder, placeholder, placeholder});
}

QString FTTimerEditingRules::faceValueEditorTitle(FTTimingMode mode) {
    if (mode == FTTimingModeByEndingTime)
        return localizedString(QStringLiteral("EditTargetTimeTitle"),
                               QStringLiteral("Edit Target Ending Time"));
    return localizedString(QStringLiteral("EditTimerDurationTitle"),
                           QStringLiteral("Edit Timer Duration"));
}

QString FTTimerEditingRules::faceValueEditorMessage(FTTimingMode mode) {
    QStringList lines;
    if (mode == FTTimingModeByEndingTime) {
        lines << formatTemplate(localizedString(QStringLiteral("EditTargetTimeMessage1Template2"),
                                                QStringLiteral("Enter %1$@ or %2$@ for midnight.")),
                                QStringList{QStringLiteral("00:--"), QStringLiteral("00:00")})
              << formatTemplate(localizedString(QStringLiteral("EditTargetTimeMessage2Template"),
                                                QStringLiteral("Enter %@ for 8:30 AM.")),
                                QStringList{QStringLiteral("08:30")})
              << formatTemplate(localizedString(QStringLiteral("EditTargetTimeMessage3Template2"),
                                                QStringLiteral("Enter %1$@ or %2$@ for 4:00 PM.")),
                                QStringList{QStringLiteral("16:--"), QStringLiteral("16:00")});
    } else {
        lines << formatTemplate(localizedString(QStringLiteral("EditTimerDurationMessage1Template"),
                                                QStringLiteral("Enter %@ for 30 seconds.")),
                                QStringList{QStringLiteral("30")})
              << formatTemplate(localizedString(QStringLiteral("EditTimerDurationMessage2Template"),
                                                QStringLiteral("Enter %@ for 3 minutes.")),
                                QStringList{QStringLiteral("3:00")})
              << formatTemplate(localizedString(QStringLiteral("EditTimerDurationMessage3Template"),
                                                QStringLiteral("Enter %@ for 3 hours.")),
                                QStringList{QStringLiteral("3:00:00")});
    }
    return lines.join(u'\n');
}

FTFaceValueFieldState FTTimerEditingRules::targetTimeFieldAfterKey(const QString& current,
                                                                   const QString& replacement) {
    QString text = current;
    // A refused key keeps the text; the second string is that text with each placeholder read as
    // 0.
    FTFaceValueFieldState unchanged{current, QString(current).replace(u'-', u'0'), false};
    if (!replacement.isEmpty()) {
        const QChar typed = replacement.at(0);
        if (!isAsciiDigit(typed)) return unchanged;
        // With the mask full and only hours and minutes typed, ":--" adds a seconds part: "08:30"
        // then "1" gives "08:30:1-"; once the seconds are full (length 8) further digits are
        // refused.
        if (!text.contains(u'-')) {
            if (text.size() > 5) return unchanged;
            text += QStringLiteral(":--");
        }
        text[text.indexOf(u'-')] = typed;
    } else {
        // An empty replacement is a deletion: the digit just before the first placeholder becomes
        // a placeholder again, stepping over a colon, so "08:--" becomes "0-:--". A field of
        // placeholders only, or an empty one, is refused.
        const qsizetype firstPlaceholder = text.indexOf(u'-');
        if (firstPlaceholder == 0 || text.isEmpty()) return unchanged;
        if (firstPlaceholder > 0) {
            qsizetype position = firstPlaceholder - 1;
            if (text.at(position) == u':') --position;
            if (position < 0) return unchanged;
            text[position] = u'-';
        } else {
            // No placeholder left means the field is full, so its last digit is cleared: "08:30"
            // becomes "08:3-".
            text[text.size() - 1] = u'-';
        }
    }
    return {text, QString(text).replace(u'-', u'0'), true};
}

FTFaceValueFieldState FTTimerEditingRules::durationFieldAfterEdit(const QString& current,
                                                                  qsizetype location,
                                                                  qsizetype length,
                                                                  const QString& replacement) {
    QString edited = current;
    // The edited range is clamped to the text, so an out-of-range location or length cannot fail
    // the replace.
    location = std::clamp<qsizetype>(location, 0, edited.size());
    length = std::clamp<qsizetype>(length, 0, edited.size() - location);
    edited.replace(location, length, replacement);
    edited.remove(u':');
    edited = edited.left(kLongestDurationDigits);
    bool ok = false;
    const int64_t value = edited.toLongLong(&ok);
    const int64_t m = ok ? std::abs(value) : 0;
    // The digits are grouped from the right in pairs: typing "0" after "3:00" gives 3000, so s=0,
    // n=30 and the text "30:00"; 12345 gives "1:23:45". Pairs are not limited to 59 here.
    const int64_t s = m % 100, n = (m / 100) % 100, h = m / 10000;
    FTFaceValueFieldState state;
    state.accepted = true;
    if (m >= 10000) {
        state.text =
            QString::asprintf("%lld:%02lld:%02lld", qlonglong(h), qlonglong(n), qlonglong(s));
        state.accessibilityValue = hoursMinutesSecondsText(h, n, s);
    } else {
        // A value of 0 leaves both the text and its spoken value empty, which clears the field;
        // every edit is accepted.
        if (n != 0)
            state.text = QString::asprintf("%lld:%02lld", qlonglong(n), qlonglong(s));
        else if (s != 0)
            state.text = QString::number(s);
        if (!state.text.isEmpty()) state.accessibilityValue = minutesSecondsText(n, s);
    }
    return state;
}

int64_t FTTimerEditingRules::faceValueForFieldText(const QString& text, FTTimingMode mode) {
    // Placeholders count as zeros, so "16:--" reads as 16:00.
    const QList<int64_t> numbers = colonSeparatedNumbers(QString(text).replace(u'-', u'0'));
    if (mode == FTTimingModeByEndingTime) {
        const int64_t hours = numbers.value(0), minutes = numbers.value(1),
                      seconds = numbers.value(2);
        // The ending time is the seconds since midnight, each part clamped: 16:00 gives 57600 and
        // 25:70 gives 23*3600+59*60 = 85140.
        return std::min<int64_t>(hours, 23) * 3600 + std::min<int64_t>(minutes, 59) * 60 +
               std::min<int64_t>(seconds, 59);
    }
    // Duration parts are read from the right, so "30" is 30 seconds and "3:00:00" is 3 hours.
    const qsizetype n = numbers.size();
    int64_t seconds = n >= 1 ? numbers.at(n - 1) : 0;
    int64_t minutes = n >= 2 ? numbers.at(n - 2) : 0;
    const int64_t hours = n >= 3 ? numbers.at(n - 3) : 0;
    // A part is capped at 59 only when a larger part is present: "90" stays 90 seconds, while
    // "1:90" becomes 1 minute 59 seconds, 119.
    if (hours > 0 && minutes >= 60) minutes = 59;
    if (seconds >= 60 && (hours > 0 || minutes > 0)) seconds = 59;
    const int64_t value = hours * 3600 + minutes * 60 + seconds;
    // A total of zero becomes 60 seconds, so a duration is never 0.
    return value == 0 ? 60 : value;
}

}  // namespace tarnwick
