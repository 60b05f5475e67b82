/*
 * Drives the emoji picker dialog the way a user does, with real mouse and key events on a shown,
 * active window. It checks what is selected, focused and returned. ShownPicker opens a dialog at
 * its real size and helps find cells and buttons. entryOf reads the expected emoji from the same
 * drawable catalogue the grid lays out, so the tests do not depend on the catalogue's contents.
 * pickWhile exercises the modal pick() entry point by acting on the dialog from a zero-delay timer
 * that runs inside pick's own event loop.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "screens/Theme.h"
#include "screens/emoji/EmojiPickerDialog.h"
#include "screens/emoji/EmojiPickerWidget.h"
#include "tests/support/CodePoints.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

const QString kEgg = fromCodePoints({0x1F95A});
const QString kGrinning = fromCodePoints({0x1F600});

// The catalogue's entry at `position` of `category`, as the grid lays it out.
QString entryOf(EmojiCategory category, int position) {
    // position counts within the category's index list, which is the order its cells appear in.
    const auto catalogue = drawableEmojiCatalogue();
    return catalogue->entries().at(catalogue->indicesOf(category).at(position)).emoji;
}

QPoint centerOf(QWidget* widget) {
    return widget->rect().center();
}

// A picker dialog shown at its real size, as the editor opens it.
struct ShownPicker {
    explicit ShownPicker(const QString& current) : dialog(current) {
        // Applies theme 2, the value the screenshot tool calls kLight. The window is activated so
        // that focus assertions see the grid as the focus widget.
        Theme::applyToApplication(2);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QApplication::processEvents();
    }
    EmojiPickerWidget* picker() const { return dialog.picker(); }
    EmojiGridView* grid() const { return picker()->gridView(); }
    // Where a user sees the cell, once the grid has been laid out.
    QPoint cellCenter(int row) const {
        // Events are processed first so the grid's geometry is current. The containment check
        // makes sure a click at this point lands on a visible cell.
        QApplication::processEvents();
        const QRect cell = grid()->visualRect(picker()->model()->index(row));
        EXPECT_TRUE(grid()->viewport()->rect().contains(cell)) << "row " << row;
        return cell.center();
    }
    // Matches the visible button text, such as "Choose" or "Cancel". Returns null when no button
    // has that text.
    QPushButton* button(const QString& text) const {
        for (auto* button : dialog.findChildren<QPushButton*>())
            if (button->text() == text) return button;
        return nullptr;
    }

    EmojiPickerDialog dialog;
};

// draws is true only when the text renders as a single emoji picture. Two pictures joined by a
// zero-width joiner, an unassigned code point, a non-emoji letter and empty text all count as
// false.
TEST(EmojiFontTest, DrawsKnownEmojiAsOnePictureOnly) {
    const EmojiFontCheck font(emojiFont(30));
    struct Case {
        QString text;
        bool drawn;
    } cases[] = {
        {kEgg, true},
        {fromCodePoints({0x1F468, 0x200D, 0x1F4BB}), true},  // a known ZWJ sequence
        {fromCodePoints({0x1F1EF, 0x1F1F5}), true},          // a flag
        {fromCodePoints({0x23, 0xFE0F, 0x20E3}), true},      // a keycap
        {fromCodePoints({0x263A, 0xFE0F}), true},
        {fromCodePoints({0x1F3F4, 0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074, 0xE007F}), true},
        {fromCodePoints({0x1F3F3, 0xFE0F, 0x200D, 0x1F308}), true},  // ZWJ with a selector inside
        {fromCodePoints({0x1F95A, 0x200D, 0x1F680}), false},         // egg ZWJ rocket: two pictures
        {fromCodePoints({0x1F95A, 0x1F680}), false},
        {fromCodePoints({0x1FAFF}), false},  // unassigned: no glyph
        {"A", false},                        // not in the emoji font
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(font.draws(c.text), c.drawn) << c.text.toStdString();

    const auto catalogue = drawableEmojiCatalogue();
    // Two calls must return the same shared pointer, so the drawable catalogue is built once.
    EXPECT_EQ(catalogue, drawableEmojiCatalogue()) << "built once";
    EXPECT_TRUE(catalogue->indexOf(kEgg).has_value());
}

TEST(EmojiPickerTest, TheCurrentEmojiIsPreselectedAndInView) {
    struct Case {
        QString current;
        QString selected;
        EmojiCategory category;
    } cases[] = {
        {kEgg, kEgg, EmojiCategory::NatureAndObjects},
        {fromCodePoints({0x263A}), fromCodePoints({0x263A, 0xFE0F}),
         EmojiCategory::SmileysAndPeople},
        {fromCodePoints({0x1F1EF, 0x1F1F5}), fromCodePoints({0x1F1EF, 0x1F1F5}),
         EmojiCategory::Flags},
        {fromCodePoints({0x1F44D, 0x1F3FD}), fromCodePoints({0x1F44D}),
         EmojiCategory::SmileysAndPeople},
        {"", kGrinning, EmojiCategory::SmileysAndPeople},
        {"A", kGrinning, EmojiCategory::SmileysAndPeople},
    };
    for (const Case& c : cases) {
        // A fresh dialog for each case, destroyed at the end of the iteration.
        ShownPicker shown(c.current);
        const std::string row = "current \"" + c.current.toStdString() + "\"";
        // The 263A case shows that the current text is normalised through the catalogue: the VS16
        // form is selected, and a skin tone selects its base. Text with no entry falls back to the
        // grinning face in the smileys.
        EXPECT_EQ(shown.picker()->currentEmoji(), c.selected) << row;
        ASSERT_TRUE(shown.picker()->shownCategory().has_value()) << row;
        EXPECT_EQ(int(*shown.picker()->shownCategory()), int(c.category)) << row;
        EXPECT_TRUE(shown.picker()->categoryButton(c.category)->isChecked()) << row;
        const QRect cell = shown.grid()->visualRect(shown.grid()->currentIndex());
        EXPECT_TRUE(shown.grid()->viewport()->rect().contains(cell))
            << row << ": scrolled into view";
        // Focus must start in the grid, so arrow keys work at once.
        EXPECT_EQ(QApplication::focusWidget(), shown.grid())
            << row << ": the keyboard starts in the grid";
    }
}

TEST(EmojiPickerTest, MouseChoosesACategoryThenDoubleClickPicks) {
    ShownPicker shown(kEgg);
    QAbstractButton* travel = shown.picker()->categoryButton(EmojiCategory::TravelAndPlaces);
    // Clicking a category button checks it and unchecks the previous one, which was nature and
    // objects because of the egg.
    QTest::mouseClick(travel, Qt::LeftButton, {}, centerOf(travel));
    EXPECT_TRUE(travel->isChecked());
    EXPECT_FALSE(shown.picker()->categoryButton(EmojiCategory::NatureAndObjects)->isChecked());

    // Through the window, as the windowing system delivers it: press, release, press (made a
    // double-click), release.
    const QPoint cell = shown.grid()->viewport()->mapTo(&shown.dialog, shown.cellCenter(2));
    // The cell centre is mapped from viewport coordinates to dialog coordinates. The dialog is top
    // level, so these are also the window coordinates that the QWindow overload expects.
    QTest::mouseDClick(shown.dialog.windowHandle(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(shown.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(shown.dialog.chosenEmoji(), entryOf(EmojiCategory::TravelAndPlaces, 2));
}

TEST(EmojiPickerTest, SingleClickSelectsAndChooseAccepts) {
    ShownPicker shown(kGrinning);
    // The click goes to the viewport, where the view handles mouse input.
    QTest::mouseClick(shown.grid()->viewport(), Qt::LeftButton, {}, shown.cellCenter(5));
    EXPECT_TRUE(shown.dialog.isVisible()) << "a single click only selects";
    EXPECT_EQ(shown.picker()->currentEmoji(), entryOf(EmojiCategory::SmileysAndPeople, 5));
    QPushButton* choose = shown.button("Choose");
    ASSERT_NE(choose, nullptr);
    QTest::mouseClick(choose, Qt::LeftButton, {}, centerOf(choose));
    EXPECT_EQ(shown.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(shown.dialog.chosenEmoji(), entryOf(EmojiCategory::SmileysAndPeople, 5));
}

TEST(EmojiPickerTest, ArrowKeysMoveThroughTheGridAndReturnPicks) {
    ShownPicker shown(kGrinning);
    // Columns per row are derived from the viewport width and the cell side. Asserting at least 8
    // makes sure the moves below stay inside one row.
    const int columns = shown.grid()->viewport()->width() / EmojiPickerWidget::kCellSide;
    ASSERT_GE(columns, 8);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, shown.grid());
    // Starting at position 0: Right goes to 1, Right to 2, Down to 2 + columns, Left to 1 +
    // columns.
    QTest::keyClick(focus, Qt::Key_Right);
    QTest::keyClick(focus, Qt::Key_Right);
    QTest::keyClick(focus, Qt::Key_Down);
    QTest::keyClick(focus, Qt::Key_Left);
    const QString expected = entryOf(EmojiCategory::SmileysAndPeople, columns + 1);
    EXPECT_EQ(shown.picker()->currentEmoji(), expected);
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(shown.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(shown.dialog.chosenEmoji(), expected);
}

TEST(EmojiPickerTest, TheKeyboardReachesTheCategoryBar) {
    ShownPicker shown(kGrinning);
    // Back from the grid over the search field to the last category button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // The first Backtab goes from the grid to the search field, the second to the flags button,
    // which is last in the bar.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QAbstractButton* flags = shown.picker()->categoryButton(EmojiCategory::Flags);
    ASSERT_EQ(QApplication::focusWidget(), flags);
    // Space activates the focused button, which shows that category, selects its first entry and
    // hands focus back to the grid.
    QTest::keyClick(flags, Qt::Key_Space);
    EXPECT_EQ(shown.picker()->shownCategory(), EmojiCategory::Flags);
    EXPECT_EQ(shown.picker()->currentEmoji(), entryOf(EmojiCategory::Flags, 0));
    EXPECT_EQ(QApplication::focusWidget(), shown.grid())
        << "the arrows go on in the chosen category";
    QTest::keyClick(shown.grid(), Qt::Key_Right);
    EXPECT_EQ(shown.picker()->currentEmoji(), entryOf(EmojiCategory::Flags, 1));
}

TEST(EmojiPickerTest, TypingSearchesLiveAcrossCategoriesAndReturnPicksTheMatch) {
    ShownPicker shown(kGrinning);
    // Typed into the grid: the text goes to the search field.
    QTest::keyClicks(QApplication::focusWidget(), "EG");
    // Letters typed in the grid move focus to the search field with the text intact.
    EXPECT_EQ(shown.picker()->searchField()->text(), "EG");
    EXPECT_EQ(QApplication::focusWidget(), shown.picker()->searchField());
    // With the whole "EGg" typed, the case-insensitive search is active. No category is shown or
    // checked, and the egg is selected.
    QTest::keyClicks(QApplication::focusWidget(), "g");
    EXPECT_FALSE(shown.picker()->shownCategory().has_value());
    for (int c = 0; c < kEmojiCategoryCount; ++c)
        EXPECT_FALSE(shown.picker()->categoryButton(EmojiCategory(c))->isChecked())
            << "category " << c;
    EXPECT_EQ(shown.picker()->currentEmoji(), kEgg);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(shown.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(shown.dialog.chosenEmoji(), kEgg);
}

TEST(EmojiPickerTest, ASearchWithoutMatchesChoosesNothingAndClearingItGoesBack) {
    ShownPicker shown(kEgg);
    QLineEdit* search = shown.picker()->searchField();
    QTest::mouseClick(search, Qt::LeftButton, {}, centerOf(search));
    QTest::keyClicks(search, "zzqx");
    // With no matches, the model is empty and nothing is selected. Choose is disabled, and Return
    // leaves the dialog open with no choice.
    EXPECT_EQ(shown.picker()->model()->rowCount(), 0);
    EXPECT_FALSE(shown.picker()->currentEmoji().has_value());
    EXPECT_FALSE(shown.button("Choose")->isEnabled());
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_TRUE(shown.dialog.isVisible());
    EXPECT_FALSE(shown.dialog.chosenEmoji().has_value());

    search->selectAll();
    // Selecting all and deleting clears the search, which restores the category shown before the
    // search began.
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(shown.picker()->shownCategory(), EmojiCategory::NatureAndObjects)
        << "the category before the search";
    EXPECT_TRUE(shown.button("Choose")->isEnabled());

    // Down from the search field continues in the grid.
    QTest::keyClicks(search, "rocket");
    // Down in the search field moves focus to the grid, and the rocket is the first match.
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), shown.grid());
    EXPECT_EQ(shown.picker()->currentEmoji(), fromCodePoints({0x1F680}));
}

TEST(EmojiPickerTest, AccessibleNamesAreTheCharacterAndCategoryNames) {
    ShownPicker shown(kEgg);
    // The catalogue index is dereferenced without a check because the egg was shown to be
    // drawable. rowOf turns that index into a row of the grid model, which is the accessible child
    // index.
    const int row = shown.picker()->model()->rowOf(*drawableEmojiCatalogue()->indexOf(kEgg));
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(shown.grid());
    ASSERT_NE(grid, nullptr);
    QAccessibleInterface* cell = grid->child(row);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "egg");
    for (int c = 0; c < kEmojiCategoryCount; ++c) {
        QAbstractButton* button = shown.picker()->categoryButton(EmojiCategory(c));
        // Each category button's accessible name is the category title, while its visible text is
        // an emoji.
        EXPECT_EQ(button->accessibleName(), EmojiCatalogue::title(EmojiCategory(c)));
        EXPECT_FALSE(button->text().isEmpty()) << "shows its first emoji";
    }
}

// pick() waits in its own event loop; `act` runs on the open dialog.
std::optional<QString> pickWhile(const QString& current,
                                 const std::function<void(EmojiPickerDialog*)>& act) {
    // singleShot with zero delay fires only once an event loop runs, and that loop is the one
    // pick() starts.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<EmojiPickerDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "the picker is modal";
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        act(dialog);
        // If act left the dialog open, it is rejected so pick() returns and the test goes on.
        if (dialog->isVisible()) dialog->done(QDialog::Rejected);  // never leave the loop hanging
    });
    // A null parent is passed, and the dialog is found through activeModalWidget.
    return EmojiPickerDialog::pick(nullptr, current);
}

TEST(EmojiPickerTest, PickReturnsTheChoiceOrNoneWhenCancelled) {
    // Clicks every button whose text matches; if none matches, nothing happens and the timer
    // callback rejects the dialog.
    const auto clickButton = [](const QString& text) {
        return [text](EmojiPickerDialog* dialog) {
            for (auto* button : dialog->findChildren<QPushButton*>())
                if (button->text() == text)
                    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        };
    };
    const auto press = [](Qt::Key key) {
        return [key](EmojiPickerDialog*) { QTest::keyClick(QApplication::focusWidget(), key); };
    };
    struct Case {
        const char* action;
        std::function<void(EmojiPickerDialog*)> act;
        std::optional<QString> result;
    } cases[] = {
        {"Escape", press(Qt::Key_Escape), std::nullopt},
        {"Cancel", clickButton("Cancel"), std::nullopt},
        {"Return", press(Qt::Key_Return), kEgg},
        {"Choose", clickButton("Choose"), kEgg},
    };
    // Escape and Cancel give no result. Return and Choose give the egg, because the current emoji
    // passed in is preselected.
    for (const Case& c : cases) EXPECT_EQ(pickWhile(kEgg, c.act), c.result) << c.action;
}

}  // namespace
