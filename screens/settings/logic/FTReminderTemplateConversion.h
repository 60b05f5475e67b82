#pragma once

#include <QString>

namespace tarnwick {

// The custom reminder template as the template editor edits it. The stored template uses the
// placeholders "%1$@" (remaining time), "%2$@" (clock time) and "%3$@" (timer name); the editor
// shows them as symbols: "⏲", the clock face of the time the editor was opened, and "🔠".
// Pure functions; positions and lengths are in UTF-16 code units, as QString and QLineEdit
// count them.

// The symbol of the remaining time and of the timer name in the editor's text.
inline const QString& remainingTimeSymbol() {
    static const QString symbol = QStringLiteral("⏲");
    return symbol;
}
inline const QString& timerNameSymbol() {
    static const QString symbol = QStringLiteral("🔠");
    return symbol;
}

// The template to store for the editor's `text`, whose clock-time symbol is `clockFace`.
// For "⏲" → "%1$@", `clockFace` → "%2$@", "🔠" → "%3$@", in that order: the first occurrence
// becomes the placeholder with one blank on each side, further occurrences are removed, the
// text is trimmed of surrounding white space, and then runs of three blanks and then runs of
// two blanks become one blank. A symbol that does not occur changes nothing, so a text
// without any of the symbols is returned exactly as given.
QString reminderTemplateFromDisplayText(const QString& text, const QString& clockFace);

// The text and cursor after inserting one symbol into a line of text.
struct SymbolInsertion {
    QString text;
    int cursorPosition = 0;  // just after the inserted symbol
};

// Inserts `symbol` at `selectionStart`, replacing the `selectionLength` characters selected
// there (0: none, insert at the cursor), after removing every occurrence of `symbol` already in
// `text`, so that the result holds it exactly once. The insertion point is moved back by the
// removed characters that stood before it. Out-of-range positions are clamped to the text.
SymbolInsertion insertUniqueSymbol(const QString& text, int selectionStart, int selectionLength, const QString& symbol);

}  // namespace tarnwick
