#include <gtest/gtest.h>

#include <ostream>

#include "screens/settings/logic/FTReminderTemplateConversion.h"
#include "tests/support/QStringPrinting.h"

using namespace tarnwick;

namespace {

const QString kFace = QStringLiteral("🕐");

}  // namespace

TEST(TemplateConversionTest, SymbolsBecomePlaceholdersInOrder) {
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"⏲ remaining.", "%1$@ remaining."},
        {"⏲", "%1$@"},
        {"", ""},
        // Only the first remaining-time symbol is kept; the blanks it leaves collapse.
        {"There are ⏲ left ⏲", "There are %1$@ left"},
        {"⏲⏲⏲", "%1$@"},
        // Clock face and timer name, each with a blank on both sides.
        {"It is 🕐, 🔠: ⏲", "It is %2$@ , %3$@ : %1$@"},
        {"🔠 at 🕐🕐", "%3$@ at %2$@"},
        // Another clock face than the one shown at opening is ordinary text.
        {"at 🕑 ⏲", "at 🕑 %1$@"},
        // Typed blanks next to a symbol collapse: three to one, then two to one, once each.
        {"a  ⏲  b", "a %1$@ b"},
        {"a    ⏲", "a  %1$@"},
        // Without any symbol the text is stored exactly as typed, blanks and all.
        {"  hello   world  ", "  hello   world  "},
        {"at 🕑", "at 🕑"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reminderTemplateFromDisplayText(QString::fromUtf8(c.typed), kFace), QString::fromUtf8(c.stored))
            << c.typed;
}

TEST(TemplateConversionTest, TrimmingHappensOnlyForSymbolsPresent) {
    // The remaining-time step trims; the absent clock face and name steps leave the rest alone.
    EXPECT_EQ(reminderTemplateFromDisplayText(QStringLiteral("  ⏲ left  "), kFace), QStringLiteral("%1$@ left"));
    // An empty clock face (none known) never matches.
    EXPECT_EQ(reminderTemplateFromDisplayText(QStringLiteral(" x "), QString()), QStringLiteral(" x "));
}

TEST(TemplateConversionTest, InsertedSymbolReplacesSelectionAndStaysUnique) {
    struct Case {
        const char* text;
        int start;
        int length;
        const char* symbol;
        const char* result;
        int cursor;
    } cases[] = {
        {"ab", 1, 0, "⏲", "a⏲b", 2},
        {"hello world", 6, 5, "⏲", "hello ⏲", 7},
        // An occurrence before the cursor is removed and the cursor moves back with it.
        {"⏲ab", 3, 0, "⏲", "ab⏲", 3},
        {"x⏲y⏲z", 5, 0, "⏲", "xyz⏲", 4},
        {"ab⏲", 0, 0, "⏲", "⏲ab", 1},
        // An occurrence inside the selection goes with the selection.
        {"x⏲y z", 0, 3, "⏲", "⏲ z", 1},
        // Other symbols stay.
        {"🔠 ⏲", 0, 0, "⏲", "⏲🔠 ", 1},
        // Symbols outside the basic plane take two code units.
        {"🔠a", 3, 0, "🔠", "a🔠", 3},
        {"a🔠b", 4, 0, "🕐", "a🔠b🕐", 6},
        // Positions beyond the text are clamped.
        {"ab", 10, 0, "⏲", "ab⏲", 3},
        {"ab", 1, 10, "⏲", "a⏲", 2},
        {"", 0, 0, "🔠", "🔠", 2},
    };
    for (const Case& c : cases) {
        const SymbolInsertion result = insertUniqueSymbol(QString::fromUtf8(c.text), c.start, c.length,
                                                          QString::fromUtf8(c.symbol));
        EXPECT_EQ(result.text, QString::fromUtf8(c.result)) << c.text << " at " << c.start << "+" << c.length;
        EXPECT_EQ(result.cursorPosition, c.cursor) << c.text << " at " << c.start << "+" << c.length;
    }
}
