/*
 * Turns the template editor's symbol text into a stored template, and inserts a symbol into a line
 * so that it occurs once. reminderTemplateFromDisplayText runs the private one-symbol step three
 * times, each on the previous result. Blanks added around one placeholder are therefore collapsed
 * again by every later step.
 */
#include "screens/settings/logic/FTReminderTemplateConversion.h"

#include <QList>
#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

// One symbol's step of the conversion (see the header).
QString replaceSymbolWithPlaceholder(const QString& text, const QString& symbol, const QString& placeholder) {
    // Without this guard, indexOf of an empty string would match at position 0.
    if (symbol.isEmpty()) return text;
    const qsizetype first = text.indexOf(symbol);
    if (first < 0) return text;
    // Only text after the first match loses its further occurrences, so the first one keeps its
    // place.
    QString rest = text.mid(first + symbol.size());
    rest.remove(symbol);
    QString result = text.left(first) + QLatin1Char(' ') + placeholder + QLatin1Char(' ') + rest;
    result = result.trimmed();
    // For example, "Left ⏲ now" becomes "Left  %1$@  now", and the two-blank pass leaves "Left
    // %1$@ now".
    result.replace(QStringLiteral("   "), QStringLiteral(" "));
    result.replace(QStringLiteral("  "), QStringLiteral(" "));
    return result;
}

}  // namespace

QString reminderTemplateFromDisplayText(const QString& text, const QString& clockFace) {
    QString result = replaceSymbolWithPlaceholder(text, remainingTimeSymbol(), QStringLiteral("%1$@"));
    result = replaceSymbolWithPlaceholder(result, clockFace, QStringLiteral("%2$@"));
    return replaceSymbolWithPlaceholder(result, timerNameSymbol(), QStringLiteral("%3$@"));
}

SymbolInsertion insertUniqueSymbol(const QString& text, int selectionStart, int selectionLength, const QString& symbol) {
    const qsizetype size = text.size();
    // Start is clamped into [0, size] and end into [start, size]. A negative length counts as 0.
    const qsizetype start = std::clamp<qsizetype>(selectionStart, 0, size);
    const qsizetype end = std::clamp<qsizetype>(start + std::max(selectionLength, 0), start, size);
    if (symbol.isEmpty()) return {text, int(start)};

    // Where each removed occurrence stood in the original text.
    QList<qsizetype> occurrences;
    // Each search resumes after the end of the previous match, so occurrences never overlap.
    for (qsizetype at = text.indexOf(symbol); at >= 0; at = text.indexOf(symbol, at + symbol.size()))
        occurrences.append(at);
    // A position of the original text mapped into the text without the occurrences: every
    // removed character before it moves it back by one.
    const auto mapped = [&](qsizetype position) {
        qsizetype removedBefore = 0;
        // Each occurrence removes between 0 and symbol.size() characters lying before the
        // position. For example, a two-unit symbol at 3 with position 4 counts 1, so the position
        // maps to 3.
        for (const qsizetype at : occurrences) removedBefore += std::clamp<qsizetype>(position - at, 0, symbol.size());
        return position - removedBefore;
    };
    QString stripped = text;
    stripped.remove(symbol);
    const qsizetype newStart = mapped(start);
    const qsizetype newEnd = mapped(end);
    // For example, in "a⏲b⏲" with the cursor at 4 the occurrences are at 1 and 3. mapped(4) gives
    // 2, "ab" becomes "ab⏲", and the cursor lands at 3.
    stripped.replace(newStart, newEnd - newStart, symbol);
    return {stripped, int(newStart + symbol.size())};
}

}  // namespace tarnwick
